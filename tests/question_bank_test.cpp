/*
 * Checks how the question bank is read, from the JSON that ships with the program and from altered
 * copies of it. The shipped document is parsed once and shared; a test that needs a variant copies
 * it, edits the copy, dumps it to text and hands that to parseBank. A load gives either a bank or
 * a list of errors, and the tests look at both: accepted values must come back unchanged, refused
 * ones must yield the expected messages and no bank. The last group gives loadBankFile paths that
 * cannot serve as a question file.
 */
#include "state/question_bank.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zq {
namespace {

using Json = nlohmann::json;

const std::string kShippedPath = ZQ_SOURCE_DIR "/state/questions.json";
const std::string kFixtureDir = ZQ_SOURCE_DIR "/tests/data/bank/";

// A file that cannot be opened gives an empty string rather than an error, so callers notice it
// only when the text fails to parse.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped bank as a JSON document, for building broken variants of it.
const Json& shippedJson() {
  // The third argument turns exceptions off: bad or missing text gives a discarded value, which
  // tests check with is_discarded() before using the document. Parsing happens on the first call,
  // and later calls share the same constant document.
  static const Json doc = Json::parse(readText(kShippedPath), nullptr, false);
  return doc;
}

Json& entryOf(Json& doc, int number) {
  // Entries are numbered from 1 but stored from 0, so entry 7 is element 6. The lookup goes by
  // position and ignores the "number" field. The result refers into doc, so changes made through
  // it edit that document.
  return doc["questions"][number - 1];
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "\n  " + line;
  return out;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// --- The shipped bank -----------------------------------------------------------------------

TEST(ShippedBank, LoadsWithoutErrors) {
  const BankLoad load = loadBankFile(kShippedPath);
  EXPECT_TRUE(load.errors.empty()) << joined(load.errors);
  ASSERT_TRUE(load.bank.has_value());
}

// Every field of every entry reaches the loaded bank unchanged and under the right name.
TEST(ShippedBank, KeepsEveryFieldOfEveryEntry) {
  const BankLoad load = loadBankFile(kShippedPath);
  ASSERT_TRUE(load.bank.has_value()) << joined(load.errors);
  ASSERT_FALSE(shippedJson().is_discarded());
  const Json& questions = shippedJson()["questions"];
  for (int n = 1; n <= kQuestionCount; ++n) {
    SCOPED_TRACE("entry " + std::to_string(n));
    const Json& raw = questions[static_cast<std::size_t>(n - 1)];
    const QuestionEntry& e = load.bank->entry(n);
    EXPECT_EQ(e.number, n);
    EXPECT_EQ(e.prompt, raw["prompt"].get<std::string>());
    // The outer parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(e.answers, (raw["answers"].get<std::array<std::string, 4>>()));
    EXPECT_EQ(e.correctAnswer, raw["correctAnswer"].get<int>());
    EXPECT_EQ(e.removableAnswer, raw["removableAnswer"].get<int>());
    EXPECT_EQ(e.hintText, raw["hintText"].get<std::string>());
    EXPECT_EQ(e.photo, raw["photo"].get<int>());
    EXPECT_EQ(e.promptFontSize, raw["promptFontSize"].get<int>());
    EXPECT_EQ(e.answerFontSizes, (raw["answerFontSizes"].get<std::array<int, 4>>()));
    EXPECT_EQ(e.hintOffset, raw["hintOffset"].get<int>());
    EXPECT_EQ(load.bank->find(n), &e);
  }
  // The numbers just outside both ends give a null pointer from find(), whereas entry() ends the
  // process for them, as the death test below checks.
  EXPECT_EQ(load.bank->find(0), nullptr);
  EXPECT_EQ(load.bank->find(kQuestionCount + 1), nullptr);
}

TEST(ShippedBank, HoldsPlayableQuestions) {
  const BankLoad load = loadBankFile(kShippedPath);
  ASSERT_TRUE(load.bank.has_value()) << joined(load.errors);
  std::array<int, 5> correctAt{};
  for (const QuestionEntry& e : load.bank->entries()) {
    SCOPED_TRACE("entry " + std::to_string(e.number));
    // Both bounds are hard stops, since the value is used as an index into correctAt and answers
    // right after.
    ASSERT_GE(e.correctAnswer, 1);
    ASSERT_LE(e.correctAnswer, 4);
    ++correctAt[static_cast<std::size_t>(e.correctAnswer)];
    // Remove must never take away the right answer.
    EXPECT_NE(e.removableAnswer, e.correctAnswer);
    const std::string& right = e.answers[static_cast<std::size_t>(e.correctAnswer - 1)];
    EXPECT_EQ(e.hintText.find(right), std::string::npos) << "the hint gives the answer away";
    EXPECT_EQ(e.prompt.find(right), std::string::npos) << "the prompt gives the answer away";
    // Labels are drawn on one line: an answer on a 600-unit button, the hint at size 40 across
    // 800 units, with glyphs taken as half the font size wide on average.
    for (std::size_t i = 0; i < e.answers.size(); ++i) {
      // Length times size over 2 must not exceed 600, written without the division. At size 55, 21
      // characters give 1155 and fit, while 22 give 1210 and do not. size() counts bytes, so
      // accented letters make the estimate stricter.
      EXPECT_LE(e.answers[i].size() * e.answerFontSizes[i], 2u * 600u)
          << "answer " << i + 1 << " is too wide for its button: " << e.answers[i];
    }
    // At size 40 this allows 1600 / 40 = 40 bytes, which is tighter than the 42 characters the
    // parser accepts.
    EXPECT_LE(e.hintText.size() * 40u, 2u * 800u) << "hint too wide: " << e.hintText;
  }
  // The four counts add up to 50, so moving one entry's right answer to another position upsets
  // two of them.
  EXPECT_EQ(correctAt[1], 10);
  EXPECT_EQ(correctAt[2], 14);
  EXPECT_EQ(correctAt[3], 12);
  EXPECT_EQ(correctAt[4], 14);
}

// EXPECT_DEATH runs the call in a child process and matches the pattern against its stderr. A
// suite name ending in DeathTest makes GoogleTest run it ahead of the ordinary suites.
TEST(ShippedBankDeathTest, EntryOutsideTheBankStops) {
  const BankLoad load = loadBankFile(kShippedPath);
  ASSERT_TRUE(load.bank.has_value()) << joined(load.errors);
  EXPECT_DEATH(load.bank->entry(0), "no entry 0");
  EXPECT_DEATH(load.bank->entry(51), "no entry 51");
}

// --- Variants of the shipped bank -----------------------------------------------------------

using Edit = std::function<void(Json&)>;

// Edits that keep every rule, at the limits of the text lengths (counted in characters, not
// bytes: "é" is two bytes in UTF-8).
TEST(BankVariants, TextsAtTheirLimitsAreAccepted) {
  using Read = std::function<std::string(const QuestionEntry&)>;
  const Read prompt = [](const QuestionEntry& e) { return e.prompt; };
  const Read hint = [](const QuestionEntry& e) { return e.hintText; };
  const Read answer3 = [](const QuestionEntry& e) { return e.answers[2]; };
  struct Case {
    const char* name;
    int number;
    const char* pointer;  // the edited text, below the entry
    std::string text;
    Read read;
  };
  // Both limits for each kind of text: 19 and 99 for prompts, 1 and 40 for answers, 4 and 42 for
  // hints. The longest hint is 19 * 2 + 1 + 3 = 42 characters, and 99 two-byte characters take 198
  // bytes, so a limit counted in bytes would refuse them.
  const Case cases[] = {
      {"prompt of 19 characters", 2, "/prompt", "When was Zorna born", prompt},
      {"prompt of 99 two-byte characters", 2, "/prompt", repeated("\xC3\xA9", 99), prompt},
      {"answer of 1 character", 21, "/answers/2", "8", answer3},
      {"answer of 40 two-byte characters", 1, "/answers/2", repeated("\xC3\xA9", 40), answer3},
      {"hint of 4 characters", 7, "/hintText", "T...", hint},
      {"hint of 42 characters", 7, "/hintText", repeated("ab", 19) + "x...", hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one edit from leaking into the next.
    Json doc = shippedJson();
    entryOf(doc, c.number)[Json::json_pointer(c.pointer)] = c.text;
    const BankLoad load = parseBank(doc.dump());
    ASSERT_TRUE(load.bank.has_value()) << joined(load.errors);
    EXPECT_EQ(c.read(load.bank->entry(c.number)), c.text);
  }
}

// The font sizes and the hint offset are the editor's to fit the texts: any value within the
// bounds is taken as it is, for any entry.
TEST(BankVariants, LayoutValuesWithinTheirBoundsAreTheEditors) {
  using Read = std::function<int(const QuestionEntry&)>;
  struct Case {
    int number;
    const char* pointer;  // the edited value, below the entry
    int value;
    Read read;
  };
  const Read prompt = [](const QuestionEntry& e) { return e.promptFontSize; };
  const Read answer4 = [](const QuestionEntry& e) { return e.answerFontSizes[3]; };
  const Read hint = [](const QuestionEntry& e) { return e.hintOffset; };
  // Takes both ends of each range, 20 to 100 for sizes and 0 to 140 for the offset. The values one
  // step further, 19, 101, -1 and 141, appear among the broken cases below.
  const Case cases[] = {
      {3, "/promptFontSize", 20, prompt},
      {41, "/promptFontSize", 100, prompt},
      {13, "/answerFontSizes/3", 20, answer4},
      {5, "/answerFontSizes/3", 100, answer4},
      {24, "/hintOffset", 0, hint},
      {1, "/hintOffset", 140, hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("entry " + std::to_string(c.number) + c.pointer + " = " + std::to_string(c.value));
    Json doc = shippedJson();
    entryOf(doc, c.number)[Json::json_pointer(c.pointer)] = c.value;
    const BankLoad load = parseBank(doc.dump());
    ASSERT_TRUE(load.bank.has_value()) << joined(load.errors);
    EXPECT_EQ(c.read(load.bank->entry(c.number)), c.value);
  }
}

// One way to damage the bank and the errors it must cause. The edit may change its copy of the
// document anywhere, from a single field to the top-level value.
struct Broken {
  const char* name;
  Edit edit;
  std::vector<std::string> expected;  // each is part of exactly one reported error
};

// Checks that `errors` holds one error per expected fragment and nothing else.
void expectErrors(const BankLoad& load, const std::vector<std::string>& expected) {
  EXPECT_FALSE(load.bank.has_value());
  // The size check catches surplus errors and the loop catches missing or repeated ones. For that
  // to hold, fragments in one list must be specific enough not to match the same error.
  EXPECT_EQ(load.errors.size(), expected.size()) << joined(load.errors);
  for (const std::string& fragment : expected) {
    int matches = 0;
    for (const std::string& error : load.errors) {
      if (error.find(fragment) != std::string::npos) ++matches;
    }
    EXPECT_EQ(matches, 1) << "expected one error containing: " << fragment
                          << "\nreported:" << joined(load.errors);
  }
}

// An edit may trip only the rules listed with it, so extra errors fail the case as well. Setting
// the right answer of entry 15 to 5 also changes how the right positions are spread, yet one error
// is expected: the bank-wide spread must not be reported on top of a faulty entry.
TEST(BankVariants, EachBrokenRuleIsReportedWithEntryFieldAndRule) {
  const Broken cases[] = {
      // Texts.
      {"short prompt",
       [](Json& d) { entryOf(d, 2)["prompt"] = "Who is Zorna?"; },
       {"entry 2, \"prompt\": must be 19 to 99 characters long (found 13)"}},
      {"long prompt, counted in characters",
       [](Json& d) { entryOf(d, 2)["prompt"] = repeated("\xC3\xA9", 100); },
       {"entry 2, \"prompt\": must be 19 to 99 characters long (found 100)"}},
      {"prompt over two lines",
       [](Json& d) { entryOf(d, 11)["prompt"] = "In which year did the family\nmove?"; },
       {"entry 11, \"prompt\": must be a single line"}},
      {"answers not a list",
       [](Json& d) { entryOf(d, 4)["answers"] = "Cello"; },
       {"entry 4, \"answers\": must be an array of 4 strings"}},
      {"three answers",
       [](Json& d) { entryOf(d, 4)["answers"].erase(3); },
       {"entry 4, \"answers\": must hold exactly 4 answers (found 3)"}},
      {"empty answer",
       [](Json& d) { entryOf(d, 9)["answers"][2] = ""; },
       {"entry 9, \"answers\", answer 3: must be 1 to 40 characters long (found 0)"}},
      {"long answer",
       [](Json& d) { entryOf(d, 9)["answers"][0] = repeated("x", 41); },
       {"entry 9, \"answers\", answer 1: must be 1 to 40 characters long (found 41)"}},
      {"answer not a string",
       [](Json& d) { entryOf(d, 20)["answers"][1] = 2010; },
       {"entry 20, \"answers\", answer 2: must be a string"}},
      {"same answer twice",
       [](Json& d) { entryOf(d, 9)["answers"][3] = entryOf(d, 9)["answers"][0]; },
       {"entry 9, \"answers\": must all differ (answers 1 and 4 are both"}},
      {"hint without the dots",
       [](Json& d) { entryOf(d, 7)["hintText"] = "Not Tobias"; },
       {"entry 7, \"hintText\": must end with \"...\""}},
      {"hint too short",
       [](Json& d) { entryOf(d, 7)["hintText"] = "..."; },
       {"entry 7, \"hintText\": must be 4 to 42 characters long (found 3)"}},
      {"hint too long",
       [](Json& d) { entryOf(d, 7)["hintText"] = repeated("ab", 20) + "..."; },
       {"entry 7, \"hintText\": must be 4 to 42 characters long (found 43)"}},
      // Answer positions.
      {"correct answer past the last",
       [](Json& d) { entryOf(d, 15)["correctAnswer"] = 5; },
       {"entry 15, \"correctAnswer\": must be 1 to 4 (found 5)"}},
      {"removable answer before the first",
       [](Json& d) { entryOf(d, 15)["removableAnswer"] = 0; },
       {"entry 15, \"removableAnswer\": must be 1 to 4 (found 0)"}},
      {"removable answer is the correct one",
       [](Json& d) { entryOf(d, 21)["removableAnswer"] = entryOf(d, 21)["correctAnswer"]; },
       {"entry 21, \"removableAnswer\": must differ from \"correctAnswer\""}},
      // Presentation.
      {"photo out of cycle",
       [](Json& d) { entryOf(d, 6)["photo"] = 1; },
       {"entry 6, \"photo\": must be 2 for this entry"}},
      {"prompt too small to read",
       [](Json& d) { entryOf(d, 3)["promptFontSize"] = 19; },
       {"entry 3, \"promptFontSize\": must be 20 to 100 (found 19)"}},
      {"prompt too large for its lines",
       [](Json& d) { entryOf(d, 41)["promptFontSize"] = 101; },
       {"entry 41, \"promptFontSize\": must be 20 to 100 (found 101)"}},
      {"two answer sizes out of bounds",
       [](Json& d) {
         entryOf(d, 13)["answerFontSizes"] = {19, 55, 55, 101};
       },
       {"entry 13, \"answerFontSizes\", answer 1: must be 20 to 100 (found 19)",
        "entry 13, \"answerFontSizes\", answer 4: must be 20 to 100 (found 101)"}},
      {"three answer sizes",
       [](Json& d) { entryOf(d, 2)["answerFontSizes"].erase(0); },
       {"entry 2, \"answerFontSizes\": must be an array of 4 integers"}},
      {"answer size as text",
       [](Json& d) { entryOf(d, 2)["answerFontSizes"][1] = "55"; },
       {"entry 2, \"answerFontSizes\": must be an array of 4 integers"}},
      {"hint above a quarter of the height",
       [](Json& d) { entryOf(d, 24)["hintOffset"] = -1; },
       {"entry 24, \"hintOffset\": must be 0 to 140 (found -1)"}},
      {"hint down among the answers",
       [](Json& d) { entryOf(d, 24)["hintOffset"] = 141; },
       {"entry 24, \"hintOffset\": must be 0 to 140 (found 141)"}},
      // Shape of an entry.
      {"missing field",
       [](Json& d) { entryOf(d, 33).erase("hintText"); },
       {"entry 33, \"hintText\": is missing"}},
      {"unknown field",
       [](Json& d) { entryOf(d, 33)["hint"] = "Salk..."; },
       {"entry 33, \"hint\": is not a known field"}},
      {"entry not an object",
       [](Json& d) { entryOf(d, 20) = "Paper Lanterns"; },
       {"entry 20: must be a JSON object"}},
      {"every field of the wrong type",
       [](Json& d) {
         // The name and value pairs become a JSON object that replaces the whole entry. Some
         // values are near misses: "10" is text, and 2.0 keeps its fraction in the dump and is
         // read back as floating point. Ten fields give ten errors, with no range or numbering
         // errors on top.
         entryOf(d, 10) = {{"number", "10"},
                           {"prompt", 7},
                           {"answers", 4},
                           {"correctAnswer", "1"},
                           {"removableAnswer", nullptr},
                           {"hintText", Json::array()},
                           {"photo", 2.0},
                           {"promptFontSize", true},
                           {"answerFontSizes", 55},
                           {"hintOffset", 60.5}};
       },
       {"entry 10, \"number\": must be an integer", "entry 10, \"prompt\": must be a string",
        "entry 10, \"answers\": must be an array of 4 strings",
        "entry 10, \"correctAnswer\": must be an integer",
        "entry 10, \"removableAnswer\": must be an integer",
        "entry 10, \"hintText\": must be a string", "entry 10, \"photo\": must be an integer",
        "entry 10, \"promptFontSize\": must be an integer",
        "entry 10, \"answerFontSizes\": must be an array of 4 integers",
        "entry 10, \"hintOffset\": must be an integer"}},
      // The bank as a whole.
      {"unknown top-level field",
       [](Json& d) { d["version"] = 2; },
       {"bank, \"version\": is not a known field"}},
      {"questions missing",
       [](Json& d) { d.erase("questions"); },
       {"bank, \"questions\": is missing"}},
      {"questions not a list",
       [](Json& d) { d["questions"] = Json::object(); },
       {"bank, \"questions\": must be an array of entries"}},
      {"not an object at the top",
       [](Json& d) { d = d["questions"]; },
       {"bank: must be a JSON object holding a \"questions\" array"}},
      {"one entry short",
       [](Json& d) { d["questions"].erase(49); },
       {"bank, \"questions\": must hold exactly 50 entries (found 49)"}},
      {"entries misnumbered",
       [](Json& d) {
         // entryOf goes by position, so the second line still reaches the eighth entry although
         // the seventh now carries number 8 too. The swap must give one error, which names the
         // first misplaced entry and counts the other.
         entryOf(d, 7)["number"] = 8;
         entryOf(d, 8)["number"] = 7;
       },
       {"bank, \"number\": entries must be numbered 1, 2, 3 ... in file order (position 7 holds "
        "number 8, and 1 more are out of place)"}},
      {"correct answers unevenly spread",
       [](Json& d) {
         for (Json& e : d["questions"]) {
           // Skips entries whose removable answer is 2, because moving the right answer there
           // would break the rule that the two differ and add an unrelated error.
           if (e["correctAnswer"] == 1 && e["removableAnswer"] != 2) {
             e["correctAnswer"] = 2;
             // One change is enough: position 1 drops from 10 to 9 and position 2 rises from 14 to
             // 15, which gives the two expected errors.
             return;
           }
         }
       },
       {"bank, \"correctAnswer\": position 1 must be the correct answer in exactly 10 entries "
        "(found 9)",
        "bank, \"correctAnswer\": position 2 must be the correct answer in exactly 14 entries "
        "(found 15)"}},
  };
  ASSERT_FALSE(shippedJson().is_discarded());
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    Json doc = shippedJson();
    c.edit(doc);
    expectErrors(parseBank(doc.dump()), c.expected);
  }
}

// Two of the four faults are in entry 7, so the parser has to go on after an error both within an
// entry and across entries. "No dots" has 7 characters and keeps the length rule.
TEST(BankVariants, AllBrokenRulesAreReportedTogether) {
  Json doc = shippedJson();
  entryOf(doc, 7)["hintText"] = "No dots";
  entryOf(doc, 7)["photo"] = 4;
  entryOf(doc, 30)["hintOffset"] = 300;
  entryOf(doc, 45).erase("prompt");
  expectErrors(parseBank(doc.dump()),
               {"entry 7, \"hintText\": must end with", "entry 7, \"photo\": must be 3",
                "entry 30, \"hintOffset\": must be 0 to 140", "entry 45, \"prompt\": is missing"});
}

// Texts that are broken or hostile as documents rather than as entries.
TEST(BankVariants, UnusableTextIsReportedWithoutCrashing) {
  // These variants are made in the text, because a Json object cannot hold the same key twice and
  // dump() throws on ill-formed UTF-8.
  std::string duplicated = shippedJson().dump();
  const std::string firstHint = "\"hintText\":";
  // dump() writes no space after the colon, so the search text matches. The first match lies in
  // entry 1, and the insertion puts a second "hintText" into that same object.
  duplicated.insert(duplicated.find(firstHint), "\"hintText\":\"Twice...\",");
  std::string badUtf8 = shippedJson().dump();
  // The byte 0xFF occurs nowhere in valid UTF-8. The word must be present in the shipped bank,
  // since insert() throws when find() returns npos.
  badUtf8.insert(badUtf8.find("Brenlow"), "\xFF");

  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  // The 100000 nested brackets would exhaust the stack of a reader that recurses per level. They
  // are valid JSON, so the errors concern content: one element instead of 50, and that element is
  // an array.
  const Case cases[] = {
      {"empty text", "", {"bank: is not valid JSON"}},
      {"cut short", "{\"questions\": [", {"bank: is not valid JSON: parse error at line 1"}},
      {"trailing comma", "{\"questions\": [],}", {"bank: is not valid JSON"}},
      {"ill-formed UTF-8", badUtf8, {"bank: is not valid JSON"}},
      {"key given twice",
       duplicated,
       {"entry 1, \"hintText\": appears more than once in the same object"}},
      {"deeply nested",
       "{\"questions\": [" + repeated("[", 100000) + repeated("]", 100000) + "]}",
       {"bank, \"questions\": must hold exactly 50 entries (found 1)",
        "entry 1: must be a JSON object"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectErrors(parseBank(c.text), c.expected);
  }
}

// --- Files ----------------------------------------------------------------------------------

TEST(BankFile, UnreadableFileIsOneErrorNamingThePath) {
  const std::string paths[] = {kFixtureDir + "no-such-bank.json", kFixtureDir};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const BankLoad load = loadBankFile(path);
    EXPECT_FALSE(load.bank.has_value());
    ASSERT_EQ(load.errors.size(), 1u) << joined(load.errors);
    EXPECT_NE(load.errors[0].find("\"" + path + "\""), std::string::npos) << load.errors[0];
  }
}

TEST(BankFile, TruncatedFileReportsWhereItStops) {
  const BankLoad load = loadBankFile(kFixtureDir + "truncated.json");
  EXPECT_FALSE(load.bank.has_value());
  ASSERT_EQ(load.errors.size(), 1u) << joined(load.errors);
  EXPECT_NE(load.errors[0].find("bank: is not valid JSON"), std::string::npos) << load.errors[0];
  EXPECT_NE(load.errors[0].find("line 18"), std::string::npos) << load.errors[0];
}

// What else may stand in the question file's place is refused at once, without blocking on a
// FIFO or reading an endless device or a huge file.
TEST(BankFile, ASpecialOrHugeFileIsRefusedAtOnce) {
  struct Case {
    const char* what;
    // Creates the special file at the path and tells whether that worked, so a failed setup is not
    // mistaken for a refusal.
    std::function<bool(const std::string& path)> plant;
    const char* reason;
  };
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
  // link must be judged by its target, as the expected word is "device".
  const Case cases[] = {
      {"a FIFO", [](auto& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "FIFO"},
      {"a link to an endless device",
       [](auto& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, "device"},
      {"a sparse 4 GiB file",
       [](auto& p) {
         // The temporary stream is closed at the end of the statement, so the brace is written out
         // before the size changes.
         std::ofstream(p) << "{";
         // 4LL << 30 is 4294967296 bytes; a 32-bit int could not hold it. Extending the file
         // leaves a hole, so it takes almost no space on file systems that support sparse files.
         return ::truncate(p.c_str(), 4LL << 30) == 0;
       },
       "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, because mkfifo and symlink fail when the name is already
    // taken.
    test::TempDir dir;
    const std::string path = dir.file("questions.json");
    ASSERT_TRUE(c.plant(path));
    const BankLoad load = loadBankFile(path);
    EXPECT_FALSE(load.bank.has_value());
    ASSERT_EQ(load.errors.size(), 1u) << joined(load.errors);
    EXPECT_NE(load.errors[0].find(c.reason), std::string::npos) << load.errors[0];
  }
}

}  // namespace
}  // namespace zq
