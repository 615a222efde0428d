#include "platform/scene_manager.h"

#include <algorithm>
#include <cstdio>

namespace zq {

SceneManager::SceneManager(Stage& stage, Clock& clock) : stage_(stage), clock_(clock) {}

SceneManager::~SceneManager() {
  clear();
}

void SceneManager::clear() {
  if (fade_.timer) clock_.cancel(fade_.timer);
  fade_ = {};
  requests_.clear();
  for (auto& [name, entry] : modules_) entry.instance.reset();
  for (auto& [name, entry] : scenes_) destroyScene(entry);
  current_.clear();
  stage_.flushGraveyard();
}

void SceneManager::add(const std::string& name, SceneFactory factory) {
  scenes_[name].factory = std::move(factory);
}

void SceneManager::addModule(const std::string& name, ModuleFactory factory) {
  modules_[name].factory = std::move(factory);
}

void SceneManager::gotoScene(const std::string& name, Transition transition) {
  requests_.push_back({Request::Switch, name, transition});
}

void SceneManager::discard(const std::string& name) {
  requests_.push_back({Request::Discard, name, {}});
}

Scene* SceneManager::current() const {
  return loaded(current_);
}

Scene* SceneManager::loaded(const std::string& name) const {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : it->second.scene.get();
}

double SceneManager::fadeProgress(Ms now) const {
  if (!fade_.active || fade_.duration <= 0) return 1;
  return std::clamp(static_cast<double>(now - fade_.start) / static_cast<double>(fade_.duration),
                    0.0, 1.0);
}

double SceneManager::viewOpacity(const Group& view, Ms now) const {
  if (!fade_.active) return 1;
  double p = fadeProgress(now);
  if (Scene* out = loaded(fade_.from); out && out->view_ == &view) return 1 - p;
  if (Scene* in = loaded(fade_.to); in && in->view_ == &view) return p;
  return 1;
}

Module& SceneManager::loadModule(const std::string& name) {
  ModuleEntry& entry = modules_[name];
  if (!entry.instance)
    entry.instance = entry.factory ? entry.factory() : std::make_unique<Module>();
  return *entry.instance;
}

void SceneManager::process() {
  if (processing_) return;
  processing_ = true;
  while (!requests_.empty()) {
    Request request = std::move(requests_.front());
    requests_.pop_front();
    if (request.kind == Request::Switch) {
      applySwitch(request.name, request.transition);
    } else {
      applyDiscard(request.name);
    }
  }
  processing_ = false;
}

void SceneManager::step(const std::string& name, Scene& scene, void (Scene::*fn)(),
                        const char* label) {
  if (onStep) onStep(name, label);
  (scene.*fn)();
}

void SceneManager::applySwitch(const std::string& name, Transition transition) {
  auto it = scenes_.find(name);
  if (it == scenes_.end() || !it->second.factory) {
    std::fprintf(stderr, "zorna-quiz: no scene named \"%s\"\n", name.c_str());
    return;
  }
  // The scene on screen (or fading in) is already where this switch leads: nothing to do, so
  // a repeated request cannot enter a scene twice.
  if (name == current_) return;
  // A switch asked for while a fade runs lands the fade first.
  if (fade_.active) finishFade();

  SceneEntry& to = it->second;
  const std::string from = current_;
  if (!to.scene) {
    to.scene = to.factory();
    to.scene->view_ = &stage_.sceneLayer().addGroup();
    to.scene->view_->visible = false;
    step(name, *to.scene, &Scene::load, "load");
    step(name, *to.scene, &Scene::create, "create");
  }
  Scene* leaving = loaded(from);
  if (leaving) step(from, *leaving, &Scene::exit, "exit");

  // Loading or leaving may have run steps that discarded the scene we go to; then there is
  // nothing to show, and the request is dropped.
  if (!to.scene) return;
  to.scene->view_->visible = true;
  to.scene->view_->toFront();
  step(name, *to.scene, &Scene::willEnter, "willEnter");
  current_ = name;

  if (transition.fadeMs <= 0 || !leaving) {
    if (leaving) leaving->view_->visible = false;
    if (to.scene) step(name, *to.scene, &Scene::enter, "enter");
    return;
  }
  fade_ = {true, from, name, clock_.now(), transition.fadeMs, 0, false};
  fade_.timer = clock_.schedule(transition.fadeMs, kNoOwner, [this] {
    fade_.timer = 0;
    finishFade();
  });
}

void SceneManager::finishFade() {
  if (!fade_.active) return;
  if (fade_.timer) clock_.cancel(fade_.timer);
  Fade done = fade_;
  fade_ = {};
  if (Scene* out = loaded(done.from); out && done.from != current_) out->view_->visible = false;
  if (done.discardFrom) applyDiscard(done.from);
  if (Scene* in = loaded(done.to)) step(done.to, *in, &Scene::enter, "enter");
}

void SceneManager::applyDiscard(const std::string& name) {
  if (auto mod = modules_.find(name); mod != modules_.end()) {
    mod->second.instance.reset();
    return;
  }
  auto it = scenes_.find(name);
  if (it == scenes_.end() || !it->second.scene) return;  // not loaded: nothing to do
  // The scene a fade is leaving stays on screen until the fade is done.
  if (fade_.active && fade_.from == name) {
    fade_.discardFrom = true;
    return;
  }
  destroyScene(it->second);
  if (current_ == name) current_.clear();
}

void SceneManager::destroyScene(SceneEntry& entry) {
  if (!entry.scene) return;
  Group* view = entry.scene->view_;
  // The view goes first, so the timers it owns, whose callbacks reach the scene, die with it.
  if (view) {
    view->removeAll();
    view->removeSelf();
  }
  entry.scene.reset();
}

}  // namespace zq
