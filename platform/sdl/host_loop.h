#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/frame_beat.h"
#include "platform/game_keys.h"
#include "platform/pause_clock.h"

namespace zq {

class FontSet;
class Renderer;
class SdlAudio;
class TouchInput;

// The loop both real hosts run, one pass at a time: the desktop's window after each wait for an
// event or a deadline, the browser's page once per animation frame. It owns the renderer, the
// touch input, the pause clock and the frame beat; the game it drives is handed in.
//
// The game's time leaves out the time spent in the background: while away nothing falls due,
// nothing is drawn and the sound is paused, and on coming back the game goes on exactly where
// it stopped.
class HostLoop {
 public:
  // What the loop drives.
  struct Game {
    Engine& engine;
    SdlAudio& audio;
    FontSet& fonts;
    std::function<void(Ms gameTime)> iterate;     // the game's loop iteration
    std::function<void(GameKey, bool down)> key;  // a game key went down or came up
    double minTouchSide = 0;  // a button's smallest touch area, in window coordinates
  };
  // A presented frame: when on the game's clock, and what drawing it cost, of which
  // presentMs went in the present (where a GL driver does the frame's queued drawing), and the
  // pixels it wrote.
  struct Frame {
    Ms at = 0;
    double drawMs = 0;
    double presentMs = 0;
    std::uint64_t filledPixels = 0;
  };
  // A host's own events (its window's changes, its keys): true when the host took the event,
  // which then goes no further.
  using HostEvents = std::function<bool(const SDL_Event&)>;

  HostLoop(SDL_Window* window, SDL_Renderer* renderer, const std::string& assetDir, Game game);
  ~HostLoop();
  HostLoop(const HostLoop&) = delete;
  HostLoop& operator=(const HostLoop&) = delete;

  // Real milliseconds since the loop was made, by SDL's clock.
  Ms realNow() const;
  Ms gameTime(Ms realNow) const { return pause_.gameTime(realNow); }

  // One pass at real time `realNow`: runs what fell due, takes every waiting event (offered to
  // the host's own handler first) and then the host's own `input` if any (the desktop's taps
  // by name), runs what they made due, and presents a frame when something changed and the beat
  // says one is due. Returns the frame, if one was presented.
  std::optional<Frame> pass(Ms realNow, const std::function<void()>& input = {});

  // Away (minimised, a hidden page) or back. Stops or restarts the game's time and sound; a
  // touch held on going away is cancelled, since its lift may never come.
  void setBackground(bool away, Ms realNow);

  // The drawing surface is gone (a page's WebGL context lost): the pictures made for it and the
  // input reading its window go, and nothing is drawn or touched until useSurface() gives the
  // loop a new window and renderer, whose pictures are made again from the files as they are
  // next drawn.
  void dropSurface();
  void useSurface(SDL_Window* window, SDL_Renderer* renderer);
  bool inBackground() const { return pause_.paused(); }

  // Real milliseconds until a pass has something to do (a frame, a timer), or nothing when only
  // an event can bring work (nothing moves, or the game is away).
  std::optional<Ms> untilDue(Ms realNow) const;

  void setHostEvents(HostEvents events) { hostEvents_ = std::move(events); }
  // Runs right after the first frame is presented; the sound device opens on the next pass.
  void setFirstFrameShown(std::function<void()> shown) { firstFrameShown_ = std::move(shown); }

  bool presented() const { return presented_; }
  // Nothing moves, no scene switch waits and no picture waits to be made ahead.
  bool settled() const;

  Engine& engine() { return game_.engine; }
  TouchInput* input() { return input_.get(); }  // none while the surface is gone
  SdlAudio& audio() { return game_.audio; }
  Renderer& renderer() { return *renderer_; }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* sdlRenderer() const { return sdlRenderer_; }

 private:
  void handle(const SDL_Event& event);
  // A frame has shown, nothing moves and the next screen's backdrop waits to be made.
  bool aheadDue() const;

  SDL_Window* window_;
  SDL_Renderer* sdlRenderer_;
  std::string assetDir_;
  Game game_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<TouchInput> input_;
  HostEvents hostEvents_;
  std::function<void()> firstFrameShown_;
  Uint64 origin_;
  PauseClock pause_;
  FrameBeat beat_;
  bool presented_ = false;
  bool warmedUp_ = false;  // the sound device has been asked to open
};

}  // namespace zq
