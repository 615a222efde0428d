#include "platform/sdl/byte_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zq {
namespace {

// A value that notes its key in `gone` when it is destroyed, as a texture's owner frees it.
struct Noted {
  struct Note {
    std::string key;
    std::set<std::string>* gone;
    ~Note() { gone->insert(key); }
  };
  std::unique_ptr<Note> note;
};

TEST(ByteCache, CountsTheBytesOfWhatItHoldsAndDropsTheLeastRecentlyUsedFirst) {
  struct Step {
    const char* name;
    std::uint64_t frame;
    std::size_t budget;
    std::set<std::string> dropped;  // by the trim at the end of the frame
  };
  std::set<std::string> gone;
  ByteCache<Noted> cache;
  auto add = [&](const std::string& key, std::size_t bytes, std::uint64_t frame) {
    cache.add(key, {std::make_unique<Noted::Note>(Noted::Note{key, &gone})}, bytes, frame);
  };
  add("a", 100, 1);
  add("b", 200, 2);
  add("c", 300, 3);
  add("d", 400, 4);
  ASSERT_EQ(cache.bytes(), 1000u);
  cache.use("a", 5);  // a is now the most recent but one
  const Step steps[] = {
      // Under its budget, nothing goes.
      {"under budget", 6, 1000, {}},
      // Over it, the oldest go until it fits: b (frame 2), then c (frame 3).
      {"over budget", 6, 600, {"b", "c"}},
      // What was used in the frame itself stays, over budget or not.
      {"used this frame", 4, 0, {"a"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    gone.clear();
    cache.trimUnused(step.frame, step.budget);
    EXPECT_EQ(gone, step.dropped);
  }
  EXPECT_EQ(cache.bytes(), 400u);
  EXPECT_NE(cache.find("d"), nullptr);

  // A value added again under its key replaces the old one, whose bytes go with it.
  gone.clear();
  add("d", 50, 7);
  EXPECT_EQ(gone, std::set<std::string>{"d"});
  EXPECT_EQ(cache.bytes(), 50u);
  add("e", 70, 7);
  add("f", 80, 6);
  EXPECT_TRUE(cache.holdsKeyStartingWith("e"));
  EXPECT_FALSE(cache.holdsKeyStartingWith("g"));

  // A drop by key spares what was used in the frame.
  gone.clear();
  cache.dropUnused(7, [](const std::string&) { return true; });
  EXPECT_EQ(gone, std::set<std::string>{"f"});
  EXPECT_EQ(cache.bytes(), 120u);
}

// A trim among the values a test picks: only theirs count against the budget, and only they go.
TEST(ByteCache, ATrimAmongPickedValuesCountsAndDropsOnlyThose) {
  struct Case {
    const char* name;
    std::size_t budget;
    std::set<std::string> dropped;
  };
  // "big" is never picked; of the small ones, "s3" was used in the frame of the trim.
  const Case cases[] = {
      {"the picked fit, though all together do not", 600, {}},
      {"oldest picked first", 500, {"s1"}},
      {"down to what the frame used", 0, {"s1", "s2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> gone;
    ByteCache<Noted> cache;
    auto add = [&](const std::string& key, std::size_t bytes, std::uint64_t frame) {
      cache.add(key, {std::make_unique<Noted::Note>(Noted::Note{key, &gone})}, bytes, frame);
    };
    add("big", 1000, 1);
    add("s1", 100, 2);
    add("s2", 200, 3);
    add("s3", 300, 9);
    gone.clear();
    cache.trimUnused(9, c.budget,
                     [](const std::string& key, std::size_t) { return key.front() == 's'; });
    EXPECT_EQ(gone, c.dropped);
    EXPECT_NE(cache.find("big"), nullptr);
    EXPECT_NE(cache.find("s3"), nullptr);
  }
}

}  // namespace
}  // namespace zq
