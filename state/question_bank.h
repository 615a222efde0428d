#pragma once

// The 50 questions of a game, read from a JSON data file that a content editor can change
// without touching code. Loading validates every rule a bank must satisfy and reports each
// broken rule; a bank that breaks any rule is not used.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/rules.h"

namespace zq {

struct QuestionEntry {
  int number = 0;                      // 1..50, the scene "ques" N shows entry N
  std::string prompt;                  // one line of text; the screen wraps it
  std::array<std::string, 4> answers;  // labels of answer buttons 1..4, top to bottom
  int correctAnswer = 0;               // 1..4
  int removableAnswer = 0;             // 1..4, never the correct one; taken away by Remove
  std::string hintText;                // shown by Hint, ends in "..."
  int photo = 0;                       // 1..4, cycles with the number
  int promptFontSize = 0;
  std::array<int, 4> answerFontSizes{};
  int hintOffset = 0;  // content units below one quarter of the screen height

  // The background photograph: "trevik1.jpg" .. "trevik4.jpg".
  std::string photoFile() const;
};

// The photo of entry `number`: every bank cycles them 1 to 4 with the number, so it is known
// before the bank is read.
int photoFor(int number);
std::string photoFileFor(int number);

class QuestionBank {
 public:
  // Requires 1 <= number <= kQuestionCount (scene numbers are fixed); anything else is a
  // programming error and stops the program with a message on stderr.
  const QuestionEntry& entry(int number) const;
  // The entry for a number, or nullptr when the number is outside 1..kQuestionCount.
  const QuestionEntry* find(int number) const;

  const std::array<QuestionEntry, kQuestionCount>& entries() const { return entries_; }

 private:
  friend struct BankBuilder;
  QuestionBank() = default;

  std::array<QuestionEntry, kQuestionCount> entries_;
};

// The outcome of loading a bank. Each error is one line naming where the rule is broken and
// the rule, e.g. `entry 7, "hintText": must end with "..."`; "entry N" is the N-th entry of the
// file, and rules about the whole bank (entry count, numbering, where the correct answers sit)
// name the bank.
struct BankLoad {
  std::optional<QuestionBank> bank;  // set only when errors is empty
  std::vector<std::string> errors;
};

// Validates a bank held in JSON text. Never throws.
BankLoad parseBank(std::string_view json);

// The largest question file read (the shipped one is about 20 KB).
inline constexpr std::size_t kMaxBankFileBytes = std::size_t{1} << 20;

// Reads and validates a bank file. A file that cannot be opened or read is one error naming
// the path. Never throws.
BankLoad loadBankFile(const std::string& path);

// A bank read the first time it is asked for, so that reading it need not hold up the game's
// first frame: the game asks for it once that frame is out, or sooner if a screen needs it.
class LateBank {
 public:
  explicit LateBank(std::function<QuestionBank()> read) : read_(std::move(read)) {}

  const QuestionBank& get() {
    if (!bank_) bank_ = read_();
    return *bank_;
  }
  const QuestionEntry& entry(int number) { return get().entry(number); }
  bool isRead() const { return bank_.has_value(); }

 private:
  std::function<QuestionBank()> read_;
  std::optional<QuestionBank> bank_;
};

}  // namespace zq
