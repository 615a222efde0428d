#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zq {
namespace {

// The suite runs with SDL's dummy sound driver, which always opens.
TEST(SdlAudio, OpensOnlyWhenSoundIsWantedAndClosesWhenSilentKeepingItsSettings) {
  SdlAudio audio(ZQ_ASSET_DIR, /*silenceBeforeClose=*/0);
  Audio::Sound click = audio.load("click.mp3");
  EXPECT_FALSE(audio.deviceOpen()) << "loading a sound must not open the device";

  audio.warmUp();
  if (!audio.deviceOpen()) GTEST_SKIP() << "no sound driver here";
  EXPECT_FALSE(audio.closeWhenSilent().has_value());
  EXPECT_FALSE(audio.deviceOpen());

  // Set while closed, heard once open again.
  audio.setVolume(16, 0.2);
  audio.play(click, 16, Audio::kWhole);
  ASSERT_TRUE(audio.deviceOpen());
  EXPECT_EQ(Mix_Volume(16, -1), 26);
  EXPECT_EQ(Mix_Playing(16), 1);
  // Still sounding: the device stays, and wants asking again soon.
  EXPECT_TRUE(audio.closeWhenSilent().has_value());
  EXPECT_TRUE(audio.deviceOpen());

  audio.stop(16);
  EXPECT_FALSE(audio.closeWhenSilent().has_value());
  EXPECT_FALSE(audio.deviceOpen());
}

// The browser's later asset package brings the sounds after the game has started: a sound
// missing when first looked for plays once its file is there. A file that is there but broken
// stays silent, however often it is played.
TEST(SdlAudio, ASoundThatArrivesLaterPlaysOnceItIsThere) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "zq-late-sounds";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  SdlAudio audio(dir.string(), /*silenceBeforeClose=*/0);
  Audio::Sound late = audio.load("click.mp3");
  Audio::Sound broken = audio.load("broken.mp3");
  {
    std::FILE* f = std::fopen((dir / "broken.mp3").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF, but not a sound: only text in a file named like one", f);
    std::fclose(f);
  }
  audio.warmUp();
  if (!audio.deviceOpen()) GTEST_SKIP() << "no sound driver here";

  audio.play(late, 16, Audio::kWhole);
  EXPECT_EQ(Mix_Playing(16), 0) << "nothing to play yet";

  fs::copy_file(fs::path(ZQ_ASSET_DIR) / "click.mp3", dir / "click.mp3");
  audio.play(late, 16, Audio::kWhole);
  EXPECT_EQ(Mix_Playing(16), 1) << "the file that arrived plays";
  audio.stop(16);

  fs::copy_file(fs::path(ZQ_ASSET_DIR) / "click.mp3", dir / "broken.mp3",
                fs::copy_options::overwrite_existing);
  audio.play(broken, 17, Audio::kWhole);
  EXPECT_EQ(Mix_Playing(17), 0) << "a broken file is not read again";
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace zq
