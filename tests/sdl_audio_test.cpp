#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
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

// The cheer streams through the mixer's one music stream, which stands in for channel 16: the
// channel's volume, fade, stop, pause and the mute reach it, a decoded sound on the channel
// replaces it and it replaces one, and it is never decoded whole onto a channel.
TEST(SdlAudio, AStreamedSoundSoundsAsTheChannelItWasPlayedOn) {
  SdlAudio audio(ZQ_ASSET_DIR, /*silenceBeforeClose=*/0);
  Audio::Sound click = audio.load("click.mp3");
  Audio::Sound cheers = audio.loadStreamed("cheers.mp3");
  Audio::Sound otherStream = audio.loadStreamed("click.mp3");
  audio.warmUp();
  if (!audio.deviceOpen()) GTEST_SKIP() << "no sound driver here";

  audio.setVolume(16, 0.2);
  audio.play(cheers, 16, 4000);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_Playing(16), 0) << "streamed, not decoded onto the channel";
  EXPECT_EQ(Mix_VolumeMusic(-1), 26);
  ASSERT_TRUE(audio.untilCutOff().has_value());
  EXPECT_LE(*audio.untilCutOff(), 4000);
  EXPECT_TRUE(audio.closeWhenSilent().has_value()) << "the device stays while the stream plays";

  audio.fadeOut(16, 4000);
  EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
  audio.fadeOut(17, 10);
  EXPECT_EQ(Mix_PlayingMusic(), 1) << "another channel's fade leaves it alone";
  audio.setMuted(true);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  audio.setMuted(false);
  EXPECT_EQ(Mix_VolumeMusic(-1), 26);
  audio.setVolume(16, 0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), 64);
  audio.setVolume(16, 0.2);

  audio.pauseAll();
  EXPECT_EQ(Mix_PausedMusic(), 1);
  EXPECT_FALSE(audio.untilCutOff().has_value()) << "a paused stream's cut-off waits";
  audio.setInBackground(true);
  audio.resumeAll();
  EXPECT_EQ(Mix_PausedMusic(), 1) << "still in the background";
  audio.play(cheers, 16, 4000);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_FadingMusic(), MIX_NO_FADING) << "played again from the start, unfaded";
  EXPECT_EQ(Mix_PausedMusic(), 1) << "started in the background, it waits for the window";
  // Another stream played over one fading out, paused: the mixer would wait for that fade to
  // end, which it never does while paused (this test would hang).
  audio.fadeOut(16, 4000);
  audio.play(otherStream, 16, Audio::kWhole);
  EXPECT_EQ(Mix_FadingMusic(), MIX_NO_FADING);
  audio.play(cheers, 16, 4000);
  audio.setInBackground(false);
  EXPECT_EQ(Mix_PausedMusic(), 0);

  audio.play(click, 16, Audio::kWhole);
  EXPECT_EQ(Mix_PlayingMusic(), 0) << "a sound on its channel replaces it";
  EXPECT_EQ(Mix_Playing(16), 1);
  audio.play(cheers, 16, Audio::kWhole);
  EXPECT_EQ(Mix_Playing(16), 0) << "and it replaces the sound on its channel";
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_FALSE(audio.untilCutOff().has_value()) << "played whole";
  audio.play(click, Audio::kAnyChannel, Audio::kWhole);
  EXPECT_EQ(Mix_PlayingMusic(), 1) << "a sound on any free channel plays beside it";

  audio.stop(16);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  audio.stop(-1);
  EXPECT_FALSE(audio.closeWhenSilent().has_value());
  ASSERT_FALSE(audio.deviceOpen());

  // Opened again with the device, from the bytes it kept; cut off once its time has passed.
  audio.play(cheers, 16, 1);
  ASSERT_TRUE(audio.deviceOpen());
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  SDL_Delay(5);
  audio.cutOffDue();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// The browser's later asset package brings the sounds after the game has started: a sound
// missing when first looked for plays once its file is there, and while more files are coming
// its absence is no fault worth a line. A file that is there but broken stays silent, however
// often it is played. Decoded and streamed sounds alike.
class SdlAudioLateFiles : public ::testing::TestWithParam<bool> {};

TEST_P(SdlAudioLateFiles, ASoundThatArrivesLaterPlaysOnceItIsThere) {
  namespace fs = std::filesystem;
  const bool streamed = GetParam();
  const fs::path dir =
      fs::path(::testing::TempDir()) / (streamed ? "zq-late-streams" : "zq-late-sounds");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  SdlAudio audio(dir.string(), /*silenceBeforeClose=*/0);
  const auto load = [&](const char* file) {
    return streamed ? audio.loadStreamed(file) : audio.load(file);
  };
  const auto sounding = [&](int channel) {
    return streamed ? Mix_PlayingMusic() == 1 : Mix_Playing(channel) == 1;
  };
  Audio::Sound late = load("click.mp3");
  Audio::Sound broken = load("broken.mp3");
  Audio::Sound never = load("never.mp3");
  {
    std::FILE* f = std::fopen((dir / "broken.mp3").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF, but not a sound: only text in a file named like one", f);
    std::fclose(f);
  }
  audio.setMoreFilesComing(true);
  ::testing::internal::CaptureStderr();
  audio.warmUp();
  const std::string atOpen = ::testing::internal::GetCapturedStderr();
  if (!audio.deviceOpen()) GTEST_SKIP() << "no sound driver here";
  EXPECT_EQ(atOpen.find("click.mp3"), std::string::npos) << atOpen;
  EXPECT_EQ(atOpen.find("never.mp3"), std::string::npos) << atOpen;
  EXPECT_NE(atOpen.find("cannot load sound " + (dir / "broken.mp3").string()), std::string::npos)
      << "a broken file is a fault at once: " << atOpen;

  audio.play(late, 16, Audio::kWhole);
  EXPECT_FALSE(sounding(16)) << "nothing to play yet";

  fs::copy_file(fs::path(ZQ_ASSET_DIR) / "click.mp3", dir / "click.mp3");
  ::testing::internal::CaptureStderr();
  audio.filesArrived();
  const std::string arrived = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(arrived,
            "zorna-quiz: cannot load sound " + (dir / "never.mp3").string() + ": not found\n")
      << "only what is still missing once every file is in";
  audio.play(late, 16, Audio::kWhole);
  EXPECT_TRUE(sounding(16)) << "the file that arrived plays";
  audio.stop(16);

  fs::copy_file(fs::path(ZQ_ASSET_DIR) / "click.mp3", dir / "broken.mp3",
                fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(ZQ_ASSET_DIR) / "click.mp3", dir / "never.mp3");
  ::testing::internal::CaptureStderr();
  audio.play(broken, 17, Audio::kWhole);
  EXPECT_FALSE(sounding(17)) << "a broken file is not read again";
  audio.play(never, 16, Audio::kWhole);
  EXPECT_TRUE(sounding(16)) << "a missing file is still looked for when played";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "each fault is said once";
  audio.stop(-1);
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Sounds, SdlAudioLateFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Streamed" : "Decoded"; });

}  // namespace
}  // namespace zq
