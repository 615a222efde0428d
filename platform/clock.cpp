/*
 * Keeps one-shot timers in an unsorted vector, finds the next one by a linear scan, and turns a
 * colour into hex text. popDue hands back one callback per call with the clock already moved to
 * its deadline; the caller runs it.
 */
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zq {

std::string toHex(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

TimerId Clock::schedule(Ms delay, ObjectId owner, Callback callback) {
  TimerId id = nextId_++;
  // A negative delay counts as 0 and a huge one is cut to the room left above now, so the sum
  // cannot overflow: at 100, a delay of -5 is due at 100.
  const Ms due = now_ + std::clamp<Ms>(delay, 0, std::numeric_limits<Ms>::max() - now_);
  timers_.push_back({due, id, owner, std::move(callback)});
  return id;
}

void Clock::cancel(TimerId id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

void Clock::cancelOwnedBy(ObjectId owner) {
  std::erase_if(timers_, [owner](const Timer& t) { return t.owner == owner; });
}

// The timer due first; ties go in the order they were set.
std::vector<Clock::Timer>::const_iterator Clock::earliest() const {
  return std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.id < b.id;
  });
}

std::optional<Ms> Clock::nextDeadline() const {
  if (timers_.empty()) return std::nullopt;
  return earliest()->due;
}

std::optional<Clock::Callback> Clock::popDue(Ms limit) {
  // Turns the const iterator into a mutable one, so the callback can be moved out; with no timers
  // it is end().
  auto it = timers_.begin() + (earliest() - timers_.cbegin());
  if (it == timers_.end() || it->due > limit) return std::nullopt;
  // An overdue timer must not turn the clock back: at 500, one due at 300 leaves it at 500.
  now_ = std::max(now_, it->due);
  Callback callback = std::move(it->callback);
  timers_.erase(it);
  return callback;
}

}  // namespace zq
