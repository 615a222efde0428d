/*
 * Runs the whole game without a window: an App on recording or file-backed services, with a
 * software renderer for text metrics and screenshots. Touches, waits and ad events go into the
 * engine, and the tasks they post are run before the call returns, so the next command sees their
 * effects. Time moves only in wait(). dump() and accessibility() turn the resulting state into
 * JSON, and a name that cannot be touched leaves its explanation in error_.
 */
#include "app/headless_session.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "platform/sdl/offscreen.h"
#include "platform/sdl/sdl_platform.h"

namespace zq {

// An empty platform name means the host's own. The name matters to the game: Ads::setup()
// registers its listener only on Android. The app is built here but not started.
HeadlessSession::HeadlessSession(HeadlessOptions options, std::ostream& console)
    : options_(std::move(options)),
      device_(options_.platformName.empty() ? sdlPlatformName() : options_.platformName,
              options_.dataDir),
      store_(options_.dataDir,
             options_.waitForDataDir ? FileStore::WhenTaken::Wait : FileStore::WhenTaken::GiveUp),
      drawing_(makeSoftwareRenderer(options_.assetDir)) {
  Platform platform{audio_,          store_,           device_, ads_, &drawing_->measurer(),
                    options_.screen, options_.assetDir};
  // builtInQuestions keeps its default of false, so the questions come from the asset folder, with
  // the built-in copy as the fallback.
  AppOptions appOptions{options_.identity, options_.seed};
  app_ = std::make_unique<App>(platform, appOptions, Console(console));
  app_->engine().announcer().listen();
}

HeadlessSession::~HeadlessSession() {
  // The app goes first because its destructor clears the scenes, and it holds references to the
  // audio, store, device and ads given to it.
  app_.reset();
}

std::vector<DisplayObject*> HeadlessSession::findAll(const std::string& name) const {
  return app_->engine().findAll(name);
}

DisplayObject* HeadlessSession::find(const std::string& name) const {
  return app_->engine().findShown(name);
}

// Finds where to touch a named object. When none is shown, error_ says why: nothing has that name,
// or each object that has it is listed with its kind and state, as in "(hidden, disabled)". error_
// is not cleared on success, so read it only after a failure.
std::optional<Point> HeadlessSession::centreOf(const std::string& name) {
  if (DisplayObject* object = find(name)) return object->globalCentre();
  const std::vector<DisplayObject*> candidates = findAll(name);
  error_ = "no visible object named \"" + name + "\" on screen";
  if (candidates.empty()) {
    error_ += " (nothing of that name)";
    return std::nullopt;
  }
  error_ += "; of that name:";
  const char* separator = " ";
  for (const DisplayObject* candidate : candidates) {
    error_ += separator;
    error_ += std::string(kindName(candidate->kind())) + " (" +
              (candidate->visible ? "in a hidden group" : "hidden");
    // Only buttons have an enabled flag; for other kinds the cast gives null and the list leaves
    // it out.
    if (const auto* button = dynamic_cast<const Button*>(candidate)) {
      error_ += button->enabled ? ", enabled" : ", disabled";
    }
    error_ += ")";
    separator = ", ";
  }
  return std::nullopt;
}

bool HeadlessSession::down(const std::string& name) {
  auto p = centreOf(name);
  if (!p) return false;
  touchDownAt(p->x, p->y);
  return true;
}

// The object is looked up again, so the finger lifts where it is now. If it has been hidden since
// down(), this fails and no touch-up is sent.
bool HeadlessSession::up(const std::string& name) {
  auto p = centreOf(name);
  if (!p) return false;
  touchUpAt(p->x, p->y);
  return true;
}

bool HeadlessSession::tap(const std::string& name) {
  auto p = centreOf(name);
  if (!p) return false;
  // Both halves use the point found before the press, so a tap still completes if the press moves
  // or hides the object.
  touch(p->x, p->y);
  return true;
}

void HeadlessSession::touchDownAt(double x, double y) {
  // There is one touch at a time. A script presses a touch-down button (a lifeline) with a bare
  // `down` and goes on, so the finger it left down lifts away from its button first.
  engine().cancelTouch();
  engine().touchDown({x, y});
  engine().runPosted();
}

void HeadlessSession::touchUpAt(double x, double y) {
  engine().touchUp({x, y});
  engine().runPosted();
}

void HeadlessSession::touch(double x, double y) {
  touchDownAt(x, y);
  touchUpAt(x, y);
}

void HeadlessSession::wait(Ms ms) {
  if (ms < 0) return;
  const Ms now = engine().now();
  // Comparing with the time left avoids overflow in now + ms, since a script's wait can be as
  // large as Ms holds. With an end of 1000 and a clock at 900, a wait of 250 exceeds 100 and
  // becomes 100. The message is given once per session.
  if (ms > kLatestTime - now) {
    if (!clampSaid_) {
      std::cerr << "zorna-quiz: a wait of " << ms << " ms would run the clock past its end ("
                << kLatestTime << " ms); the clock stops there\n";
      clampSaid_ = true;
    }
    ms = kLatestTime - now;
  }
  // The clock jumps to the target in a single call. A wait of 0 still runs what is due and what
  // was posted.
  app_->runOnce(now + ms);
}

void HeadlessSession::adEvent(const AdEvent& event) {
  ads_.deliver(event);
  // On Android the listener only posts Ads::callback(), so the queue has to run here for a reward
  // to show in the next dump.
  engine().runPosted();
}

namespace {

// Every object gets the same keys in the same order; those that do not apply to its kind, and an
// empty name, are null.
nlohmann::ordered_json describe(const DisplayObject& o, const char* layer) {
  nlohmann::ordered_json j;
  j["name"] = o.name.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(o.name);
  j["kind"] = kindName(o.kind());
  const auto* text = dynamic_cast<const Text*>(&o);
  j["text"] = text ? nlohmann::ordered_json(text->text()) : nlohmann::ordered_json();
  j["visible"] = o.effectivelyVisible();
  const auto* button = dynamic_cast<const Button*>(&o);
  j["enabled"] = button ? nlohmann::ordered_json(button->enabled) : nlohmann::ordered_json();
  j["alpha"] = o.alpha;
  j["tint"] = o.tint ? nlohmann::ordered_json(toHex(*o.tint)) : nlohmann::ordered_json();
  j["scale"] = o.scale;
  Point c = o.globalCentre();
  j["x"] = c.x;
  j["y"] = c.y;
  j["width"] = o.width;
  j["height"] = o.height;
  const auto* image = dynamic_cast<const Image*>(&o);
  j["file"] = image && !image->loadedFile().empty() ? nlohmann::ordered_json(image->loadedFile())
                                                    : nlohmann::ordered_json();
  j["font"] = text ? nlohmann::ordered_json(text->style().font) : nlohmann::ordered_json();
  j["size"] = text ? nlohmann::ordered_json(text->style().size) : nlohmann::ordered_json();
  j["layer"] = layer;
  return j;
}

// Lists the tree flat, each group just before its own children: a group A holding B, followed by
// C, gives A, B, C. The group passed in is not listed itself.
void describeTree(const Group& group, const char* layer, nlohmann::ordered_json& out) {
  for (const auto& child : group.children()) {
    out.push_back(describe(*child, layer));
    if (child->kind() == Kind::Group) describeTree(static_cast<const Group&>(*child), layer, out);
  }
}

// Null keeps "no value" apart from a real 0.
nlohmann::ordered_json optionalInt(const std::optional<int>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
}

}  // namespace

// Needs a started app: boxes() dereferences a pointer that App::start() fills.
nlohmann::ordered_json HeadlessSession::dump() const {
  using json = nlohmann::ordered_json;
  Engine& engine = app_->engine();
  const GameState& state = app_->state();
  json j;
  j["time"] = engine.now();
  const std::string& scene = engine.scenes().currentName();
  j["scene"] = scene.empty() ? json() : json(scene);
  j["fading"] = engine.scenes().fading();
  j["content"] = {{"w", engine.content().w}, {"h", engine.content().h}};
  json counters = {{"level", optionalInt(state.level)},
                   {"numberCorrect", state.numberCorrect},
                   {"isCorrect", state.isCorrect}};
  for (const LifelineRow& row : kLifelines) counters[row.counterName] = state.*row.counter;
  j["state"] = std::move(counters);
  LifelineBoxes& boxes = app_->boxes();
  json store = json::object();
  // The stored counts are read separately from the ones in memory above, so a script can compare
  // the two.
  for (const LifelineRow& row : kLifelines) store[row.box] = optionalInt(boxes.stored(row.which));
  j["store"] = std::move(store);
  json objects = json::array();
  // Without a current scene, only the overlay's objects, such as those of an ad, are listed.
  if (Scene* current = engine.scenes().current()) describeTree(current->view(), "scene", objects);
  describeTree(engine.stage().overlayLayer(), "overlay", objects);
  j["objects"] = std::move(objects);
  json played = json::object();
  for (const auto& [name, count] : audio_.played) played[name] = count;
  j["played"] = std::move(played);
  json channels = json::object();
  // JSON keys are strings, so channel numbers are converted.
  for (const auto& [channel, volume] : audio_.volumes) channels[std::to_string(channel)] = volume;
  j["channels"] = std::move(channels);
  j["urls"] = device_.urls;
  json mail = json::array();
  for (const auto& m : device_.mail) {
    mail.push_back({{"to", m.to},
                    {"subject", m.subject},
                    {"body", m.body},
                    {"attachment", m.attachment.empty() ? json() : json(m.attachment)}});
  }
  j["mail"] = std::move(mail);
  json sms = json::array();
  for (const auto& body : device_.sms) sms.push_back({{"body", body}});
  j["sms"] = std::move(sms);
  j["adInit"] =
      ads_.initialised
          ? json{{"provider", ads_.provider}, {"appId", ads_.appId}, {"listener", ads_.hasListener}}
          : json();
  j["adsShown"] = ads_.shown;
  j["statusBarHidden"] = device_.statusBarHidden();
  j["systemBars"] = device_.systemBars().empty() ? json() : json(device_.systemBars());
  return j;
}

nlohmann::ordered_json HeadlessSession::accessibility() {
  return toJson(readScreen(engine()), engine().announcer().take());
}

bool HeadlessSession::screenshot(const std::string& path) {
  // The picture has the size of the screen the app was given, the one its content area is worked
  // out from.
  return drawing_->writePng(engine(), options_.screen, path);
}

}  // namespace zq
