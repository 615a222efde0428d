#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace zq {

using TimerId = std::uint64_t;

// The virtual clock never passes this (about 146 million years), so a deadline set from it
// cannot overflow.
inline constexpr Ms kLatestTime = Ms{1} << 62;

// One-shot timers on integer milliseconds. Each timer has an owner; cancelling an owner drops
// all of its timers, which is how a timer dies with the view that set it.
class Clock {
 public:
  using Callback = std::function<void()>;

  Ms now() const { return now_; }
  void setNow(Ms t) { now_ = t; }

  TimerId schedule(Ms delay, ObjectId owner, Callback callback);
  void cancel(TimerId id);
  void cancelOwnedBy(ObjectId owner);

  std::optional<Ms> nextDeadline() const;

  // Takes the earliest timer due at or before `limit` (ties in the order they were set) and
  // moves the clock to its deadline. Returns nothing when no timer is due.
  std::optional<Callback> popDue(Ms limit);

 private:
  struct Timer {
    Ms due;
    TimerId id;
    ObjectId owner;
    Callback callback;
  };
  std::vector<Timer>::const_iterator earliest() const;
  Ms now_ = 0;
  TimerId nextId_ = 1;
  std::vector<Timer> timers_;
};

}  // namespace zq
