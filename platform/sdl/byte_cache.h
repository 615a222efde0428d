#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zq {

// Values kept by key, each with the bytes it holds and the frame it was last used in.
//
// bytes() is always the sum of the bytes of the values held: add() is the only way in and
// erase() the only way out, which every drop goes through. A value is destroyed when it goes
// (the cache holds owners: textures and surfaces free themselves).
template <class Value>
class ByteCache {
 public:
  // The value of `key`, marked as used in `frame`; null when none is held.
  Value* use(const std::string& key, std::uint64_t frame) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.lastUsed = frame;
    return &it->second.value;
  }

  const Value* find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.value;
  }

  // Holds `value` under `key` (replacing what was there), used in `frame`.
  Value& add(const std::string& key, Value value, std::size_t bytes, std::uint64_t frame) {
    if (auto it = entries_.find(key); it != entries_.end()) erase(it);
    bytes_ += bytes;
    return entries_.emplace(key, Entry{std::move(value), bytes, frame}).first->second.value;
  }

  // The value of `key`, taken out of the cache; none when it is not held.
  std::optional<Value> take(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    std::optional<Value> value(std::move(it->second.value));
    erase(it);
    return value;
  }
  std::size_t bytes() const { return bytes_; }
  // The keys of the values not used in `frame`.
  std::vector<std::string> unusedKeys(std::uint64_t frame) const {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : entries_) {
      if (entry.lastUsed != frame) keys.push_back(key);
    }
    return keys;
  }

  // The keys of the values used in `frame`.
  std::vector<std::string> keysUsedIn(std::uint64_t frame) const {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : entries_) {
      if (entry.lastUsed == frame) keys.push_back(key);
    }
    return keys;
  }

  // Drops every value not used in `frame` for which `drop(key)` holds.
  template <class Drop>
  void dropUnused(std::uint64_t frame, Drop drop) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = it->second.lastUsed != frame && drop(it->first) ? erase(it) : std::next(it);
    }
  }

  // Drops values not used in `frame`, least recently used first, while more than `budget`
  // bytes are held.
  void trimUnused(std::uint64_t frame, std::size_t budget) {
    trimUnused(frame, budget, [](const std::string&, std::size_t) { return true; });
  }

  // The same among the values `pick(key, bytes)` selects: those not used in `frame` go, least
  // recently used first, while the selected ones hold more than `budget` bytes.
  template <class Pick>
  void trimUnused(std::uint64_t frame, std::size_t budget, Pick pick) {
    std::size_t held = 0;
    std::vector<std::pair<std::uint64_t, typename Map::iterator>> unused;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!pick(it->first, it->second.bytes)) continue;
      held += it->second.bytes;
      if (it->second.lastUsed != frame) unused.emplace_back(it->second.lastUsed, it);
    }
    if (held <= budget) return;
    std::sort(unused.begin(), unused.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [lastUsed, it] : unused) {
      if (held <= budget) break;
      held -= it->second.bytes;
      erase(it);
    }
  }

  // Whether any key starts with `prefix`.
  bool holdsKeyStartingWith(const std::string& prefix) const {
    auto it = entries_.lower_bound(prefix);
    return it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
  }

  // Whether any value held satisfies `test`.
  template <class Test>
  bool anyValue(Test test) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return test(entry.second.value); });
  }

 private:
  struct Entry {
    Value value;
    std::size_t bytes = 0;
    std::uint64_t lastUsed = 0;
  };
  using Map = std::map<std::string, Entry>;

  typename Map::iterator erase(typename Map::iterator it) {
    bytes_ -= it->second.bytes;
    return entries_.erase(it);
  }

  Map entries_;
  std::size_t bytes_ = 0;
};

}  // namespace zq
