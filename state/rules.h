#pragma once

// The game's own numbers and names, each stated once. The screens, the ads, the tests and the
// tour read them here, so a test waits for "the fade into the next question" rather than a
// bare 500.

#include <string>

#include "platform/types.h"

namespace zq {

// A game is a fixed run of this many questions, shown as "N/50".
inline constexpr int kQuestionCount = 50;

// Lifelines. A box read empty at launch gets the starting count; Play on the out-of-lifelines
// overlay stores the reset count; an ad reward adds the top-up to every counter. The allowance
// each lifeline gets at a new game is in its row of the lifeline table (state/game_state.h).
inline constexpr int kStartingCount = 5;
inline constexpr int kOverlayResetCount = 5;
inline constexpr int kAdTopUp = 3;

// The result screens after questions 8, 16, 24, 32 and 40 show a video ad.
inline constexpr int kFirstAdLevel = 8;
inline constexpr int kAdLevelStep = 8;
inline constexpr int kLastAdLevel = 40;

// Scene fades.
inline constexpr Ms kFadeToFirstQuestion = 200;  // the start screen's Start
inline constexpr Ms kFadeToNextQuestion = 500;   // the result screen's Next
inline constexpr Ms kFadeToStart = 500;          // "No" on the review panel
inline constexpr Ms kFadeBackToQuestion = 100;   // "Loading..." back to the question

// Other timings.
inline constexpr Ms kCheerDelay = 100;          // the cheer sound after its line appears
inline constexpr Ms kNextButtonSlide = 1000;    // the Next button slides in, then works
inline constexpr Ms kLoadingDelay = 400;        // "Loading..." shows before the question
inline constexpr Ms kFinalButtonsDelay = 4000;  // the final panel's buttons appear

// The result screen picks one of these many lines.
inline constexpr int kCheerLineCount = 43;
inline constexpr int kConsolationLineCount = 7;

// Scene and module names.
inline constexpr const char* kStartScene = "start";
inline constexpr const char* kNextScene = "next";
inline constexpr const char* kRestartScene = "sceneRestart";
inline constexpr const char* kWaitScene = "sceneWait";  // "Loading..." until the assets are here
inline constexpr Ms kAssetsRecheck = 100;               // how often it looks
inline constexpr const char* kRewardModule = "reward";
// "ques12": the scene of question 12.
std::string questionSceneName(int number);

// The one platform the game tells apart from the others.
inline constexpr const char* kAndroid = "Android";

// Whether entering the result screen after this question shows an ad.
constexpr bool isAdLevel(int level) {
  return level >= kFirstAdLevel && level <= kLastAdLevel && level % kAdLevelStep == 0;
}

}  // namespace zq
