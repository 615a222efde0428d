/*
 * Reads commands line by line, drives a HeadlessSession with them and writes each requested state
 * as one line of JSON. The first word of a line picks the command, and its arguments are checked
 * before the session is called. The first bad line ends the run with status 3, an unwritable
 * report with kReportFailed; the end of the script or a stop signal gives 0. Complaints go to
 * stderr, so the report stream holds nothing but JSON.
 */
#include "app/headless_script.h"

#include "app/stop_signals.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zq {

namespace {

// A whole number of milliseconds, however many digits: past what the clock can hold it
// saturates (and the session clamps the wait).
bool parseMilliseconds(const std::string& s, Ms& out) {
  if (s.empty()) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // The test is made before multiplying, so nothing overflows. If the maximum were 127, "127"
    // would pass (12 is not above (127 - 7) / 10 = 12), while "128" would saturate (12 is above
    // 11). Once saturated the value stays there, but later characters are still checked.
    out = out > (std::numeric_limits<Ms>::max() - digit) / 10 ? std::numeric_limits<Ms>::max()
                                                              : out * 10 + digit;
  }
  return true;
}

bool parseNumber(const std::string& s, double& out) {
  std::istringstream in(s);
  in >> out;
  // Reaching the end means the whole word was a number: "12px" leaves "px" unread and is refused.
  return !in.fail() && in.eof();
}

bool parseAdEvent(const std::vector<std::string>& args, AdEvent& event) {
  if (args.size() != 4) return false;
  const char* keys[] = {"request", "end", "error", "clicked"};
  bool* fields[] = {&event.isRequest, &event.isEnd, &event.error, &event.clicked};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string expected = std::string(keys[i]) + "=";
    // The length is checked first, leaving exactly one character after the "=": "end=1" is 4 + 1
    // long, so "end=10" and "end=" both fail. The four flags must come in the order of keys.
    if (args[i].size() != expected.size() + 1 ||
        args[i].compare(0, expected.size(), expected) != 0) {
      return false;
    }
    char v = args[i].back();
    if (v != '0' && v != '1') return false;
    *fields[i] = v == '1';
  }
  return true;
}

enum class LineRead { Line, End, TooLong };

// One line of at most kMaxScriptLine bytes; a longer one is not kept in memory.
LineRead readLine(std::istream& in, std::string& line) {
  line.clear();
  // The character is kept as an int so that a 0xFF byte is not mistaken for the end of the stream.
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') return LineRead::Line;
    // This comes after the newline test, so a line of exactly kMaxScriptLine bytes still passes.
    if (line.size() == kMaxScriptLine) return LineRead::TooLong;
    line.push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts as a line.
  return line.empty() ? LineRead::End : LineRead::Line;
}

}  // namespace

int runScript(HeadlessSession& session, std::istream& script, std::ostream& report) {
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    std::cerr << "zorna-quiz: script line " << lineNo << ": " << why << " (\"" << line << "\")\n";
    return 3;
  };
  // A report that cannot be written ends the run: a script's results must not go missing.
  auto reportFailed = [] {
    std::cerr << "zorna-quiz: could not write the report (" << std::strerror(errno) << ")\n";
    return kReportFailed;
  };
  auto stopped = [] {
    if (stopSignal() == 0) return false;
    std::cerr << "zorna-quiz: stopped by " << stopSignalName() << "\n";
    return true;
  };
  while (!stopped()) {
    const LineRead read = readLine(script, line);
    if (read == LineRead::End) break;
    ++lineNo;
    if (read == LineRead::TooLong) {
      std::cerr << "zorna-quiz: script line " << lineNo << ": longer than " << kMaxScriptLine
                << " bytes\n";
      return 3;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string command;
    // Blank and comment lines are skipped only after being counted, so reported numbers match the
    // script's own lines.
    if (!(words >> command) || command[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);

    if (command == "down" || command == "up" || command == "tap") {
      if (args.size() != 1) return fail(command + " takes one object name");
      bool ok = command == "down" ? session.down(args[0])
                : command == "up" ? session.up(args[0])
                                  : session.tap(args[0]);
      if (!ok) return fail(session.error());
    } else if (command == "touch") {
      double x = 0, y = 0;
      if (args.size() != 2 || !parseNumber(args[0], x) || !parseNumber(args[1], y)) {
        return fail("touch takes two numbers, X and Y");
      }
      session.touch(x, y);
    } else if (command == "wait") {
      Ms ms = 0;
      if (args.size() != 1 || !parseMilliseconds(args[0], ms)) {
        return fail("wait takes a whole number of milliseconds");
      }
      session.wait(ms);
    } else if (command == "ad-event") {
      AdEvent event;
      if (!parseAdEvent(args, event))
        return fail("ad-event takes request=0|1 end=0|1 error=0|1 clicked=0|1");
      session.adEvent(event);
    } else if (command == "dump" || command == "accessibility") {
      if (!args.empty()) return fail(command + " takes no arguments");
      const auto state = command == "dump" ? session.dump() : session.accessibility();
      // Texts from outside (flags, files) may not be valid UTF-8: never let that stop a run.
      report << state.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
             << '\n';
      // Flushing pushes the line out now, so a failed write shows in the stream's state before the
      // next command runs.
      report.flush();
      if (!report) return reportFailed();
    } else if (command == "screenshot") {
      if (args.size() != 1) return fail("screenshot takes one path");
      if (!session.screenshot(args[0])) return fail("could not write the screenshot");
    } else {
      return fail("unknown command \"" + command + "\"");
    }
  }
  // A stop that interrupted the wait for the next line ends the run like the end of the script.
  stopped();
  return 0;
}

}  // namespace zq
