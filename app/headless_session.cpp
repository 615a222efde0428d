#include "app/headless_session.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "platform/sdl/offscreen.h"
#include "platform/sdl/window_host.h"

namespace zq {

HeadlessSession::HeadlessSession(HeadlessOptions options, std::ostream& console)
    : options_(std::move(options)),
      device_(options_.platformName.empty() ? sdlPlatformName() : options_.platformName,
              options_.dataDir),
      store_(options_.dataDir),
      fonts_(std::make_unique<FontSet>(options_.assetDir)) {
  Platform platform{audio_,       store_,          device_,          ads_,
                    fonts_.get(), options_.screen, options_.assetDir};
  AppOptions appOptions{options_.identity, options_.seed};
  app_ = std::make_unique<App>(platform, appOptions, console);
}

HeadlessSession::~HeadlessSession() {
  app_.reset();
}

DisplayObject* HeadlessSession::find(const std::string& name) const {
  Engine& engine = app_->engine();
  // The overlay layer is in front of the scene.
  if (DisplayObject* hit = engine.stage().overlayLayer().find(name);
      hit && hit->effectivelyVisible()) {
    return hit;
  }
  Scene* scene = engine.scenes().current();
  if (!scene) return nullptr;
  DisplayObject* hit = scene->view().find(name);
  return hit && hit->effectivelyVisible() ? hit : nullptr;
}

std::optional<Point> HeadlessSession::centreOf(const std::string& name) {
  DisplayObject* object = find(name);
  if (!object) {
    error_ = "no visible object named \"" + name + "\" on screen";
    return std::nullopt;
  }
  return object->globalCentre();
}

bool HeadlessSession::down(const std::string& name) {
  auto p = centreOf(name);
  if (!p) return false;
  touchDownAt(p->x, p->y);
  return true;
}

bool HeadlessSession::up(const std::string& name) {
  auto p = centreOf(name);
  if (!p) return false;
  touchUpAt(p->x, p->y);
  return true;
}

bool HeadlessSession::tap(const std::string& name) {
  auto p = centreOf(name);
  if (!p) return false;
  touch(p->x, p->y);
  return true;
}

void HeadlessSession::touchDownAt(double x, double y) {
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
  app_->runOnce(engine().now() + ms);
}

void HeadlessSession::adEvent(const AdEvent& event) {
  ads_.deliver(event);
  engine().runPosted();
}

namespace {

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

void describeTree(const Group& group, const char* layer, nlohmann::ordered_json& out) {
  for (const auto& child : group.children()) {
    out.push_back(describe(*child, layer));
    if (child->kind() == Kind::Group) describeTree(static_cast<const Group&>(*child), layer, out);
  }
}

nlohmann::ordered_json optionalInt(const std::optional<int>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
}

}  // namespace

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
  j["state"] = {{"level", optionalInt(state.level)}, {"numberCorrect", state.numberCorrect},
                {"isCorrect", state.isCorrect},      {"Skips", state.Skips},
                {"Removes", state.Removes},          {"Hints", state.Hints}};
  LifelineBoxes& boxes = app_->boxes();
  j["store"] = {{"skips", optionalInt(boxes.stored(Lifeline::Skip))},
                {"removes", optionalInt(boxes.stored(Lifeline::Remove))},
                {"hints", optionalInt(boxes.stored(Lifeline::Hint))}};
  json objects = json::array();
  if (Scene* current = engine.scenes().current()) describeTree(current->view(), "scene", objects);
  describeTree(engine.stage().overlayLayer(), "overlay", objects);
  j["objects"] = std::move(objects);
  json played = json::object();
  for (const auto& [name, count] : audio_.played) played[name] = count;
  j["played"] = std::move(played);
  json channels = json::object();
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

bool HeadlessSession::screenshot(const std::string& path) {
  return writeScreenshot(engine(), *fonts_, options_.assetDir, options_.screen, path);
}

namespace {

bool parseInt(const std::string& s, long long& out) {
  if (s.empty()) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size() || s.size() > 12) return false;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  out = std::stoll(s);
  return true;
}

bool parseNumber(const std::string& s, double& out) {
  std::istringstream in(s);
  in >> out;
  return !in.fail() && in.eof();
}

bool parseAdEvent(const std::vector<std::string>& args, AdEvent& event) {
  if (args.size() != 4) return false;
  const char* keys[] = {"request", "end", "error", "clicked"};
  bool* fields[] = {&event.isRequest, &event.isEnd, &event.error, &event.clicked};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string expected = std::string(keys[i]) + "=";
    if (args[i].size() != expected.size() + 1 ||
        args[i].compare(0, expected.size(), expected) != 0) {
      return false;
    }
    char v = args[i].back();
    if (v != '0' && v != '1') return false;
    *fields[i] = v == '1';
  }
  return true;
}

}  // namespace

int runScript(HeadlessSession& session, std::istream& script, std::ostream& report) {
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    std::cerr << "zorna-quiz: script line " << lineNo << ": " << why << " (\"" << line << "\")\n";
    return 3;
  };
  while (std::getline(script, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string command;
    if (!(words >> command) || command[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);

    if (command == "down" || command == "up" || command == "tap") {
      if (args.size() != 1) return fail(command + " takes one object name");
      bool ok = command == "down" ? session.down(args[0])
                : command == "up" ? session.up(args[0])
                                  : session.tap(args[0]);
      if (!ok) return fail(session.error());
    } else if (command == "touch") {
      double x = 0, y = 0;
      if (args.size() != 2 || !parseNumber(args[0], x) || !parseNumber(args[1], y)) {
        return fail("touch takes two numbers, X and Y");
      }
      session.touch(x, y);
    } else if (command == "wait") {
      long long ms = 0;
      if (args.size() != 1 || !parseInt(args[0], ms) || ms < 0) {
        return fail("wait takes a whole number of milliseconds");
      }
      session.wait(ms);
    } else if (command == "ad-event") {
      AdEvent event;
      if (!parseAdEvent(args, event))
        return fail("ad-event takes request=0|1 end=0|1 error=0|1 clicked=0|1");
      session.adEvent(event);
    } else if (command == "dump") {
      if (!args.empty()) return fail("dump takes no arguments");
      // Texts from outside (flags, files) may not be valid UTF-8: never let that stop a run.
      report << session.dump().dump(-1, ' ', false,
                                    nlohmann::ordered_json::error_handler_t::replace)
             << '\n';
      report.flush();
    } else if (command == "screenshot") {
      if (args.size() != 1) return fail("screenshot takes one path");
      if (!session.screenshot(args[0])) return fail("could not write the screenshot");
    } else {
      return fail("unknown command \"" + command + "\"");
    }
  }
  return 0;
}

}  // namespace zq
