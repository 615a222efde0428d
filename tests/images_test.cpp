#include <SDL.h>
#include <SDL_image.h>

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

// The page's pictures come in two packages: a picture asked for before its file has come is
// missing then (said once), and chosen once it is there; a choice made is kept to.
TEST(ImageChoice, AFileMissingWhenFirstAskedIsChosenOnceItHasCome) {
  TempDir assets;
  ImageChooser chooser(assets.path(), true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(chooser.choose("env1.jpg"), "");
  EXPECT_EQ(chooser.chooseIfPresent("env1.jpg"), "");
  EXPECT_EQ(chooser.choose("env1.jpg"), "");
  assets.write("env1.jpg", "x");
  EXPECT_EQ(chooser.choose("env1.jpg"), "env1.jpg");
  assets.write("env1@2x.jpg", "x");
  EXPECT_EQ(chooser.choose("env1.jpg"), "env1.jpg");  // the screen's pictures stay as chosen
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zorna-quiz: image \"env1.jpg\" is missing from " + assets.path() +
                "; drawing a placeholder\n");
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
