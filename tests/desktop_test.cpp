// The real binary in a real window, played through X as a person would: a virtual X server with
// a window manager, mouse clicks and key presses from xdotool, and the window's own pixels read
// back with ImageMagick's import. Nothing inside the program knows it is being tested; each
// picture is compared with the same screen rendered here, in-process, at the window's size.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "harness.h"
#include "platform/content_area.h"
#include "platform/sdl/offscreen.h"
#include "state/rules.h"

extern char** environ;

namespace zq {
namespace {

using test::Game;
using test::TempDir;
using Clock = std::chrono::steady_clock;
using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Every wait is for a state, with a bound generous enough for a loaded machine.
constexpr auto kBound = std::chrono::seconds(30);

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound) {
  const auto end = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return true;
}

// A child process with its own environment changes; output to files.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv,
        const std::vector<std::string>& unsetEnv, const std::string& out, const std::string& err,
        int inheritFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string key = entry.substr(0, entry.find('='));
      bool dropped = std::find(unsetEnv.begin(), unsetEnv.end(), key) != unsetEnv.end();
      for (const auto& s : setEnv) dropped = dropped || s.substr(0, s.find('=')) == key;
      if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), setEnv.begin(), setEnv.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)inheritFd;  // inherited as it is: spawned children keep fds without close-on-exec
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  Child(Child&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }
  Child& operator=(Child&& other) noexcept {
    stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
    return *this;
  }

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // Whether it has exited; its status is then exitStatus().
  bool exited() {
    if (pid_ <= 0) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    pid_ = -1;
    return true;
  }
  int exitStatus() const { return status_; }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!waitUntil([this] { return exited(); }, std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int status_ = -1;
};

struct Shell {
  int status;
  std::string out;
};

Shell shell(const std::string& command) {
  Shell result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) result.out += buf;
  int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// A virtual X server on a display number of its own (other tests run beside this one) and a
// window manager, so fullscreen, minimising and closing work as on a desktop.
class Desktop {
 public:
  static constexpr Size kScreen{1024, 768};

  // Without `windowManager` nobody carries out a window's fullscreen or size requests.
  explicit Desktop(const TempDir& dir, bool windowManager = true) : dir_(dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = Child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(kScreen.w) + "x" + std::to_string(kScreen.h) + "x24", "-nolisten",
                   "tcp", "-noreset"},
                  {}, {}, "/dev/null", dir.file("xvfb.log"), fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (xvfb_.started() && Clock::now() < end && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 200) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
      }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return;
    display_ = ":" + number.substr(0, number.find('\n'));
    if (!windowManager) return;
    dir.write("jwmrc",
              "<?xml version=\"1.0\"?>\n<JWM>\n  <FocusModel>click</FocusModel>\n"
              "  <Key mask=\"A\" key=\"F4\">close</Key>\n</JWM>\n");
    wm_ = Child({"jwm", "-display", display_, "-f", dir.file("jwmrc")}, {}, {}, "/dev/null",
                dir.file("wm.log"));
    wmReady_ = waitUntil([this] { return x("xprop -root _NET_SUPPORTING_WM_CHECK").status == 0; });
  }

  bool xReady() const { return !display_.empty(); }
  bool wmReady() const { return wmReady_; }
  const std::string& display() const { return display_; }
  std::string xvfbLog() const { return dir_.read("xvfb.log"); }

  // An X client command on this display.
  Shell x(const std::string& command) const {
    return shell("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
  }

 private:
  const TempDir& dir_;
  Child xvfb_, wm_;
  std::string display_;
  bool wmReady_ = false;
};

Surface loadArgb(const std::string& path) {
  Surface raw(IMG_Load(path.c_str()), SDL_FreeSurface);
  if (!raw) return Surface(nullptr, SDL_FreeSurface);
  return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
}

// The share of pixels that differ clearly (by more than a rounding step in some channel);
// everything differs for another size.
double differingShare(const SDL_Surface* a, const SDL_Surface* b) {
  if (!a || !b || a->w != b->w || a->h != b->h) return 1;
  long long differing = 0;
  for (int y = 0; y < a->h; ++y) {
    auto* ra = reinterpret_cast<const std::uint8_t*>(a->pixels) + std::ptrdiff_t{y} * a->pitch;
    auto* rb = reinterpret_cast<const std::uint8_t*>(b->pixels) + std::ptrdiff_t{y} * b->pitch;
    for (int x = 0; x < a->w; ++x) {
      int most = 0;
      for (int ch = 0; ch < 3; ++ch)
        most = std::max(most, std::abs(ra[4 * x + ch] - rb[4 * x + ch]));
      differing += most > 40;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(a->w) * a->h);
}

// Two renderings of one screen differ in a few edge pixels at most; a button out of place, a
// changed label or another screen in far more.
constexpr double kSamePicture = 0.002;

// The game binary in a window on the desktop, and the same game played alongside it in-process,
// step for step, to render what the window must show.
class WindowedGame {
 public:
  // `setEnv` is added to the game's environment; `unsetEnv` names variables taken out of it.
  WindowedGame(const Desktop& desktop, const TempDir& dir, const std::string& screen,
               const std::vector<std::string>& setEnv,
               const std::vector<std::string>& unsetEnv = {})
      : desktop_(desktop), dir_(dir), pictures_(makeSoftwareRenderer(ZQ_ASSET_DIR)) {
    std::vector<std::string> env = setEnv;
    env.push_back("DISPLAY=" + desktop.display());
    std::vector<std::string> unset = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    unset.insert(unset.end(), unsetEnv.begin(), unsetEnv.end());
    game_ = Child({ZQ_BINARY, "--screen", screen, "--seed", "11", "--data-dir", dir.file("data")},
                  env, unset, dir.file("out"), dir.file("err"));
    const std::string found = desktop
                                  .x("timeout 30 xdotool search --sync --onlyvisible --pid " +
                                     std::to_string(game_.pid()))
                                  .out;
    window_ = found.substr(0, found.find('\n'));
    reference_.start();
  }

  bool hasWindow() const { return !window_.empty(); }
  // The window's icon and class, as a desktop's task bar reads them.
  std::string properties() const {
    return desktop_.x("xprop -id " + window_ + " -notype -len 8 _NET_WM_ICON").out +
           desktop_.x("xprop -id " + window_ + " -notype WM_CLASS").out;
  }
  Child& process() { return game_; }
  Game& reference() { return reference_; }
  std::string err() const { return dir_.read("err"); }

  Shell xdo(const std::string& args) const { return desktop_.x("xdotool " + args); }

  Size windowSize() const {
    Shell s = xdo("getwindowgeometry --shell " + window_);
    Size size;
    std::istringstream in(s.out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("WIDTH=", 0) == 0) size.w = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) size.h = std::stoi(line.substr(7));
    }
    return size;
  }
  std::string title() const { return xdo("getwindowname " + window_).out; }

  // The window's pixels now.
  Surface capture() const {
    const std::string path = dir_.file("capture.png");
    std::filesystem::remove(path);
    desktop_.x("import -window " + window_ + " " + path);
    return loadArgb(path);
  }
  // What the window must show now, from the in-process game, at the window's size.
  Surface expected(Size size) {
    const std::string path = dir_.file("expected.png");
    pictures_->writePng(reference_.engine(), size, path);
    return loadArgb(path);
  }

  // Waits until the window shows what the in-process game shows; false, with the last distance
  // in `why`, when it never does.
  bool showsReference(std::string& why) {
    double last = 0;
    bool same = waitUntil([&] {
      Size size = windowSize();
      Surface want = expected(size);
      last = differingShare(capture().get(), want.get());
      return last < kSamePicture;
    });
    if (!same) {
      why = "the window never matched; pixels differing at last: " + std::to_string(100 * last) +
            " %";
    }
    return same;
  }

  // A click at a button's place: its centre in content units, through the window's letterbox
  // into window pixels.
  void click(const std::string& button) {
    DisplayObject* object = reference_.find(button);
    ASSERT_NE(object, nullptr) << button;
    Point c = object->globalCentre();
    Letterbox box = letterbox(windowSize(), reference_.engine().content());
    long x = std::lround(box.offsetX + c.x * box.scale),
         y = std::lround(box.offsetY + c.y * box.scale);
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
  }
  // A key on the real keyboard, to the focused window.
  void key(const std::string& name) {
    xdo("windowactivate --sync " + window_);
    xdo("key " + name);
  }
  // A key sent to this window itself, whether or not it has the focus or is shown.
  void keyToWindow(const std::string& name) { xdo("key --window " + window_ + " " + name); }
  void minimise() { xdo("windowminimize --sync " + window_); }
  void restore() { xdo("windowactivate --sync " + window_); }
  void resize(Size size) {
    xdo("windowsize --sync " + window_ + " " + std::to_string(size.w) + " " +
        std::to_string(size.h));
  }

 private:
  const Desktop& desktop_;
  const TempDir& dir_;
  std::unique_ptr<OffscreenRenderer> pictures_;
  Child game_;
  std::string window_;
  Game reference_{Game::Options{"Linux", {640, 960}, 11}};
};

// SDL's disk audio driver writes every mixed sample to a file, in real time. The file starts
// over whenever the game opens its sound again (it closes it after a silence), so a watcher
// reads it as it grows, from the start again when it shrinks, and notes when sound arrived.
class SoundWatcher {
 public:
  explicit SoundWatcher(std::string path) : path_(std::move(path)), thread_([this] { watch(); }) {}
  ~SoundWatcher() {
    stop_ = true;
    thread_.join();
  }

  // Whether anything but silence was mixed between the two moments. Waits for what was mixed
  // up to `to` to arrive first.
  bool heardBetween(Clock::time_point from, Clock::time_point to) {
    while (Clock::now() < to + std::chrono::milliseconds(300)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto t : loud_) {
      if (t >= from && t <= to) return true;
    }
    return false;
  }

  // Waits until whatever the game mixed before `from` has arrived and been read, so that a
  // sound heard after the wait was mixed after `from`. The file is written in order, so a stretch
  // of pure silence arriving after `from` means everything before it is in; a game that no
  // longer holds the file open has nothing more to write, once what it wrote has been read.
  bool drainedSince(Clock::time_point from, pid_t game) {
    return waitUntil([&] {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lastSilence_ > from) return true;
      }
      std::error_code ec;
      const auto size = std::filesystem::file_size(path_, ec);
      return !holdsOpen(game) && (ec || offset_ == size);
    });
  }

 private:
  void watch() {
    std::vector<char> bytes;
    while (!stop_) {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(path_, ec);
      if (!ec) {
        std::uintmax_t offset = offset_;
        if (size < offset) offset = 0;  // opened again: a new file
        if (size > offset) {
          std::ifstream in(path_, std::ios::binary);
          in.seekg(static_cast<std::streamoff>(offset));
          bytes.resize(size - offset);
          in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
          bytes.resize(static_cast<std::size_t>(in.gcount()));
          offset += bytes.size();
          const bool loud = std::any_of(bytes.begin(), bytes.end(), [](char b) { return b != 0; });
          std::lock_guard<std::mutex> lock(mutex_);
          if (loud) {
            loud_.push_back(Clock::now());
          } else {
            lastSilence_ = Clock::now();
          }
        }
        offset_ = offset;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Whether that process has the sound file open: SDL's disk driver keeps it open while the
  // game's sound is open.
  bool holdsOpen(pid_t pid) const {
    std::error_code ec;
    const auto file = std::filesystem::canonical(path_, ec);
    if (ec) return false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code linkError;
      if (std::filesystem::read_symlink(fd.path(), linkError) == file) return true;
    }
    return false;
  }

  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uintmax_t> offset_{0};  // how much of the file has been read
  std::mutex mutex_;
  std::vector<Clock::time_point> loud_;
  Clock::time_point lastSilence_;
  std::thread thread_;
};

struct DesktopCase {
  const char* name;
  Size resizeTo;  // {0, 0}: the window as it opens, exactly the content's shape
  bool diskAudio;
};

void PrintTo(const DesktopCase& c, std::ostream* out) {
  *out << c.name;
}

class DesktopRun : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopRun, APlayerClicksTypesGoesFullscreenMutesMinimisesLooksAwayAndCloses) {
  const DesktopCase& c = GetParam();
  ZQ_NEED_TOOL(shell("command -v Xvfb > /dev/null").status == 0, "Xvfb is not installed");
  TempDir dir;
  Desktop desktop(dir);
  ZQ_NEED_TOOL(desktop.xReady(), "Xvfb cannot start here: " << desktop.xvfbLog());
  ASSERT_TRUE(desktop.wmReady()) << "the window manager (jwm) did not start";

  const std::string audioFile = dir.file("audio.raw");
  std::vector<std::string> audioEnv = {"SDL_AUDIODRIVER=dummy"};
  if (c.diskAudio) audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioFile};
  SoundWatcher sound(audioFile);
  constexpr auto kSoundLength = std::chrono::milliseconds(500);  // the click, and more

  WindowedGame game(desktop, dir, "640x960", audioEnv);
  ASSERT_TRUE(game.hasWindow()) << game.err();
  // The icon, and the class that ties the window to its desktop entry.
  const std::string properties = game.properties();
  EXPECT_NE(properties.find("Icon (256 x 256)"), std::string::npos) << properties;
  EXPECT_NE(properties.find("WM_CLASS = \"zorna-quiz\""), std::string::npos) << properties;
  Game& ref = game.reference();
  std::string why;

  // The start screen, at the window's size, and after a resize to a letterboxed shape.
  ASSERT_TRUE(game.showsReference(why)) << why << "\n" << game.err();
  if (c.resizeTo.w > 0) {
    game.resize(c.resizeTo);
    ASSERT_TRUE(waitUntil([&] { return game.windowSize() == c.resizeTo; }));
    ASSERT_TRUE(game.showsReference(why)) << why;
  }

  // Start by mouse, at the button's place through the letterbox; the click sound is mixed.
  const auto beforeClick = Clock::now();
  game.click("startButton");
  ref.tap("startButton").wait(kFadeToFirstQuestion);
  ASSERT_TRUE(game.showsReference(why)) << why;
  if (c.diskAudio) {
    EXPECT_FALSE(sound.heardBetween(Clock::time_point{}, beforeClick)) << "sound before any";
    EXPECT_TRUE(sound.heardBetween(beforeClick, beforeClick + kSoundLength)) << "no click";
  }

  // The right answer by keyboard, on to its result once the Next button has arrived.
  const std::string answer1 = std::to_string(ref.entry().correctAnswer);
  game.key(answer1);
  ref.tap(ref.correctAnswer()).wait(kNextButtonSlide);
  ASSERT_TRUE(game.showsReference(why)) << why;

  // Fullscreen: the same screen letterboxed into the whole desktop, and Next clicked at its
  // place there; then back to the window.
  const Size windowed = game.windowSize();
  game.key("F11");
  ASSERT_TRUE(waitUntil([&] { return game.windowSize() == Desktop::kScreen; }));
  ASSERT_TRUE(game.showsReference(why)) << why;
  game.click("nextButton");
  ref.tap("nextButton").wait(kFadeToNextQuestion);
  ASSERT_TRUE(game.showsReference(why)) << why;
  game.key("alt+Return");
  ASSERT_TRUE(waitUntil([&] { return game.windowSize() == windowed; }));
  ASSERT_TRUE(game.showsReference(why)) << why;

  // Mute: the title says so, and nothing at all is mixed while it lasts.
  game.key("m");
  ASSERT_TRUE(waitUntil([&] { return game.title().find("(muted)") != std::string::npos; }))
      << game.title();
  if (c.diskAudio) {
    ASSERT_TRUE(sound.drainedSince(Clock::now(), game.process().pid()))
        << "what was mixed before the mute never arrived";
  }
  const auto muted = Clock::now();

  // Minimised, the game's clock stops: an answer given while minimised starts the result
  // screen, but its Next button begins its slide only once the window is back, so the screen
  // settles a whole slide after the restore, not at once.
  game.minimise();
  game.keyToWindow(std::to_string(ref.entry().correctAnswer));
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kNextButtonSlide));
  ref.tap(ref.correctAnswer()).wait(kNextButtonSlide);
  const auto restored = Clock::now();
  game.restore();
  ASSERT_TRUE(game.showsReference(why)) << why;
  EXPECT_GE(Clock::now() - restored, std::chrono::milliseconds(kNextButtonSlide * 9 / 10));
  if (c.diskAudio) {
    EXPECT_FALSE(sound.heardBetween(muted, Clock::now())) << "sound while muted";
  }
  game.key("m");
  ASSERT_TRUE(waitUntil([&] { return game.title().find("(muted)") == std::string::npos; }));

  // Enter is Next (heard again, unmuted), S the skip; then the window is closed.
  const auto unmuted = Clock::now();
  game.key("Return");
  ref.tap("nextButton").wait(kFadeToNextQuestion);
  ASSERT_TRUE(game.showsReference(why)) << why;
  if (c.diskAudio) {
    EXPECT_TRUE(sound.heardBetween(unmuted, unmuted + kSoundLength)) << "no click once unmuted";
  }
  // Skipped, and then another window takes the focus: the game does not pause for that, so its
  // Next button arrives behind the other window's back.
  game.key("s");
  Child other({"xmessage", "-title", "elsewhere", "-geometry", "200x80+0+0", "elsewhere"},
              {"DISPLAY=" + desktop.display()}, {}, "/dev/null", dir.file("other.err"));
  const std::string otherFound =
      desktop.x("timeout 30 xdotool search --sync --onlyvisible --name '^elsewhere$'").out;
  const std::string otherWindow = otherFound.substr(0, otherFound.find('\n'));
  ASSERT_FALSE(otherWindow.empty()) << dir.read("other.err");
  desktop.x("xdotool windowactivate --sync " + otherWindow);
  ASSERT_EQ(desktop.x("xdotool getactivewindow").out, otherWindow + "\n");
  ref.tap("skip").wait(kNextButtonSlide);
  ASSERT_TRUE(game.showsReference(why)) << why;
  ASSERT_EQ(desktop.x("xdotool getactivewindow").out, otherWindow + "\n");
  game.key("alt+F4");
  ASSERT_TRUE(waitUntil([&] { return game.process().exited(); })) << "still running";
  EXPECT_EQ(game.process().exitStatus(), 0) << game.err();

  std::string console;
  for (const auto& line : ref.consoleLines()) console += line + "\n";
  EXPECT_EQ(dir.read("out"), console);
  EXPECT_EQ(dir.read("data/skips"), std::to_string(ref.stored(Lifeline::Skip).value_or(-1)) + "\n");
  EXPECT_EQ(dir.read("data/removes"), "5\n");
  EXPECT_EQ(dir.read("data/hints"), "5\n");
}

// With no window manager, fullscreen still fills the screen and shows the whole content area
// letterboxed into it, and back in a window the game draws for the window again.
TEST(DesktopWithoutWindowManager, FullscreenAndBackShowTheWholeScreen) {
  if (shell("command -v Xvfb > /dev/null").status != 0) GTEST_SKIP() << "Xvfb is not installed";
  TempDir dir;
  Desktop desktop(dir, /*windowManager=*/false);
  if (!desktop.xReady()) GTEST_SKIP() << "Xvfb cannot start here: " << desktop.xvfbLog();
  WindowedGame game(desktop, dir, "640x960", {"SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(game.hasWindow()) << game.err();
  std::string why;
  ASSERT_TRUE(game.showsReference(why)) << why << "\n" << game.err();
  const Size windowed = game.windowSize();
  // Keys go to the window itself: without a window manager nothing hands out the focus.
  game.keyToWindow("F11");
  EXPECT_TRUE(waitUntil([&] { return game.windowSize() == Desktop::kScreen; }))
      << game.windowSize().w << "x" << game.windowSize().h;
  ASSERT_TRUE(game.showsReference(why)) << why << "\n" << game.err();
  game.keyToWindow("F11");
  EXPECT_TRUE(waitUntil([&] { return game.windowSize() == windowed; }))
      << game.windowSize().w << "x" << game.windowSize().h;
  ASSERT_TRUE(game.showsReference(why)) << why << "\n" << game.err();
}

// The window starts video with an empty compose table of its own, for the length of the start
// only: a program the game starts (the store page's browser) sees the player's environment.
TEST(DesktopRun, AProgramTheGameStartsSeesThePlayersComposeTable) {
  if (shell("command -v Xvfb > /dev/null").status != 0) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    const char* name;
    const char* composeFile;  // nullptr: not set for the game
  };
  for (const Case& c :
       {Case{"set", "/usr/share/X11/locale/en_US.UTF-8/Compose"}, Case{"unset", nullptr}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Desktop desktop(dir);
    if (!desktop.xReady()) GTEST_SKIP() << "Xvfb cannot start here: " << desktop.xvfbLog();
    ASSERT_TRUE(desktop.wmReady()) << "the window manager (jwm) did not start";
    // A URL opener that only writes down the environment it was started with.
    const std::string bin = dir.file("bin"), seen = dir.file("opener-env");
    std::filesystem::create_directories(bin);
    {
      std::ofstream opener(bin + "/xdg-open");
      opener << "#!/bin/sh\nenv > '" << seen << ".part' && mv '" << seen << ".part' '" << seen
             << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy",
                                    "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")};
    if (c.composeFile) env.push_back(std::string("XCOMPOSEFILE=") + c.composeFile);
    WindowedGame game(desktop, dir, "640x960", env, {"XCOMPOSEFILE"});
    ASSERT_TRUE(game.hasWindow()) << game.err();
    std::string why;
    ASSERT_TRUE(game.showsReference(why)) << why << "\n" << game.err();
    game.click("reviewButton");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(seen); })) << game.err();
    const std::string opened = dir.read("opener-env");
    if (c.composeFile) {
      EXPECT_NE(opened.find(std::string("\nXCOMPOSEFILE=") + c.composeFile + "\n"),
                std::string::npos)
          << opened;
    } else {
      EXPECT_EQ(opened.find("XCOMPOSEFILE="), std::string::npos) << opened;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, DesktopRun,
                         ::testing::Values(DesktopCase{"AsOpened", {0, 0}, false},
                                           DesktopCase{
                                               "LetterboxedWithDiskAudio", {900, 640}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq
