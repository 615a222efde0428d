/*
 * Checks a parsed question bank against the game's rules and hands it over only when no error was
 * recorded. checkBank enters BankBuilder::check, which tests the shape of the root and then gives
 * each entry object to its own EntryChecker, which reports errors and fills a QuestionEntry. The
 * rules that need the whole set, numbering and the spread of correct positions, come after that
 * loop. Errors are collected in one BankErrors, so one run can report many; only a root or
 * "questions" of the wrong shape ends the check early.
 */
#include "state/bank_rules.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

namespace zq {

namespace {

using Json = nlohmann::json;

// Text limits, counted in Unicode code points.
constexpr std::size_t kPromptMin = 19, kPromptMax = 99;
constexpr std::size_t kAnswerMin = 1, kAnswerMax = 40;
// The limits include the three dots of the ending, so the shortest hint is one character and
// "...".
constexpr std::size_t kHintMin = 4, kHintMax = 42;
constexpr std::string_view kHintEnding = "...";

// How many entries have their correct answer at positions 1, 2, 3 and 4.
constexpr std::array<int, 4> kCorrectPositionCounts = {10, 14, 12, 14};

// A new field needs its name here as well as a check in EntryChecker::check; without the name, a
// file that holds it is rejected as having an unknown field.
constexpr std::array<const char*, 10> kEntryFields = {
    "number",   "prompt", "answers",        "correctAnswer",   "removableAnswer",
    "hintText", "photo",  "promptFontSize", "answerFontSizes", "hintOffset"};

// The layout values of each entry belong to its texts, so an editor sets them in the file;
// these bounds only keep a typing slip from wrecking the screen. A font outside them is
// unreadable or wider than a line; the hint line stays between a quarter of the screen height,
// where the prompt ends, and the first answer.
constexpr int kFontSizeMin = 20, kFontSizeMax = 100;
constexpr int kHintOffsetMin = 0, kHintOffsetMax = 140;

// The parser has already rejected ill-formed UTF-8, so every byte that is not a continuation
// byte starts a code point.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    // Continuation bytes have the form 10xxxxxx. An e with an acute accent is C3 A9: C3 masks to
    // C0 and counts, A9 masks to 80 and does not, which makes one.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Tabs and line breaks fail here. Bytes from 0x80 up pass, so accented letters are plain text;
// reading them as unsigned keeps them from comparing below 0x20.
bool isPlainLine(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A JSON integer as a signed value; huge unsigned values saturate (they fail every range).
std::optional<long long> integerOf(const Json& value) {
  // Tested first because is_number_integer() is true for unsigned values too. A number written as
  // 3.0 is a float to the parser and ends as no integer at all.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Checks one entry and, field by field, copies what is valid into `out`.
class EntryChecker {
 public:
  // The position counts from 1. The JSON object and the error list are held by reference, so both
  // must outlive the checker.
  EntryChecker(std::size_t position, const Json& object, BankErrors& errors)
      : position_(static_cast<int>(position)),
        where_(entryName(position)),
        object_(object),
        errors_(errors) {}

  // Returns the entry's "number" when it is an integer (for the bank's numbering rule).
  std::optional<long long> check(QuestionEntry& out) {
    for (const auto& item : object_.items()) {
      bool known = false;
      for (const char* name : kEntryFields) known = known || item.key() == name;
      if (!known) fail(fieldName(item.key()), "is not a known field");
    }

    std::optional<long long> number;
    if (const Json* v = field("number")) {
      number = integerOf(*v);
      if (!number) {
        fail("\"number\"", "must be an integer");
      } else if (*number >= INT_MIN && *number <= INT_MAX) {
        // A number that does not fit an int is left out of the entry but still returned, so the
        // numbering rule reports it.
        out.number = static_cast<int>(*number);
      }
    }

    if (const Json* v = field("prompt")) {
      // A prompt of the wrong length is copied all the same; the error recorded for it keeps the
      // whole bank from being handed over.
      if (auto text = textField(*v, "\"prompt\"", kPromptMin, kPromptMax)) out.prompt = *text;
    }
    checkAnswers(out);
    checkPositions(out);
    if (const Json* v = field("hintText")) {
      if (auto text = textField(*v, "\"hintText\"", kHintMin, kHintMax)) {
        // The size is tested first, since on a shorter text the subtraction would wrap round and
        // compare() would throw. For "Go..." the comparison starts at byte 2.
        if (text->size() < kHintEnding.size() ||
            text->compare(text->size() - kHintEnding.size(), kHintEnding.size(), kHintEnding) !=
                0) {
          fail("\"hintText\"", "must end with \"...\"");
        }
        out.hintText = *text;
      }
    }
    // The photo is judged by the entry's place in the file, not by its "number", so a misnumbered
    // entry gets no second error here.
    expectInteger("photo", photoFor(position_), out.photo,
                  " (photos cycle 1 to 4 with the entry number)");
    expectInRange("promptFontSize", kFontSizeMin, kFontSizeMax, out.promptFontSize);
    checkAnswerFontSizes(out);
    expectInRange("hintOffset", kHintOffsetMin, kHintOffsetMax, out.hintOffset);
    return number;
  }

  // The correct answer's position when it is valid.
  std::optional<int> correctAnswer() const { return correct_; }

 private:
  void fail(const std::string& field, const std::string& rule) { errors_.add(where_, field, rule); }

  // Reports a missing field itself, so callers just return on null. The pointer leads into the
  // JSON object, not to a copy.
  const Json* field(const char* name) {
    const auto it = object_.find(name);
    if (it == object_.end()) {
      fail(fieldName(name), "is missing");
      return nullptr;
    }
    return &*it;
  }

  // A string of [min, max] code points on one line; returns it when it is a string at all, so
  // that the caller can check further rules.
  std::optional<std::string> textField(const Json& value, const std::string& label, std::size_t min,
                                       std::size_t max) {
    if (!value.is_string()) {
      fail(label, "must be a string");
      return std::nullopt;
    }
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t length = codePoints(text);
    // A text can break both this rule and the next one, and then both are reported.
    if (length < min || length > max) {
      fail(label, "must be " + std::to_string(min) + " to " + std::to_string(max) +
                      " characters long (found " + std::to_string(length) + ")");
    }
    if (!isPlainLine(text)) {
      fail(label, "must be a single line of plain text (no line breaks or control characters)");
    }
    return text;
  }

  void checkAnswers(QuestionEntry& out) {
    const Json* v = field("answers");
    if (!v) return;
    if (!v->is_array()) {
      fail("\"answers\"", "must be an array of 4 strings");
      return;
    }
    // No return here: the answers that are present are still checked one by one, so their errors
    // show in the same run.
    if (v->size() != 4) {
      fail("\"answers\"", "must hold exactly 4 answers (found " + std::to_string(v->size()) + ")");
    }
    std::vector<std::optional<std::string>> texts;
    for (std::size_t i = 0; i < v->size(); ++i) {
      const std::string label = "\"answers\", answer " + std::to_string(i + 1);
      // A value that is not a string is kept as an empty optional, so index i stays the answer's
      // place in the file.
      texts.push_back(textField((*v)[i], label, kAnswerMin, kAnswerMax));
      // The bound matters when the file holds too many answers: a fifth is checked but has no slot
      // to go to.
      if (texts.back() && i < out.answers.size()) out.answers[i] = *texts.back();
    }
    // Each pair is compared once and byte for byte, so answers differing only in case count as
    // different. Three equal answers give three errors: 1 and 2, 1 and 3, 2 and 3.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        if (texts[i] && texts[j] && *texts[i] == *texts[j]) {
          fail("\"answers\"", "must all differ (answers " + std::to_string(i + 1) + " and " +
                                  std::to_string(j + 1) + " are both \"" + *texts[i] + "\")");
        }
      }
    }
  }

  // An answer position 1..4.
  std::optional<int> position(const char* name) {
    const Json* v = field(name);
    if (!v) return std::nullopt;
    const auto value = integerOf(*v);
    if (!value) {
      fail(fieldName(name), "must be an integer");
      return std::nullopt;
    }
    // The range is tested on the wide value, before the narrowing to int below.
    if (*value < 1 || *value > 4) {
      fail(fieldName(name), "must be 1 to 4 (found " + std::to_string(*value) + ")");
      return std::nullopt;
    }
    return static_cast<int>(*value);
  }

  void checkPositions(QuestionEntry& out) {
    correct_ = position("correctAnswer");
    const auto removable = position("removableAnswer");
    // Each position is stored on its own, so a bad "removableAnswer" does not lose the correct
    // one, which the count over the whole bank still needs.
    if (correct_) out.correctAnswer = *correct_;
    if (removable) out.removableAnswer = *removable;
    if (correct_ && removable && *correct_ == *removable) {
      fail("\"removableAnswer\"",
           "must differ from \"correctAnswer\" (both are " + std::to_string(*removable) + ")");
    }
  }

  void expectInteger(const char* name, int expected, int& out, const std::string& why) {
    const Json* v = field(name);
    if (!v) return;
    const auto value = integerOf(*v);
    if (!value) {
      fail(fieldName(name), "must be an integer");
    } else if (*value != expected) {
      fail(fieldName(name), "must be " + std::to_string(expected) + " for this entry" + why +
                                " (found " + std::to_string(*value) + ")");
    } else {
      out = expected;
    }
  }

  // On any error `out` keeps the value it had.
  void expectInRange(const char* name, int min, int max, int& out) {
    const Json* v = field(name);
    if (!v) return;
    const auto value = integerOf(*v);
    if (!value) {
      fail(fieldName(name), "must be an integer");
    } else if (*value < min || *value > max) {
      fail(fieldName(name), "must be " + std::to_string(min) + " to " + std::to_string(max) +
                                " (found " + std::to_string(*value) + ")");
    } else {
      out = static_cast<int>(*value);
    }
  }

  void checkAnswerFontSizes(QuestionEntry& out) {
    const Json* v = field("answerFontSizes");
    if (!v) return;
    std::array<int, 4> found{};
    bool wellFormed = v->is_array() && v->size() == found.size();
    for (std::size_t i = 0; wellFormed && i < found.size(); ++i) {
      const auto value = integerOf((*v)[i]);
      // Stops at the first bad element. A size of 3000000000 does not fit an int, so it is
      // reported as a malformed array, not as a size out of range.
      wellFormed = value && *value >= INT_MIN && *value <= INT_MAX;
      if (wellFormed) found[i] = static_cast<int>(*value);
    }
    if (!wellFormed) {
      fail("\"answerFontSizes\"", "must be an array of 4 integers");
      return;
    }
    // Each size out of range gets its own error, but the sizes are copied together or not at all:
    // 30, 10, 30, 120 reports answers 2 and 4 and copies nothing.
    bool inRange = true;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (found[i] < kFontSizeMin || found[i] > kFontSizeMax) {
        inRange = false;
        fail("\"answerFontSizes\", answer " + std::to_string(i + 1),
             "must be " + std::to_string(kFontSizeMin) + " to " + std::to_string(kFontSizeMax) +
                 " (found " + std::to_string(found[i]) + ")");
      }
    }
    if (inRange) out.answerFontSizes = found;
  }

  int position_;
  std::string where_;
  const Json& object_;
  BankErrors& errors_;
  std::optional<int> correct_;
};

}  // namespace

std::string fieldName(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

std::string entryName(std::size_t position) {
  return "entry " + std::to_string(position);
}

struct BankBuilder {
  static void check(const Json& root, BankLoad& load, BankErrors& errors) {
    if (!root.is_object()) {
      errors.add(kBank, "must be a JSON object holding a \"questions\" array");
      return;
    }
    for (const auto& item : root.items()) {
      if (item.key() != "questions")
        errors.add(kBank, fieldName(item.key()), "is not a known field");
    }
    const auto questions = root.find("questions");
    if (questions == root.end()) {
      errors.add(kBank, "\"questions\"", "is missing");
      return;
    }
    if (!questions->is_array()) {
      errors.add(kBank, "\"questions\"", "must be an array of entries");
      return;
    }

    const std::size_t count = questions->size();
    // A wrong count does not end the check; the entries that are there are still examined.
    if (count != kQuestionCount) {
      errors.add(kBank, "\"questions\"",
                 "must hold exactly " + std::to_string(kQuestionCount) + " entries (found " +
                     std::to_string(count) + ")");
    }

    QuestionBank bank;
    std::array<int, 4> correctCounts{};
    bool allCorrectKnown = true;
    std::size_t firstMisnumbered = 0;  // position, 0 when none
    long long firstWrongNumber = 0;
    std::size_t misnumbered = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t position = i + 1;
      const Json& item = (*questions)[i];
      if (!item.is_object()) {
        errors.add(entryName(position), "must be a JSON object");
        allCorrectKnown = false;
        continue;
      }
      QuestionEntry scratch;
      // Entries beyond the bank's size are checked into a throwaway, so their errors are reported
      // without writing past the end.
      QuestionEntry& out = i < bank.entries_.size() ? bank.entries_[i] : scratch;
      EntryChecker checker(position, item, errors);
      const auto number = checker.check(out);
      if (number && *number != static_cast<long long>(position)) {
        // Only the first misplaced entry is kept for the message; the others are counted. Numbers
        // 1, 2, 4, 3 read as position 3 holding number 4, and 1 more out of place.
        if (misnumbered++ == 0) {
          firstMisnumbered = position;
          firstWrongNumber = *number;
        }
      }
      if (const auto correct = checker.correctAnswer()) {
        // Positions run from 1 to 4, the counters from 0 to 3.
        ++correctCounts[static_cast<std::size_t>(*correct - 1)];
      } else {
        allCorrectKnown = false;
      }
    }

    if (misnumbered > 0) {
      std::string rule = "entries must be numbered 1, 2, 3 ... in file order (position " +
                         std::to_string(firstMisnumbered) + " holds number " +
                         std::to_string(firstWrongNumber);
      if (misnumbered > 1)
        rule += ", and " + std::to_string(misnumbered - 1) + " more are out of place";
      errors.add(kBank, "\"number\"", rule + ")");
    }

    // The spread of correct positions is only meaningful over a complete set of valid entries.
    if (count == kQuestionCount && allCorrectKnown) {
      for (std::size_t p = 0; p < correctCounts.size(); ++p) {
        // Moving one correct answer from position 1 to 2 in a valid bank breaks two counts, 9 for
        // 10 and 15 for 14, and so gives two errors.
        if (correctCounts[p] != kCorrectPositionCounts[p]) {
          errors.add(kBank, "\"correctAnswer\"",
                     "position " + std::to_string(p + 1) +
                         " must be the correct answer in exactly " +
                         std::to_string(kCorrectPositionCounts[p]) + " entries (found " +
                         std::to_string(correctCounts[p]) + ")");
        }
      }
    }

    // The list comes from the caller, so an error recorded before this check also holds the bank
    // back. load.bank is then left as it was.
    if (errors.count() == 0) load.bank = std::move(bank);
  }
};

void checkBank(const Json& root, BankLoad& load, BankErrors& errors) {
  BankBuilder::check(root, load, errors);
}

}  // namespace zq
