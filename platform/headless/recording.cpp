/*
 * Keeps a record in place of real sound and ads: a loaded file becomes an index into a list of
 * names, which play turns back into the name it counts and logs, while ad events go to the
 * listener init stored.
 */
#include "platform/headless/recording.h"

namespace zq {

Audio::Sound RecordingAudio::load(const std::string& file) {
  names_.push_back(file);
  // The handle is the name's index, so loading a file twice gives two handles that count under one
  // name.
  return static_cast<Sound>(names_.size() - 1);
}

Audio::Sound RecordingAudio::loadStreamed(const std::string& file) {
  streamed.insert(file);
  return load(file);
}

void RecordingAudio::play(Sound sound, int channel, Ms duration) {
  if (sound < 0 || sound >= static_cast<Sound>(names_.size())) return;
  const std::string& name = names_[static_cast<std::size_t>(sound)];
  ++played[name];
  calls.push_back("play " + name + " " + std::to_string(channel) + " " + std::to_string(duration));
}

void RecordingAudio::log(const char* what, int channel, Ms arg) {
  std::string line = std::string(what) + " " + std::to_string(channel);
  // Zero is still written; only a negative arg, the default, is left out.
  if (arg >= 0) line += " " + std::to_string(arg);
  calls.push_back(line);
}

void ScriptedAdClient::init(const std::string& p, const std::string& id, AdListener listener) {
  initialised = true;
  provider = p;
  appId = id;
  // Read before the move below, which may empty the source.
  hasListener = static_cast<bool>(listener);
  listener_ = std::move(listener);
}

bool ScriptedAdClient::deliver(const AdEvent& event) {
  if (!listener_) return false;
  listener_(event);
  return true;
}

}  // namespace zq
