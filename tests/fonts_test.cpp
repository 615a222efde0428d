#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "platform/sdl/fonts.h"

namespace zq {
namespace {

using test::TempDir;

// A font file that is there but cannot be used falls back to the default face exactly like a
// missing one: one line, and text that still draws.
TEST(Fonts, AFontThatCannotBeUsedFallsBackLikeAMissingOne) {
  const std::string real = std::string(ZQ_ASSET_DIR) + "/" + FontSet::fileFor("marker felt");
  std::ifstream in(real, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> plant;  // nothing planted for "missing"
  };
  auto write = [](const std::string& contents) {
    return [contents](const std::string& path) {
      std::ofstream(path, std::ios::binary) << contents;
      return true;
    };
  };
  const Case cases[] = {
      {"missing", [](auto&) { return true; }},
      {"empty", write("")},
      {"not a font", write(std::string(5000, 'x'))},
      {"truncated", write(bytes.substr(0, 2048))},
      {"a FIFO", [](auto& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      {"a directory", [](auto& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
  };
  double fallbackWidth = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir assets;
    std::filesystem::create_directories(assets.file("fonts"));
    ASSERT_TRUE(c.plant(assets.file(FontSet::fileFor("marker felt"))));
    testing::internal::CaptureStderr();
    FontSet fonts(assets.path());
    EXPECT_NE(fonts.get("marker felt", 40), nullptr);
    EXPECT_NE(fonts.get("marker felt", 75), nullptr);
    const double width = fonts.width("marker felt", 40, "Zorna Velthaven");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("\"marker felt\""), std::string::npos) << err;
    EXPECT_NE(err.find("using /"), std::string::npos) << err;
    // Measured, and so drawn, with the same fallback face every time.
    if (fallbackWidth == 0) fallbackWidth = width;
    EXPECT_GT(width, 0);
    EXPECT_EQ(width, fallbackWidth);
  }
}

}  // namespace
}  // namespace zq
