#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/engine.h"

namespace zq {

// Keeps the page's accessible mirror of the screen (platform/web/mirror.js) in step with the
// game: what a screen reader reads and presses, and what it announces. The screen is read and
// sent only after a handler has run or the canvas was laid out anew, never on the frames in
// between, so drawing costs what it did. One mirror per page.
class PageMirror {
 public:
  PageMirror(Engine& engine, SDL_Window* window, SDL_Renderer* renderer);
  ~PageMirror();
  PageMirror(const PageMirror&) = delete;
  PageMirror& operator=(const PageMirror&) = delete;

  // After each pass of the loop.
  void update();
  // A press from the mirror: a finger's touch at the button's centre, down and up, through the
  // very events a phone sends, when a touch there would press it now. False when it would not
  // (the button gone, hidden, disabled or covered, or a screen fading in).
  bool press(ObjectId button);

 private:
  // Content units to CSS pixels of the canvas.
  struct Layout {
    double scale = 0, left = 0, top = 0;
    bool operator==(const Layout&) const = default;
  };
  Layout layout() const;

  Engine& engine_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  bool sent_ = false;
  std::uint64_t sentAfter_ = 0;  // the engine's handler count when last sent
  Layout sentLayout_;
};

// Whether the phone's share sheet can take a picture (the Web Share API with files).
bool pageCanShareFiles();
// Opens the share sheet with the title and text and, when asked, the canvas as it is drawn now
// as "Screenshot.png". False when the page could not.
bool pageShare(const std::string& title, const std::string& text, bool withPicture);

}  // namespace zq
