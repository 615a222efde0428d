#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/stop_signals.h"
#include "harness.h"
#include "platform/file_store.h"
#include "platform/sdl/sdl_device.h"

extern char** environ;

namespace zq {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

const std::string kLaunchLines = "nil\nnil\nnil\nstarting_count=5\n5\n5\n5\n";

// The game binary as a child process: its script comes through a pipe the test writes.
struct Child {
  pid_t pid = -1;
  int script = -1;  // write end of the child's stdin
};

Child startGame(const std::vector<std::string>& args, const TempDir& dir,
                const std::vector<std::string>& env = {}, int stdoutFd = -1) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that is gone must not take the test with it
  int in[2];
  // Close-on-exec: another child started later must not hold this one's script open.
  if (::pipe2(in, O_CLOEXEC) != 0) return {};
  std::vector<std::string> argv{ZQ_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    if (var.rfind("SDL_VIDEODRIVER=", 0) == 0 || var.rfind("DISPLAY=", 0) == 0) continue;
    envStrings.push_back(var);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> cenv;
  for (auto& e : envStrings) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const std::string out = dir.file("out"), err = dir.file("err");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    int o = stdoutFd >= 0 ? stdoutFd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::close(in[0]);
    ::close(in[1]);
    ::execve(cargs[0], cargs.data(), cenv.data());
    ::_exit(126);
  }
  ::close(in[0]);
  return {pid, in[1]};
}

void send(const Child& child, const std::string& text) {
  ASSERT_EQ(::write(child.script, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Waits up to 20 s for the condition.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 400; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// The child's exit status, or -1 (after killing it) when it does not end in 20 s. Its script
// stays open while it is awaited unless `closeScript`.
int awaitExit(Child& child, bool closeScript) {
  if (closeScript && child.script >= 0) {
    ::close(child.script);
    child.script = -1;
  }
  int status = 0;
  pid_t done = 0;
  if (!eventually([&] { return (done = ::waitpid(child.pid, &status, WNOHANG)) != 0; })) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &status, 0);
    return -1;
  }
  if (child.script >= 0) ::close(child.script);
  child.script = -1;
  if (done < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The script ends, then the child is awaited.
int finish(Child& child) {
  return awaitExit(child, /*closeScript=*/true);
}

bool hasTemporaries(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    for (const char* box : {"skips", "removes", "hints"}) {
      if (isTemporaryOf(box, entry.path().filename().string())) return true;
    }
  }
  return false;
}

TEST(Process, HeadlessPlayEndsCleanlyOnTerminateInterruptAndHangUp) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    Child game = startGame({"--headless", "--script", "-", "--data-dir", dir.file("data")}, dir);
    // The script stays open: the game waits for its next line when the signal comes.
    send(game, "tap startButton\nwait 200\ntap skip\n");
    ASSERT_TRUE(eventually([&] { return dir.read("data/skips") == "9\n"; }));
    ::kill(game.pid, sig);
    // The signal alone ends the run: the script stays open until the game has gone.
    EXPECT_EQ(awaitExit(game, /*closeScript=*/false), 0) << dir.read("err");
    EXPECT_EQ(dir.read("data/skips"), "9\n");
    EXPECT_EQ(dir.read("data/hints"), "5\n");
    EXPECT_FALSE(hasTemporaries(dir.file("data")));
    EXPECT_NE(dir.read("err").find("stopped by"), std::string::npos) << dir.read("err");
  }
}

TEST(Process, AConsoleReaderThatGoesAwayDoesNotStopTheGame) {
  TempDir dir;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // nobody reads the console
  Child game =
      startGame({"--headless", "--script", "-", "--data-dir", dir.file("data")}, dir, {}, out[1]);
  ::close(out[1]);
  send(game, "tap startButton\nwait 200\ntap skip\n");
  EXPECT_EQ(finish(game), 0) << dir.read("err");
  EXPECT_EQ(dir.read("data/skips"), "9\n");  // it played on after the first lost line
}

// A second headless run on a data directory in use waits, saying so, until the first has
// ended, then plays on the boxes the first one left; the first saves undisturbed.
TEST(Process, ASecondHeadlessRunWaitsForTheFirstToEnd) {
  TempDir dir, second;
  const std::string data = dir.file("data");
  Child first = startGame({"--headless", "--script", "-", "--data-dir", data}, dir);
  send(first, "tap startButton\nwait 200\ntap skip\n");
  ASSERT_TRUE(eventually([&] { return dir.read("data/skips") == "9\n"; }));
  Child next = startGame({"--headless", "--script", "-", "--data-dir", data}, second);
  send(next, "dump\n");
  ::close(next.script);
  next.script = -1;
  ASSERT_TRUE(eventually([&] { return second.read("err").find("waiting") != std::string::npos; }))
      << second.read("err");
  EXPECT_EQ(second.read("out"), "");  // it has not launched
  send(first, "wait 1000\ntap nextButton\nwait 500\ntap skip\n");
  EXPECT_EQ(finish(first), 0) << dir.read("err");
  EXPECT_EQ(dir.read("err"), "");
  EXPECT_EQ(awaitExit(next, true), 0) << second.read("err");
  EXPECT_EQ(second.read("out"), "8\n5\n5\nstarting_count=5\n");
  EXPECT_NE(second.read("err").find("\"skips\":8"), std::string::npos) << second.read("err");
}

// A virtual X server on a display number it picks itself, so parallel runs never collide.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buf[16] = {};
    ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    if (n > 0) number_ = std::string(buf, static_cast<std::size_t>(n));
    while (!number_.empty() && (number_.back() == '\n')) number_.pop_back();
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string display() const { return number_.empty() ? "" : ":" + number_; }

 private:
  pid_t pid_ = -1;
  std::string number_;
};

TEST(Process, TheWindowEndsCleanlyOnTerminateInterruptAndHangUp) {
  ZQ_NEED_TOOL(std::system("command -v Xvfb > /dev/null 2>&1") == 0, "no Xvfb");
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty());
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    // The frame log says when the first frame is on screen; the start screen then idles, and
    // the signal finds the game waiting for events.
    Child game =
        startGame({"--data-dir", dir.file("data"), "--frame-log"}, dir, {"DISPLAY=" + x.display()});
    ASSERT_TRUE(eventually([&] { return dir.read("err").find("frame t=") != std::string::npos; }))
        << dir.read("err");
    ASSERT_EQ(dir.read("out"), kLaunchLines);
    ::kill(game.pid, sig);
    EXPECT_EQ(finish(game), 0) << dir.read("err");
    EXPECT_EQ(dir.read("out"), kLaunchLines);
    EXPECT_EQ(dir.read("data/skips"), "5\n");
    EXPECT_FALSE(hasTemporaries(dir.file("data")));
  }
}

// A window opened on a data directory that another game holds says so and ends, leaving
// that game and its boxes alone.
TEST(Process, ASecondWindowSaysTheGameIsAlreadyRunningAndEnds) {
  if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty());
  TempDir dir, second;
  const std::string data = dir.file("data");
  Child first = startGame({"--headless", "--script", "-", "--data-dir", data}, dir);
  send(first, "tap startButton\nwait 200\ntap skip\n");
  ASSERT_TRUE(eventually([&] { return dir.read("data/skips") == "9\n"; }));
  Child window = startGame({"--data-dir", data}, second, {"DISPLAY=" + x.display()});
  // The notice shows for a few seconds; a key or a click would end it sooner.
  EXPECT_EQ(awaitExit(window, true), 1) << second.read("err");
  EXPECT_NE(second.read("err").find("the game is already running"), std::string::npos)
      << second.read("err");
  EXPECT_EQ(second.read("out"), "");
  send(first, "wait 1000\ntap nextButton\nwait 500\ntap skip\n");
  EXPECT_EQ(finish(first), 0) << dir.read("err");
  EXPECT_EQ(dir.read("err"), "");
  EXPECT_EQ(dir.read("data/skips"), "8\n");
}

TEST(Process, AStartedHelperNeverLingersAsAZombie) {
  TempDir dir;
  const std::string helper = findOnPath("sh");
  ASSERT_FALSE(helper.empty());
  EXPECT_TRUE(spawnDetached({helper, "-c", "echo ran > " + dir.file("ran")}));
  EXPECT_FALSE(spawnDetached({"/nonexistent/zq-helper"}));
  // Once the helper has run, ending or gone, no child of ours is left: the helpers belong to
  // init.
  ASSERT_TRUE(eventually([&] { return dir.read("ran") == "ran\n"; }));
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The game shrugs off a closed console pipe, but the programs it starts must not inherit that.
TEST(Process, StartedHelpersKeepTheDefaultBrokenPipeBehaviour) {
  ignoreBrokenPipes();
  TempDir dir;
  const std::string report = dir.file("ignored");
  ASSERT_TRUE(spawnDetached({findOnPath("sh"), "-c", "grep SigIgn /proc/self/status > " + report}));
  ASSERT_TRUE(eventually([&] { return dir.read("ignored").find('\n') != std::string::npos; }));
  const std::string line = dir.read("ignored");
  const unsigned long long ignored = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

}  // namespace
}  // namespace zq
