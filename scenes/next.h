#pragma once

#include <array>
#include <string>

#include "scenes/scene_context.h"

namespace zq {

struct CheerLine {
  const char* text;
  int size;
};
extern const std::array<CheerLine, kCheerLineCount> cheerLines;
extern const std::array<const char*, kConsolationLineCount> consolationLines;
// The verdict of the final score panel for a score.
const char* verdictFor(int numberCorrect);

// Names the result screen's Next button among the next screen's pictures, after its backdrop
// (nameNextBackdrop): kept from the screen before, the result screen makes no picture of it.
void nameResultPicturesAhead(SceneContext& game);

// Names ahead the result screen's texts after a right answer to `question` (its cheer line and
// score). The question names them with the rest (nameResultAhead); the start screen names
// question 1's too: their faces are drawn with nowhere before them, and reading a face and
// opening its sizes, in the layout that question 1 runs as its fade ends, held that frame.
void nameResultTextsAhead(SceneContext& game, int question);

// Names ahead what the result screen shows first after a right answer (its cheer line, score,
// Next button and panel, and the ad that shows over it), after the next screen's backdrop
// (nameNextBackdrop): the question before it lets the host make them while it stands still.
void nameResultAhead(SceneContext& game);

// The result screen after every passed question, and after the fiftieth the final score and
// review panels. It stays loaded from one question to the next and starts each visit empty.
class NextScene : public Scene {
 public:
  explicit NextScene(SceneContext& game) : game_(game) {}
  void load() override;
  void enter() override;
  void exit() override;

 private:
  void cheer();
  void consolation();
  void buildNextButton();
  void answer1A();  // the Next button's release
  void showFinalPanels();
  void group_hide();    // "yes" on the final panel
  void group_hide_1();  // "no" on the final panel
  void restart_game();  // "No" on the review panel
  void showReviewPanel();
  void removePanels();

  SceneContext& game_;
  Button* nextButton_ = nullptr;
  Group* resultGroup_ = nullptr;
  Group* rewardGroup_ = nullptr;
};

}  // namespace zq
