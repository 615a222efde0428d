/*
 * Builds scene names from question numbers: 12 gives "ques12".
 */
#include "state/rules.h"

namespace zq {

std::string questionSceneName(int number) {
  return "ques" + std::to_string(number);
}

}  // namespace zq
