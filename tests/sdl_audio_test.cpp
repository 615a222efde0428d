#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace zq
