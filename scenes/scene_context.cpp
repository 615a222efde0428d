/*
 * Lays out backdrops, labelled buttons and texts for the screens, and spreads slow preparation
 * over several frames. A backdrop goes either into the group given or into the stage's ahead
 * group; both ways lead through layBackdrop, so a picture made ahead matches the one drawn later.
 * The step runners hand their work to the engine under an owner object and run it in the order
 * given.
 */
#include "scenes/scene_context.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace zq {

void discardQuestionScenes(SceneManager& scenes) {
  for (int n = 1; n <= kQuestionCount; ++n) scenes.discard(questionSceneName(n));
}

Image& addFullScreenImage(SceneContext& game, Group& group, const std::string& file, double alpha,
                          IfMissing ifMissing) {
  constexpr double kArtW = 800, kArtH = 1200;
  // The larger ratio wins, so no edge stays uncovered and the excess hangs over. A 1000 x 1200
  // area gives max(1.25, 1) = 1.25: drawn 1000 x 1500, 150 over at top and bottom.
  double cover = std::max(game.w() / kArtW, game.h() / kArtH);
  Image& image =
      group.addImage(file, game.w() / 2, game.h() / 2, kArtW * cover, kArtH * cover, ifMissing);
  image.alpha = alpha;
  return image;
}

namespace {

void layBackdrop(SceneContext& game, Group& group,
                 std::initializer_list<std::pair<std::string, double>> pictures,
                 const std::string& baked, IfMissing ifMissing) {
  const std::string bakedFile = baked.empty() ? "" : group.stage().images().chooseIfPresent(baked);
  // Under a baked picture the pictures are drawn only when it cannot be read, so one not here
  // (yet: the browser brings them later) is no placeholder to speak of.
  if (!bakedFile.empty()) ifMissing = IfMissing::Quiet;
  for (const auto& [file, alpha] : pictures) {
    Image& image = addFullScreenImage(game, group, file, alpha, ifMissing);
    image.backdrop = true;
    if (!bakedFile.empty()) image.baked = Image::Baked{bakedFile, alpha, pictures.size()};
  }
}

}  // namespace

void addBackdrop(SceneContext& game, Group& group,
                 std::initializer_list<std::pair<std::string, double>> pictures,
                 const std::string& baked) {
  layBackdrop(game, group, pictures, baked, IfMissing::Say);
}

void nameNextBackdrop(SceneContext& game,
                      std::initializer_list<std::pair<std::string, double>> pictures,
                      NextComes comes, const std::string& baked) {
  Group& ahead = game.engine.stage().ahead();
  // Emptied even when no pictures follow. A screen that adds more of its own to this group must do
  // so after this call, as the start screen does with its grown button.
  ahead.removeAll();
  game.engine.stage().setAheadComesAlone(comes == NextComes::Alone);
  // Never drawn: a picture missing here is said by the screen that draws it.
  if (pictures.size() > 0) layBackdrop(game, ahead, pictures, baked, IfMissing::Quiet);
}

Button& addLabelledButton(Group& group, const std::string& name, const std::string& label, double x,
                          double y, double width, double height, int fontSize, Color labelColor,
                          const std::string& labelName) {
  Button& button = group.addButton("template.png", x, y, width, height);
  button.name = name;
  Text& text = group.addText({kMarkerFelt, fontSize, 0, Align::Center, labelColor}, label, x, y);
  text.name = labelName.empty() ? name + "Label" : labelName;
  return button;
}

Text& addTextTop(Group& group, TextStyle style, std::string text, double x, double top) {
  Text& t = group.addText(std::move(style), std::move(text), x, 0);
  // y is the text's centre, and the height is known only once the text is laid out: top 100 and
  // height 40 give y 120.
  t.y = top + t.height / 2;
  return t;
}

namespace {
using StepQueue = std::deque<std::function<void()>>;

void runNextBetweenFrames(Engine& engine, const DisplayObject& owner,
                          const std::shared_ptr<StepQueue>& steps) {
  engine.afterNextFrame(owner, [&engine, &owner, steps] {
    if (steps->empty()) return;
    // Taken off the queue before it runs, so the deadline pass in nameBetweenFrames cannot run it
    // again.
    std::function<void()> step = std::move(steps->front());
    steps->pop_front();
    step();
    if (!steps->empty()) runNextBetweenFrames(engine, owner, steps);
  });
}
}  // namespace

void nameBetweenFrames(Engine& engine, const DisplayObject& owner, Ms by, NamingSteps steps) {
  // One queue shared by the frame passes and the deadline: with five steps and two run by frames,
  // the deadline runs the other three, and an emptied queue leaves it nothing to do.
  auto queue = std::make_shared<StepQueue>(std::make_move_iterator(steps.begin()),
                                           std::make_move_iterator(steps.end()));
  runNextBetweenFrames(engine, owner, queue);
  engine.after(by, owner, [queue] {
    while (!queue->empty()) {
      std::function<void()> step = std::move(queue->front());
      queue->pop_front();
      step();
    }
  });
}

void nameInSteps(Engine& engine, const DisplayObject& owner, Ms delay, Ms gap, NamingSteps steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // With delay 100 and gap 50, three steps are due at 100, 150 and 200.
    engine.after(delay + static_cast<Ms>(i) * gap, owner, std::move(steps[i]));
  }
}

}  // namespace zq
