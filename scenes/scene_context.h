#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ads/ads.h"
#include "platform/console.h"
#include "platform/engine.h"
#include "platform/random.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "state/identity.h"
#include "state/question_bank.h"
#include "state/rules.h"

namespace zq {

// Everything a screen may use: the engine, the game state and the services of the device.
// Set up once at launch and passed to every scene.
struct SceneContext {
  Engine& engine;
  GameState& state;
  LifelineBoxes& boxes;
  Audio& audio;
  Audio::Sound click;
  Audio::Sound cheers;
  Device& device;
  Ads& ads;
  Console& console;
  const AppIdentity& identity;
  LateBank& bank;
  Random& random;

  SceneManager& scenes() { return engine.scenes(); }
  double w() const { return engine.content().w; }
  double h() const { return engine.content().h; }
  void playClick() { audio.play(click); }
};

void discardQuestionScenes(SceneManager& scenes);

// Fonts.
inline constexpr const char* kMarkerFelt = "marker felt";
inline constexpr const char* kChalkduster = "chalkduster";
inline constexpr const char* kArial = "arial";

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kGreen{0, 255, 0};
// Labels on the light button face.
inline constexpr Color kLabelInk{30, 30, 60};

// A full-screen picture (drawn 800 x 1200) scaled to cover the content area, centred.
Image& addFullScreenImage(SceneContext& game, Group& group, const std::string& file,
                          double alpha = 1, IfMissing ifMissing = IfMissing::Say);

// A screen's backdrop: full-screen pictures laid over black in their order, each at its
// opacity. They stay as they are while the screen shows, so they are drawn as one picture.
// `baked` names that picture made ahead, at build time, drawn instead when the asset folder
// holds it; without it (a folder with a picture of its own) the pictures are laid together
// as the screen first shows. A picture that arrives later is found once the host says files
// have arrived (Engine::filesArrived).
void addBackdrop(SceneContext& game, Group& group,
                 std::initializer_list<std::pair<std::string, double>> pictures,
                 const std::string& baked = {});

// Names the backdrop of the screen that comes next (as addBackdrop lays it, with its baked
// picture where it has one), so it can be laid
// together while this screen stands still and the switch to it starts from a ready picture.
// No pictures: nothing comes next that is worth making ahead.
//
// `comes`: whether the next screen is drawn over this one as it fades out, or comes in alone,
// this screen gone from the switch's first frame (an instant switch, or a fade from a view
// emptied on exit). Alone, the two backdrops are never drawn together, and the next one can
// wait in less memory than a texture.
enum class NextComes { OverThisScreen, Alone };
void nameNextBackdrop(SceneContext& game,
                      std::initializer_list<std::pair<std::string, double>> pictures,
                      NextComes comes = NextComes::OverThisScreen, const std::string& baked = {});

// A button with the plain face and a text label over it; the label is named NAME + "Label"
// unless a name is given.
Button& addLabelledButton(Group& group, const std::string& name, const std::string& label, double x,
                          double y, double width, double height, int fontSize, Color labelColor,
                          const std::string& labelName = {});

// Naming a screen's worth of texts ahead lays each of them out, which on a slow phone holds the
// page for longer than a beat. These spread the steps that name them over passes of their own.
using NamingSteps = std::vector<std::function<void()>>;
// One step on the pass after each frame that follows (the time between two frames of an
// animation), the first after the next frame; what is left when `by` has passed runs then, in one
// pass, should frames stop before.
void nameBetweenFrames(Engine& engine, const DisplayObject& owner, Ms by, NamingSteps steps);
// One step every `gap`, the first `delay` from now, for a screen that stands still.
void nameInSteps(Engine& engine, const DisplayObject& owner, Ms delay, Ms gap, NamingSteps steps);

// Removes an object the scene holds and forgets it.
template <class T>
void removeObject(T*& object) {
  if (object) object->removeSelf();
  object = nullptr;
}

// Text laid out with its top edge at `top`, centred across at `x`.
Text& addTextTop(Group& group, TextStyle style, std::string text, double x, double top);

}  // namespace zq
