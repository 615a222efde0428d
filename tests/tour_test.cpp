// The tour: one picture of every screen state, written by the binary as a player would ask.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>

#include "harness.h"

namespace zq {
namespace {

using test::TempDir;

// Names the test expects in the tour's directory. Each must load, so a renamed or dropped picture
// fails there, while an extra file goes unnoticed.
const char* const kTourFiles[] = {
    "01-start.png",
    "02-start-android.png",
    "03-question.png",
    "04-question-wrong-answer.png",
    "05-question-hint.png",
    "06-question-removed-answer.png",
    "07-out-of-lifelines-overlay.png",
    "08-result-sliding.png",
    "09-result.png",
    "10-final-score.png",
    "11-final-score-buttons.png",
    "12-review-panel.png",
    "13-loading.png",
    "14-ad.png",
};

// `status` is the exit code, or -1 when the command did not exit normally; `err` holds the run's
// whole stderr.
struct TourRun {
  int status;
  std::string err;
};

// `args` reaches the shell unquoted, so its spaces separate arguments. Each run overwrites
// err.txt, so a second run in the same scratch directory reads only its own messages.
TourRun runTour(const TempDir& scratch, const std::string& args) {
  std::string command =
      std::string(ZQ_BINARY) + " --tour " + args + " > /dev/null 2> " + scratch.file("err.txt");
  int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit of 1 arrives as 256 and
  // has to be unpacked.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, scratch.read("err.txt")};
}

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The picture in one known pixel format, or null when it does not load.
Surface loadPicture(const std::string& path) {
  Surface raw(IMG_Load(path.c_str()), SDL_FreeSurface);
  if (!raw) return Surface(nullptr, SDL_FreeSurface);
  return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
}

// `pitch` counts bytes and may include padding, so the row is found on a byte pointer before the
// cast to 32-bit pixels.
const std::uint32_t* pixels(const SDL_Surface& s, int row) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s.pixels) +
                                                static_cast<std::ptrdiff_t>(row) * s.pitch);
}

// Compares every pixel with the top left one, so the surface needs at least one pixel.
bool flat(const SDL_Surface& s) {
  const std::uint32_t first = pixels(s, 0)[0];
  for (int y = 0; y < s.h; ++y) {
    const std::uint32_t* row = pixels(s, y);
    for (int x = 0; x < s.w; ++x) {
      if (row[x] != first) return false;
    }
  }
  return true;
}

bool samePicture(const SDL_Surface& a, const SDL_Surface& b) {
  if (a.w != b.w || a.h != b.h) return false;
  for (int y = 0; y < a.h; ++y) {
    // Only the w * 4 bytes of real pixels are compared, since padding at a row's end may differ
    // between equal pictures.
    if (std::memcmp(pixels(a, y), pixels(b, y), static_cast<std::size_t>(a.w) * 4) != 0) {
      return false;
    }
  }
  return true;
}

struct TourCase {
  const char* name;
  const char* args;
  Size pixels;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const TourCase& c, std::ostream* os) {
  *os << c.name;
}

class Tour : public ::testing::TestWithParam<TourCase> {};

TEST_P(Tour, WritesAPictureOfEveryScreenState) {
  const TourCase& c = GetParam();
  TempDir scratch;
  const std::string dir = scratch.file("tour");  // made by the tour
  TourRun run = runTour(scratch, dir + " " + c.args);
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::pair<std::string, Surface>> pictures;
  for (const char* file : kTourFiles) {
    SCOPED_TRACE(file);
    Surface picture = loadPicture(dir + "/" + file);
    // A picture that does not load ends the test here, because the checks below dereference it.
    ASSERT_TRUE(picture) << IMG_GetError();
    EXPECT_EQ(picture->w, c.pixels.w);
    EXPECT_EQ(picture->h, c.pixels.h);
    EXPECT_FALSE(flat(*picture)) << "blank";
    pictures.emplace_back(file, std::move(picture));
  }
  // Each step of the tour changes what is on screen; two equal pictures mean one did not.
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Starting at i + 1 compares each pair once: 14 pictures make 91 comparisons.
    for (std::size_t j = i + 1; j < pictures.size(); ++j) {
      EXPECT_FALSE(samePicture(*pictures[i].second, *pictures[j].second))
          << pictures[i].first << " and " << pictures[j].first << " show the same";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Tour,
    ::testing::Values(TourCase{"DefaultPhone", "", {640, 960}},
                      TourCase{"IosTablet", "--screen 768x1024 --platform iOS", {768, 1024}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TourFailure, ExitsOneWithAStderrLineWhenAPictureCannotBeWritten) {
  TempDir scratch;
  // A directory where a picture should go, and a tour directory under a plain file.
  std::filesystem::create_directories(scratch.file("tour/03-question.png"));
  scratch.write("plain", "x");
  for (const std::string& dir : {scratch.file("tour"), scratch.file("plain/tour")}) {
    SCOPED_TRACE(dir);
    TourRun run = runTour(scratch, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(dir), std::string::npos) << run.err;
    // Position 0 means stderr begins with the program's name; a missing name gives npos and fails
    // too.
    EXPECT_EQ(run.err.find("zorna-quiz"), 0u) << run.err;
  }
}

}  // namespace
}  // namespace zq
