#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"

namespace zq {

// A screen. The manager constructs a fresh object for each load, so a scene's members are its
// per-visit state; the view is the group its steps draw into.
class Scene {
 public:
  virtual ~Scene() = default;
  // The steps of a switch to this scene, in order. load and create run once per object: on the
  // first switch here, or the first after a discard, while the view is still hidden.
  virtual void load() {}
  // Right after load: builds what the view shows.
  virtual void create() {}
  // On every switch here, after the scene on screen has run exit: the view is now shown in
  // front, and the fade, if there is one, starts right after.
  virtual void willEnter() {}
  // Once the scene is fully in: when its fade ends (or is cut short by the next switch), or
  // straight after willEnter when there is no fade.
  virtual void enter() {}
  // When a switch leads elsewhere, after the next scene's load and create and before its
  // willEnter. The view stays on screen until the fade out ends.
  virtual void exit() {}

  Group& view() { return *view_; }

 private:
  friend class SceneManager;
  Group* view_ = nullptr;
};

// Something loaded and discarded by name like a scene, but with no view of its own.
class Module {
 public:
  virtual ~Module() = default;
};

struct Transition {
  Ms fadeMs = 0;  // 0: instant
  static Transition instant() { return {}; }
  static Transition fade(Ms ms) { return {ms}; }
};

// Scenes by name with their steps. Switch and discard requests are queued and applied when the
// running handler or step returns, in the order they were made.
class SceneManager {
 public:
  using SceneFactory = std::function<std::unique_ptr<Scene>()>;
  using ModuleFactory = std::function<std::unique_ptr<Module>()>;

  SceneManager(Stage& stage, Clock& clock);
  ~SceneManager();

  void add(const std::string& name, SceneFactory factory);
  void addModule(const std::string& name, ModuleFactory factory);

  void gotoScene(const std::string& name, Transition transition = Transition::instant());
  void discard(const std::string& name);

  // The module of that name, loading it first if it is not loaded.
  template <class T>
  T& module(const std::string& name) {
    return static_cast<T&>(loadModule(name));
  }
  // The module if it is loaded, else null.
  template <class T>
  T* loadedModule(const std::string& name) {
    auto it = modules_.find(name);
    return it == modules_.end() || !it->second.instance
               ? nullptr
               : static_cast<T*>(it->second.instance.get());
  }

  const std::string& currentName() const { return current_; }  // empty before the first
  Scene* current() const;
  Scene* loaded(const std::string& name) const;
  bool isLoaded(const std::string& name) const { return loaded(name) != nullptr; }
  bool fading() const { return fade_.active; }
  // The running fade's length (0 when none runs).
  Ms fadeMs() const { return fade_.active ? fade_.duration : 0; }
  // How far the running fade has come, 0 to 1.
  double fadeProgress(Ms now) const;
  // The opacity a scene view is drawn with while a cross-fade runs (1 otherwise).
  double viewOpacity(const Group& view, Ms now) const;

  // Destroys every scene and module now (the app is closing).
  void clear();

  bool hasPending() const { return !requests_.empty(); }
  // Applies queued requests until none is left; requests made by the steps it runs are
  // applied in turn.
  void process();

  // Called when something the scenes do should be noticed, e.g. a step log in tests.
  std::function<void(const std::string& scene, const char* step)> onStep;

 private:
  struct Request {
    enum Kind { Switch, Discard } kind;
    std::string name;
    Transition transition;
  };
  struct SceneEntry {
    SceneFactory factory;
    std::unique_ptr<Scene> scene;
  };
  struct ModuleEntry {
    ModuleFactory factory;
    std::unique_ptr<Module> instance;
  };
  struct Fade {
    bool active = false;
    std::string from, to;
    Ms start = 0, duration = 0;
    TimerId timer = 0;
    bool discardFrom = false;
  };

  Module& loadModule(const std::string& name);
  void applySwitch(const std::string& name, Transition transition);
  void applyDiscard(const std::string& name);
  void finishFade();
  void destroyScene(SceneEntry& entry);
  void step(const std::string& name, Scene& scene, void (Scene::*fn)(), const char* label);

  Stage& stage_;
  Clock& clock_;
  std::map<std::string, SceneEntry> scenes_;
  std::map<std::string, ModuleEntry> modules_;
  std::deque<Request> requests_;
  std::string current_;
  Fade fade_;
  bool processing_ = false;
};

}  // namespace zq
