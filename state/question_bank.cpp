/*
 * Turns question bank text into a checked BankLoad and looks up entries and photos. loadBankFile
 * reads the file and hands its text to parseBank, which runs readBank and turns exceptions into an
 * error line. readBank parses once, with DuplicateKeyFinder watching through the parser callback,
 * and then has checkBank apply the rules. Both share one error list, so a repeated key alone is
 * enough to leave the bank unset.
 */
#include "state/question_bank.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/small_file.h"
#include "state/bank_rules.h"

namespace zq {

namespace {

using Json = nlohmann::json;

// Reports keys that occur twice in one object while the text is parsed; the parser itself
// keeps only the last value, which would silently drop an editor's text.
class DuplicateKeyFinder {
 public:
  explicit DuplicateKeyFinder(BankErrors& errors) : errors_(errors) {}

  // Follows the parser with a stack that holds one frame for each open object or array. It returns
  // true for each event, which tells the parser to keep the value, so watching does not change the
  // parsed result.
  bool onEvent(Json::parse_event_t event, const Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // Counted before the new frame is pushed, while the enclosing array is still on top; the
        // other way round, the new container would be asked to count itself.
        countArrayElement();
        frames_.push_back(Frame{false, 0, {}, {}});
        break;
      case Json::parse_event_t::array_start:
        countArrayElement();
        frames_.push_back(Frame{true, 0, {}, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        // The value of the parent's current key ends here, so the key is cleared and what follows
        // is not taken to lie under it.
        if (!frames_.empty() && !frames_.back().isArray) frames_.back().currentKey.clear();
        break;
      case Json::parse_event_t::key:
        if (!frames_.empty() && parsed.is_string()) onKey(parsed.get_ref<const std::string&>());
        break;
      case Json::parse_event_t::value:
        countArrayElement();
        break;
    }
    return true;
  }

 private:
  // An object's frame uses currentKey and keys, an array's frame uses elements; isArray tells
  // which.
  struct Frame {
    bool isArray;
    std::size_t elements;  // arrays: elements begun so far
    std::string currentKey;
    std::set<std::string> keys;
  };

  void countArrayElement() {
    if (!frames_.empty() && frames_.back().isArray) ++frames_.back().elements;
  }

  void onKey(const std::string& key) {
    Frame& frame = frames_.back();
    frame.currentKey = key;
    if (frame.keys.insert(key).second) return;
    const std::string rule = "appears more than once in the same object";
    // A repeated key inside an entry names the entry; anywhere else it names the bank.
    bool inEntry =
        frames_.size() == 3 && frames_[1].isArray && frames_[0].currentKey == "questions";
    // Inside an entry the stack is root object, "questions" array, entry object. The array counted
    // the entry when it opened, so a key repeated in the third entry finds elements at 3 and is
    // reported as "entry 3".
    errors_.add(inEntry ? entryName(frames_[1].elements) : kBank, fieldName(key), rule);
  }

  BankErrors& errors_;
  std::vector<Frame> frames_;
};

// Records the parser's own description of a syntax error.
class SyntaxErrorCatcher : public nlohmann::json_sax<Json> {
 public:
  std::string message;

  // Each value handler returns true to let the parse go on; nothing is kept, since only the error
  // text is wanted.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    message = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    const auto tagEnd = message.find("] ");
    if (!message.empty() && message.front() == '[' && tagEnd != std::string::npos) {
      message.erase(0, tagEnd + 2);
    }
    return false;
  }
};

// Parses the text a second time, because the parse in readBank runs without exceptions and gives
// only a discarded value with no reason.
std::string describeSyntaxError(std::string_view text) {
  SyntaxErrorCatcher catcher;
  Json::sax_parse(text.data(), text.data() + text.size(), &catcher);
  return catcher.message.empty() ? std::string("syntax error") : catcher.message;
}

// Parses the text, reporting repeated keys and syntax errors, then checks the bank's rules.
BankLoad readBank(std::string_view text) {
  BankLoad load;
  BankErrors errors(load.errors);

  DuplicateKeyFinder duplicates(errors);
  const Json::parser_callback_t callback = [&duplicates](int, Json::parse_event_t event,
                                                         Json& parsed) {
    return duplicates.onEvent(event, parsed);
  };
  // The last argument turns parse exceptions off, so broken text comes back as a discarded value.
  const Json root = Json::parse(text.data(), text.data() + text.size(), callback, false);
  if (root.is_discarded()) {
    load.errors.clear();  // findings made before the syntax error are moot
    errors.add(kBank, "is not valid JSON: " + describeSyntaxError(text));
    return load;
  }
  checkBank(root, load, errors);
  return load;
}

}  // namespace

std::string QuestionEntry::photoFile() const {
  return "trevik" + std::to_string(photo) + ".jpg";
}

int photoFor(int number) {
  // Counting from zero before the remainder keeps the result within 1 to 4 for numbers from 1 up:
  // 4 gives 4, 5 gives 1 again and 50 gives 2.
  return (number - 1) % 4 + 1;
}

std::string photoFileFor(int number) {
  return "trevik" + std::to_string(photoFor(number)) + ".jpg";
}

const QuestionEntry* QuestionBank::find(int number) const {
  // Entries are numbered from 1 but stored from 0, so entry 50 is at index 49.
  if (number < 1 || number > kQuestionCount) return nullptr;
  return &entries_[static_cast<std::size_t>(number - 1)];
}

const QuestionEntry& QuestionBank::entry(int number) const {
  const QuestionEntry* found = find(number);
  if (!found) {
    std::fprintf(stderr, "question bank: no entry %d (entries are 1 to %d)\n", number,
                 kQuestionCount);
    std::abort();
  }
  return *found;
}

BankLoad parseBank(std::string_view json) {
  try {
    return readBank(json);
  } catch (const std::exception& e) {
    // Starts from a fresh load, so the result holds this one line and no bank.
    BankLoad load;
    load.errors.push_back(kBank + ": could not be checked (" + e.what() + ")");
    return load;
  } catch (...) {
    BankLoad load;
    load.errors.push_back(kBank + ": could not be checked");
    return load;
  }
}

BankLoad loadBankFile(const std::string& path) {
  BankLoad load;
  try {
    const std::string where = "bank file \"" + path + "\"";
    // Only a regular file of reasonable size: a FIFO or device put in its place never blocks
    // the launch, and a huge file is never read.
    std::string why;
    auto text = readSmallFile(path, {kMaxBankFileBytes}, why);
    if (!text) {
      load.errors.push_back(where + (isNotFound(why) ? ": cannot be opened (no such file)"
                                                     : ": cannot be read (" + why + ")"));
      return load;
    }
    return parseBank(*text);
  } catch (...) {
    // Puts the result back to one error and no bank, whatever point the work had reached.
    load.bank.reset();
    load.errors.assign(1, "bank file \"" + path + "\": cannot be read");
    return load;
  }
}

}  // namespace zq
