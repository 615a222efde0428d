#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/file_store.h"
#include "platform/headless/recording.h"
#include "platform/offscreen_renderer.h"

namespace zq {

struct HeadlessOptions {
  std::string platformName;  // empty: the build machine's own
  Size screen{640, 960};
  std::string dataDir;  // empty: play without saving
  std::string assetDir;
  std::uint32_t seed = 1;
  AppIdentity identity;
  // Another game holding the data directory: wait for it to end (the command line's headless
  // runs), or play without saving (busy(); the tests' games side by side).
  bool waitForDataDir = false;
};

// The real game without a window, on a virtual clock: the automation behind --headless and
// the test harness. Touches go through hit testing exactly as a finger's would.
class HeadlessSession {
 public:
  HeadlessSession(HeadlessOptions options, std::ostream& console);
  ~HeadlessSession();

  void start() { app_->start(); }

  // Each returns false (with `error()` set) when the named object is not on screen.
  bool down(const std::string& name);
  bool up(const std::string& name);
  bool tap(const std::string& name);
  void touch(double x, double y);
  void touchDownAt(double x, double y);
  void touchUpAt(double x, double y);
  void wait(Ms ms);
  // Delivers one ad event to the registered listener, if any, and lets it run.
  void adEvent(const AdEvent& event);

  nlohmann::ordered_json dump() const;
  // What a screen reader reads of the screen, and the announcements made since the last call.
  nlohmann::ordered_json accessibility();
  bool screenshot(const std::string& path);

  // The topmost visible object of that name in the overlay layer or the current scene's view
  // (a hidden namesake above it does not mask it), or null.
  DisplayObject* find(const std::string& name) const;
  // Every object of that name there, topmost first, visible or not.
  std::vector<DisplayObject*> findAll(const std::string& name) const;
  const std::string& error() const { return error_; }

  App& app() { return *app_; }
  Engine& engine() { return app_->engine(); }
  GameState& state() { return app_->state(); }
  RecordingAudio& audio() { return audio_; }
  RecordingDevice& device() { return device_; }
  ScriptedAdClient& ads() { return ads_; }
  FileStore& store() { return store_; }
  const HeadlessOptions& options() const { return options_; }

 private:
  std::optional<Point> centreOf(const std::string& name);

  HeadlessOptions options_;
  RecordingAudio audio_;
  RecordingDevice device_;
  ScriptedAdClient ads_;
  FileStore store_;
  std::unique_ptr<OffscreenRenderer> drawing_;
  std::unique_ptr<App> app_;
  std::string error_;
  bool clampSaid_ = false;
};

}  // namespace zq
