#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <map>
#include <memory>

#include "harness.h"
#include "state/builtin_bank.h"

namespace zq {
namespace {

using test::Game;
using test::TempDir;

// Which file an image name loads: the "@2x" file on a dense screen when there is one, else
// the base file, and nothing (with one stderr line) when neither is there.
TEST(ImageChoice, DenseScreensTakeThe2xFileWhenThereIsOne) {
  TempDir assets;
  for (const char* file : {"a.png", "a@2x.png", "b.png", "noext", "noext@2x", "c.png"})
    assets.write(file, "x");
  std::filesystem::create_directory(assets.file("c@2x.png"));  // not a file
  struct Case {
    bool dense;
    const char* asked;
    const char* chosen;
  };
  const Case cases[] = {
      {true, "a.png", "a@2x.png"}, {false, "a.png", "a.png"},       {true, "b.png", "b.png"},
      {true, "noext", "noext@2x"}, {true, "c.png", "c.png"},        {true, "gone.png", ""},
      {false, "gone.png", ""},     {false, "a@2x.png", "a@2x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.asked) + (c.dense ? " on a dense screen" : ""));
    ImageChooser chooser(assets.path(), c.dense);
    testing::internal::CaptureStderr();
    EXPECT_EQ(chooser.choose(c.asked), c.chosen);
    EXPECT_EQ(chooser.choose(c.asked), c.chosen);  // asked again: the same, said once
    const std::string said = testing::internal::GetCapturedStderr();
    if (*c.chosen) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said, "zorna-quiz: image \"" + std::string(c.asked) + "\" is missing from " +
                          assets.path() + "; drawing a placeholder\n");
    }
  }
}

// The screen's density decides for the whole game: the start screen's first picture.
TEST(ImageChoice, TheGameOnADenseScreenDrawsThe2xPictures) {
  const std::pair<Size, const char*> cases[] = {{{1080, 1920}, "startPage@2x.png"},
                                                {{640, 960}, "startPage.png"}};
  for (const auto& [screen, file] : cases) {
    SCOPED_TRACE(file);
    Game game({.screen = screen});
    game.start();
    EXPECT_EQ(game.session().dump()["objects"][0]["file"], file);
  }
}

// A missing picture is drawn as a visible magenta box with a cross, and the game goes on.
TEST(ImageChoice, AMissingPictureIsDrawnAsAPlaceholder) {
  TempDir out;
  Game game;  // 640 x 960: 0.8 pixels a content unit
  game.start();
  testing::internal::CaptureStderr();
  Group& view = game.engine().scenes().current()->view();
  Image& missing = view.addImage("nowhere.png", 400, 600, 200, 200);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\"nowhere.png\" is missing"),
            std::string::npos);
  EXPECT_EQ(missing.loadedFile(), "");
  ASSERT_TRUE(game.session().screenshot(out.file("shot.png")));

  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> raw(
      IMG_Load(out.file("shot.png").c_str()), SDL_FreeSurface);
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> shot(
      SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
  ASSERT_NE(shot, nullptr);
  auto pixel = [&](int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(shot->pixels) + y * shot->pitch + x * 4;
    return SDL_Color{p[0], p[1], p[2], p[3]};
  };
  // Inside the box, off its diagonals (the box spans pixels 240 to 400 across).
  for (const auto& [x, y] : {std::pair{360, 480}, std::pair{260, 470}, std::pair{320, 410}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    const SDL_Color c = pixel(x, y);
    EXPECT_GT(c.r, 140);
    EXPECT_LT(c.g, 70);
    EXPECT_GT(c.b, 140);
  }
  // Outside it, the start screen as usual.
  const SDL_Color outside = pixel(100, 480);
  EXPECT_FALSE(outside.r > 140 && outside.g < 70 && outside.b > 140);
}

// A file missing when first chosen is looked for again only once files are said to have
// arrived; it is said missing once in all, and a file found stays chosen.
TEST(ImageChoice, AFileThatArrivesLaterIsFoundAfterFilesArrive) {
  TempDir assets;
  assets.write("here.png", "x");
  ImageChooser chooser(assets.path(), true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(chooser.choose("late.png"), "");
  EXPECT_EQ(chooser.chooseIfPresent("quiet.png"), "");
  EXPECT_EQ(chooser.choose("here.png"), "here.png");
  assets.write("late@2x.png", "x");
  assets.write("quiet.png", "x");
  assets.write("here@2x.png", "x");
  EXPECT_EQ(chooser.choose("late.png"), "") << "looked for again before anything arrived";
  chooser.forgetMissing();
  EXPECT_EQ(chooser.choose("late.png"), "late@2x.png");
  EXPECT_EQ(chooser.choose("quiet.png"), "quiet.png");
  EXPECT_EQ(chooser.choose("here.png"), "here.png") << "a file chosen stays chosen";
  chooser.forgetMissing();
  EXPECT_EQ(chooser.choose("never.png"), "");
  chooser.forgetMissing();
  EXPECT_EQ(chooser.choose("never.png"), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zorna-quiz: image \"late.png\" is missing from " + assets.path() +
                "; drawing a placeholder\n" + "zorna-quiz: image \"never.png\" is missing from " +
                assets.path() + "; drawing a placeholder\n");
}

// The images of a group, by the file asked for: what each was given to draw.
std::map<std::string, std::string> loadedFiles(const Group& group) {
  std::map<std::string, std::string> files;
  for (const auto& child : group.children()) {
    if (child->kind() == Kind::Image) {
      const auto& image = static_cast<const Image&>(*child);
      files[image.file()] = image.loadedFile();
    }
  }
  return files;
}

// The browser's page starts the game with the start screen's own files only: its baked backdrop
// and buttons, without the pictures that backdrop is made of nor the other screens' ones. The
// start screen says nothing of the pictures it does not draw (those under the baked one, and
// the next screen's, named ahead); once the rest has arrived, the
// start screen's pictures (drawn should the baked one not be readable) and the next screen's,
// named ahead, are found, and the first question draws its own.
TEST(ImageChoice, PicturesThatArriveAfterTheStartScreenAreFoundWhenNeeded) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path assets = dir.file("assets");
  const fs::path later = dir.file("later");
  fs::copy(ZQ_ASSET_DIR, assets, fs::copy_options::recursive);
  fs::create_directory(later);
  for (const char* file :
       {"startPage.png", "title.png", "trevik5.jpg", "env1.jpg", "trevik1.jpg"}) {
    fs::rename(assets / file, later / file);
  }
  testing::internal::CaptureStderr();
  Game game({.assetDir = assets.string()});
  game.start();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("is missing"), std::string::npos) << said;
  Group& start = game.engine().scenes().current()->view();
  EXPECT_EQ(loadedFiles(start)["startPage.png"], "");
  EXPECT_EQ(loadedFiles(game.engine().stage().ahead())["env1.jpg"], "");

  for (const auto& entry : fs::directory_iterator(later)) {
    fs::rename(entry.path(), assets / entry.path().filename());
  }
  game.engine().frameDrawn();
  game.engine().filesArrived();
  EXPECT_TRUE(game.engine().needsFrame()) << "the screen is drawn again with what was found";
  const std::map<std::string, std::string> startFiles{{"startPage.png", "startPage.png"},
                                                      {"title.png", "title.png"},
                                                      {"trevik5.jpg", "trevik5.jpg"}};
  EXPECT_EQ(loadedFiles(start), startFiles);
  EXPECT_EQ(loadedFiles(game.engine().stage().ahead())["env1.jpg"], "env1.jpg");
  EXPECT_EQ(loadedFiles(game.engine().stage().ahead())["trevik1.jpg"], "trevik1.jpg");
  testing::internal::CaptureStderr();
  game.toFirstQuestion();
  EXPECT_EQ(loadedFiles(game.engine().scenes().current()->view())["env1.jpg"], "env1.jpg");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("is missing"), std::string::npos);
}

// A missing or broken question file leaves the game with its built-in questions.
TEST(BuiltinQuestions, TakeOverFromAMissingOrBrokenFile) {
  const BankLoad builtin = parseBank(kBuiltinBankJson);
  ASSERT_TRUE(builtin.bank.has_value());
  struct Case {
    const char* name;
    const char* contents;  // null: no file
    const char* reported;
  };
  const Case cases[] = {
      {"no file", nullptr, "cannot be opened"},
      {"not JSON", "{\"questions\": [", "is not valid JSON"},
      {"too few questions", "{\"questions\": []}", "must hold exactly 50 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir assets;
    if (c.contents) assets.write("questions.json", c.contents);
    testing::internal::CaptureStderr();
    const QuestionBank bank = loadShippedBank(assets.path());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.reported), std::string::npos) << said;
    EXPECT_NE(said.find("using the built-in questions instead"), std::string::npos) << said;
    for (int n = 1; n <= kQuestionCount; ++n) {
      EXPECT_EQ(bank.entry(n).prompt, builtin.bank->entry(n).prompt) << n;
      EXPECT_EQ(bank.entry(n).correctAnswer, builtin.bank->entry(n).correctAnswer) << n;
    }
  }
}

}  // namespace
}  // namespace zq
