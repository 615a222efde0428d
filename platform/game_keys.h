#pragma once

namespace zq {

// The keys a desktop player presses the game's own buttons with: the four answers, the three
// lifelines, the one main button of a screen (Enter or Space) and the way back (Escape).
enum class GameKey { Answer1, Answer2, Answer3, Answer4, Skip, Remove, Hint, Main, Back };

}  // namespace zq
