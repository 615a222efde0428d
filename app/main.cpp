// zorna-quiz: the game in a window, headless for scripted play, or checking a question file.
#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/game_host.h"
#include "app/headless_script.h"
#include "app/stop_signals.h"
#include "app/tour.h"
#include "platform/file_store.h"
#include "platform/platform_name.h"
#include "platform/sdl/sdl_device.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/window_host.h"
#include "platform/url.h"
#include "state/question_bank.h"

namespace {

using namespace zq;

// The assets beside the binary in a build tree, or where an installed binary's data lives,
// whatever the working directory.
std::string defaultAssetDir(const char* argv0) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  const auto beside = exe.parent_path() / "assets";
  if (std::filesystem::is_directory(beside, ec)) return beside.string();
  const auto installed = (exe.parent_path() / ZQ_INSTALLED_ASSETS_FROM_BIN).lexically_normal();
  if (std::filesystem::is_directory(installed, ec)) return installed.string();
  return beside.string();
}

bool parseScreen(const std::string& text, Size& out) {
  auto x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  }
  out = {std::stoi(text.substr(0, x)), std::stoi(text.substr(x + 1))};
  return out.w > 0 && out.h > 0 && out.w <= 16384 && out.h <= 16384;
}

int checkBank(const std::string& path) {
  BankLoad load = loadBankFile(path);
  for (const auto& error : load.errors) std::cerr << path << ": " << error << "\n";
  if (!load.bank) return 1;
  std::cerr << path << ": all " << kQuestionCount << " questions are valid\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Pictures and textures are large buffers that come and go with the screens. Each gets its
  // own mapping, handed back to the system when freed; left to itself the allocator raises this
  // bound to the largest buffer freed so far and keeps such buffers in the heap for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  ignoreBrokenPipes();
  CLI::App cli{kGameTitle};
  bool headless = false;
  std::string script, report, platformName, screenText = "640x960", dataDir, assetDir, bankFile,
                                            tourDir, adOutcome = "viewer";
  std::uint32_t seed = 0;
  bool seedGiven = false;
  AppIdentity identity;
  WindowRunOptions windowOptions;
  std::string rendererName = "auto";
  cli.set_version_flag("--version", "zorna-quiz " ZQ_VERSION, "Print the version and exit");
  // Wide enough that the longest option and its text stay apart (the manual page is made from
  // this help).
  cli.get_formatter()->column_width(32);
  cli.add_flag("--headless", headless, "Run without a window, on a virtual clock");
  cli.add_option("--script", script, "Automation script to play (FILE, or - for stdin)");
  cli.add_option("--report", report, "Where dump lines go (default stderr)");
  cli.add_option("--platform", platformName, "Pretend to be Android or iOS (in any case)")
      ->transform(CLI::Validator(
          [](std::string& name) {
            auto known = knownPlatform(name);
            if (!known) return std::string("must be Android or iOS");
            name = *known;
            return std::string();
          },
          "Android|iOS"));
  cli.add_option("--screen", screenText, "Simulated screen in pixels, WxH");
  cli.add_option("--data-dir", dataDir, "Directory of the save boxes");
  cli.add_option("--asset-dir", assetDir, "Directory of the images, sounds, fonts and questions");
  auto* seedOption = cli.add_option("--seed", seed, "Seed of the random picks");
  cli.add_option("--check-bank", bankFile, "Check a question file and exit 0 (valid) or 1");
  cli.add_option("--tour", tourDir, "Write a PNG of every screen state into DIR and exit");
  cli.add_option("--ad-outcome", adOutcome,
                 "How every simulated ad ends: viewer (the default: the player closes it or "
                 "clicks its call to action), clean, click or error")
      ->check(CLI::IsMember({"viewer", "clean", "click", "error"}));
  cli.add_option("--renderer", rendererName,
                 "Window renderer: auto (accelerated on GPU hardware), software or accelerated")
      ->check(CLI::IsMember({"auto", "software", "accelerated"}));
  cli.add_flag("--exit-after-first-frame", windowOptions.exitAfterFirstFrame,
               "Exit 0 right after the first frame is presented");
  cli.add_option("--bench-frames", windowOptions.benchFrames,
                 "Once the screen settles, draw N full frames, print their figures to stderr, exit")
      ->check(CLI::Range(1, 100000));
  cli.add_option("--tap", windowOptions.taps,
                 "Tap this button by name once it shows (repeatable; taps run in turn)");
  cli.add_flag("--frame-log", windowOptions.frameLog,
               "Print a stderr line for every presented frame and tap (time, cost, memory)");
  cli.add_option("--app-store-id", identity.appStoreAppId, "App Store numeric app id")
      ->check(CLI::Validator(
          [](std::string& s) {
            return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : std::string("must be digits only");
          },
          "DIGITS"));
  // Both end up in links the system's URL opener is handed: only well-formed ones get in.
  cli.add_option("--app-store-link", identity.appStoreLink, "App Store page link")
      ->check(CLI::Validator(
          [](std::string& s) {
            return isValidWebUrl(s) ? std::string() : std::string("must be an http(s) URL");
          },
          "URL"));
  cli.add_option("--play-store-host", identity.playStoreHost, "Host of the Play Store pages")
      ->check(CLI::Validator(
          [](std::string& s) {
            return isValidHost(s) ? std::string() : std::string("must be a host name[:port]");
          },
          "HOST"));
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = cli.exit(e);
    return code == 0 ? 0 : 2;
  }
  seedGiven = seedOption->count() > 0;

  if (!bankFile.empty()) return checkBank(bankFile);

  Size screen;
  if (!parseScreen(screenText, screen)) {
    std::cerr << "zorna-quiz: --screen takes WxH in pixels, e.g. 640x960\n";
    return 2;
  }
  if (assetDir.empty()) assetDir = defaultAssetDir(argv[0]);
  if (dataDir.empty()) {
    // Without a per-user directory the game keeps nothing: a fixed shared path (under /tmp,
    // say) could have been prepared by another user.
    std::string why;
    dataDir = sdlPrefPath("orvandel", "zornavelthaven", why);
    if (dataDir.empty()) {
      std::cerr << "zorna-quiz: no per-user data directory (" << why
                << "); playing without saving (use --data-dir DIR)\n";
    }
  }
  if (!seedGiven) seed = std::random_device{}();

  if (!tourDir.empty()) {
    return writeTour(tourDir, screen, platformName, assetDir, identity);
  }

  if (headless) {
    if (script.empty()) {
      std::cerr << "zorna-quiz: --headless plays a script: add --script FILE (or - for stdin)\n";
      return 2;
    }
    catchStopSignals();
    HeadlessOptions options{platformName, screen, dataDir, assetDir, seed, identity};
    // A second run on the same data directory waits for the first to end.
    options.waitForDataDir = true;
    HeadlessSession session(options, std::cout);
    if (session.store().busy()) {
      // Only a stop signal ends that wait early: the run ends as a stopped script does.
      std::cerr << "zorna-quiz: stopped by " << stopSignalName()
                << " while waiting for the data directory\n";
      return 0;
    }
    session.start();
    std::ofstream reportFile;
    std::ostream* reportOut = &std::cerr;
    if (!report.empty()) {
      reportFile.open(report);
      if (!reportFile) {
        std::cerr << "zorna-quiz: cannot write report " << report << "\n";
        return 2;
      }
      reportOut = &reportFile;
    }
    std::ifstream in;
    if (script != "-") {
      in.open(script);
      if (!in) {
        std::cerr << "zorna-quiz: cannot read script " << script << "\n";
        return 2;
      }
    }
    const int status = runScript(session, script == "-" ? std::cin : in, *reportOut);
    if (reportFile.is_open()) {
      reportFile.close();
      if (reportFile.fail() && status != kReportFailed) {
        std::cerr << "zorna-quiz: could not write the report " << report << "\n";
        return kReportFailed;
      }
    }
    return status;
  }

  std::string error;
  RendererChoice choice = rendererName == "software"      ? RendererChoice::Software
                          : rendererName == "accelerated" ? RendererChoice::Accelerated
                                                          : RendererChoice::Auto;
  auto window = WindowHost::open(screen, kGameTitle, choice, error);
  if (!window) {
    std::cerr << "zorna-quiz: no display to open a window on (" << error
              << "); to play without one: build/zorna-quiz --headless --script FILE\n";
    return 1;
  }
  // SDL now turns SIGTERM and SIGINT into a quit; a closed terminal ends the game the same way.
  hangUpLikeTerminate();
  window->setIcon((std::filesystem::path(assetDir) / "icon.png").string());
  // On a scaled desktop the window has more real pixels than window points, and the simulated
  // screen counts at that density: crisp text, and "@2x" images by the usual rule.
  const double density = window->pixelDensity();
  if (density > 1) {
    screen = {static_cast<int>(std::lround(screen.w * density)),
              static_cast<int>(std::lround(screen.h * density))};
  }
  auto store = std::make_unique<FileStore>(dataDir);
  if (store->busy()) {
    std::cerr << "zorna-quiz: the game is already running (its data directory " << dataDir
              << " is in use); this one ends\n";
    FontSet fonts(assetDir);
    window->showNotice("Zorna Velthaven Trivia is already running.", fonts, assetDir, 4000);
    return 1;
  }
  HostSetup setup;
  setup.window = window->window();
  setup.renderer = window->renderer();
  setup.screen = screen;
  setup.assetDir = assetDir;
  setup.store = std::move(store);
  setup.device =
      std::make_unique<SdlDevice>(platformName.empty() ? sdlPlatformName() : platformName, dataDir);
  setup.options = {identity, seed};
  setup.adOutcome = adOutcome == "clean"   ? AdOutcome::Clean
                    : adOutcome == "click" ? AdOutcome::Click
                    : adOutcome == "error" ? AdOutcome::Error
                                           : AdOutcome::Viewer;
  GameHost game(std::move(setup), Console(std::cout));
  return window->run(game.loop(), windowOptions);
}
