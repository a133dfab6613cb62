#include "pdfcraft/pdf/imagecache/image_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace omnix::pdfcraft::imagecache {
namespace {

// A processor that counts its calls and makes an item of `bytes` data bytes
// and half as many mask bytes, all sharing one buffer.
struct Counting {
  std::atomic<int> calls{0};  // conversions run
  size_t bytes = 10;          // data bytes of each item
  Processor Fn() {
    return [this](std::string_view data) -> errors::Result<Item> {
      ++calls;
      Item it;
      it.Data = std::make_shared<const std::string>(bytes, data.empty() ? '-' : data[0]);
      it.Mask = std::make_shared<const std::string>(bytes / 2, 'm');
      it.ColorModel = "DeviceRGB";
      it.size = 12345;  // the cache sets the size itself
      return {std::move(it), nullptr};
    };
  }
};

TEST(ImageCache, SamePictureIsConvertedOnce) {
  ImageCache cache;
  Counting p;
  auto [a, err] = cache.Process("logo bytes", p.Fn());
  ASSERT_EQ(err, nullptr);
  auto [b, err2] = cache.Process(std::string("logo bytes"), p.Fn());
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(p.calls, 1);
  EXPECT_EQ(a, b);  // the same shared item
  EXPECT_EQ(a->size, 15);
  EXPECT_EQ(cache.Size(), 15);
  auto [c, err3] = cache.Process("flag bytes", p.Fn());
  ASSERT_EQ(err3, nullptr);
  EXPECT_EQ(p.calls, 2);
  EXPECT_NE(a, c);
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(Key("logo bytes"), Key(std::string("logo bytes")));
  EXPECT_EQ(Key(""), 0xEF46DB3751D8E999ull);  // XXH64 of nothing, seed 0
}

TEST(ImageCache, FailedConversionIsNotStored) {
  ImageCache cache;
  int calls = 0;
  auto failing = [&calls](std::string_view) -> errors::Result<Item> {
    ++calls;
    return {{}, errors::Foreign("broken picture")};
  };
  for (int i = 0; i < 2; ++i) {
    auto [item, err] = cache.Process("bad", failing);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errors::Text(err), "broken picture");
    EXPECT_EQ(item, nullptr);
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Size(), 0);
}

TEST(ImageCache, PastTheLimitOldestGoFirst) {
  ImageCache cache;  // 100 MiB
  Counting p;
  p.bytes = 30 << 20;  // 45 MiB an item with its mask
  for (const char* name : {"a", "b"}) ASSERT_EQ(cache.Process(name, p.Fn()).err, nullptr);
  EXPECT_EQ(cache.Size(), 2 * 45 << 20);
  // The third brings the total to 135 MiB: "a", the oldest, goes.
  ASSERT_EQ(cache.Process("c", p.Fn()).err, nullptr);
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(cache.Size(), 2 * 45 << 20);
  ASSERT_EQ(cache.Process("b", p.Fn()).err, nullptr);
  EXPECT_EQ(p.calls, 3);  // still stored
  ASSERT_EQ(cache.Process("a", p.Fn()).err, nullptr);
  EXPECT_EQ(p.calls, 4);  // converted again

  // An item above the whole limit is answered, and not kept.
  p.bytes = 80 << 20;
  auto [big, err] = cache.Process("huge", p.Fn());
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(big->Data->size(), size_t{80} << 20);
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Size(), 0);
}

TEST(ImageCache, ConcurrentMissesGiveCompleteItems) {
  for (int round = 0; round < 20; ++round) {
    ImageCache cache;
    Counting p;
    p.bytes = 1000;
    constexpr int kThreads = 8;
    std::vector<ItemPtr> got(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        // Half the threads share one picture, the others have their own.
        const std::string data = t % 2 == 0 ? "shared" : "own " + std::to_string(t);
        auto [item, err] = cache.Process(data, p.Fn());
        if (err == nullptr) got[t] = item;
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_NE(got[t], nullptr);
      EXPECT_EQ(got[t]->Data->size(), 1000u);
      EXPECT_EQ(got[t]->size, 1500);
    }
    EXPECT_EQ(cache.Count(), 5u);
    // Replacing stores subtract what they replace: each key counts once.
    EXPECT_EQ(cache.Size(), 5 * 1500);
    EXPECT_GE(p.calls, 5);
  }
}

}  // namespace
}  // namespace omnix::pdfcraft::imagecache
