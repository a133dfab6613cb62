// The lifecycle that every container shares, run against each kind: lazy
// loading, failed loads, use stamps and idle unloading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/array.h"
#include "omnixserver/pkg/events/memdb/gen/locked/doublemap.h"
#include "omnixserver/pkg/events/memdb/gen/locked/item.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/gen/locked/test_peer.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

struct Rec {
  int64_t ID;  // primary key
};
using RecPtr = std::shared_ptr<const Rec>;

// What a loader does and how often it ran.
struct Probe {
  std::atomic<int> calls{0};   // loader calls so far
  errors::Error fail;          // returned by the loader when set
  FakeClock* clock = nullptr;  // moved on by `loadTime` during each load when set
  std::chrono::seconds loadTime{0};

  // Counts the call and says whether the load fails.
  errors::Error enter() {
    ++calls;
    if (clock) clock->Advance(loadTime);
    return fail;
  }
};

std::vector<RecPtr> threeRecs() {
  return {std::make_shared<const Rec>(Rec{1}), std::make_shared<const Rec>(Rec{2}),
          std::make_shared<const Rec>(Rec{3})};
}

int64_t recID(const RecPtr& r) { return r->ID; }

// One adapter per container kind: make one with a loader of three items (or
// none), read its size, write to it. A callback that does not run leaves the
// size at -1.
struct ItemKind {
  using Value = std::shared_ptr<const std::vector<RecPtr>>;
  using C = Item<Value>;
  static constexpr bool kReadCallback = true;
  static std::unique_ptr<C> Make(Probe* p, std::chrono::nanoseconds ttl) {
    C::Loader loader;
    if (p) {
      loader = [p]() -> errors::Result<Value> {
        if (errors::Error err = p->enter()) return {nullptr, err};
        return {std::make_shared<const std::vector<RecPtr>>(threeRecs()), nullptr};
      };
    }
    return NewItem<Value>(loader, ttl);
  }
  static errors::Error Read(C& c, int64_t& size) {
    return c.Read([&](const Value& v) {
      size = v ? static_cast<int64_t>(v->size()) : 0;
      return errors::Error{};
    });
  }
  static errors::Error Write(C& c, int64_t& size) {
    return c.Write([&](const Value& v) -> errors::Result<Value> {
      size = v ? static_cast<int64_t>(v->size()) : 0;
      return {v, nullptr};
    });
  }
};

template <class C>
typename C::Loader vectorLoader(Probe* p) {
  if (!p) return {};
  return [p]() -> errors::Result<std::vector<RecPtr>> {
    if (errors::Error err = p->enter()) return {{}, err};
    return {threeRecs(), nullptr};
  };
}

// Read and Write through callbacks that take a view with Length.
template <class C>
errors::Error readLength(C& c, int64_t& size) {
  return c.Read([&](auto& r) {
    size = r.Length();
    return errors::Error{};
  });
}
template <class C>
errors::Error writeLength(C& c, int64_t& size) {
  return c.Write([&](auto& w) {
    size = w.Length();
    return errors::Error{};
  });
}

struct ListKind {
  using C = List<RecPtr, int64_t>;
  static constexpr bool kReadCallback = true;
  static std::unique_ptr<C> Make(Probe* p, std::chrono::nanoseconds ttl) {
    return NewList<RecPtr, int64_t>(vectorLoader<C>(p), recID, ttl);
  }
  static errors::Error Read(C& c, int64_t& size) { return readLength(c, size); }
  static errors::Error Write(C& c, int64_t& size) { return writeLength(c, size); }
};

struct MapKind {
  using C = Map<RecPtr, int64_t>;
  static constexpr bool kReadCallback = true;
  static std::unique_ptr<C> Make(Probe* p, std::chrono::nanoseconds ttl) {
    return std::make_unique<C>(vectorLoader<C>(p), recID, ttl);
  }
  static errors::Error Read(C& c, int64_t& size) { return readLength(c, size); }
  static errors::Error Write(C& c, int64_t& size) { return writeLength(c, size); }
};

struct DoubleMapKind {
  using C = DoubleMap<RecPtr, int64_t>;
  static constexpr bool kReadCallback = false;  // Read hands out a reader instead
  static std::unique_ptr<C> Make(Probe* p, std::chrono::nanoseconds ttl) {
    return std::make_unique<C>(vectorLoader<C>(p), recID, ttl);
  }
  static errors::Error Read(C& c, int64_t& size) {
    auto [reader, err] = c.Read();
    size = reader.Length();
    return err;
  }
  static errors::Error Write(C& c, int64_t& size) { return writeLength(c, size); }
};

struct ArrayKind {
  using C = Array<RecPtr, int32_t>;
  static constexpr bool kReadCallback = true;
  static std::unique_ptr<C> Make(Probe* p, std::chrono::nanoseconds ttl) {
    C::Loader loader;
    if (p) {
      loader = [p]() -> ArrayLoad<RecPtr, int32_t> {
        if (errors::Error err = p->enter()) return {{}, {}, err};
        return {threeRecs(), {1, 2, 3}, nullptr};
      };
    }
    return std::make_unique<C>(loader, ttl, 1000);
  }
  static errors::Error Read(C& c, int64_t& size) {
    return c.Read([&](auto& r) {
      size = r.Count();
      return errors::Error{};
    });
  }
  static errors::Error Write(C& c, int64_t& size) {
    return c.Write([&](auto& w) {
      size = w.Count();
      return errors::Error{};
    });
  }
};

template <class Kind>
class LifecycleTest : public testing::Test {
 protected:
  // 2024-01-01 00:00:00 UTC.
  static constexpr Clock::time_point kStart{std::chrono::seconds(1704067200)};
  FakeClock clock{kStart};
  Probe probe;
};

using Kinds = testing::Types<ItemKind, ListKind, MapKind, DoubleMapKind, ArrayKind>;
TYPED_TEST_SUITE(LifecycleTest, Kinds);

TYPED_TEST(LifecycleTest, NeverAccessedIsNeverLoaded) {
  auto c = TypeParam::Make(&this->probe, 600s);
  this->clock.Advance(3600s);
  c->ReduceMem();
  EXPECT_FALSE(c->IsLoaded());
  EXPECT_EQ(this->probe.calls, 0);
  EXPECT_EQ(TestPeer::lastUse(*c), 0);
}

TYPED_TEST(LifecycleTest, WithoutLoaderFirstAccessLoadsEmpty) {
  for (bool viaWrite : {false, true}) {
    SCOPED_TRACE(viaWrite ? "Write" : "Read");
    auto c = TypeParam::Make(nullptr, 600s);
    int64_t size = -1;
    errors::Error err = viaWrite ? TypeParam::Write(*c, size) : TypeParam::Read(*c, size);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(c->IsLoaded());
  }
}

TYPED_TEST(LifecycleTest, FailedLoadReturnsErrorAndIsRetried) {
  auto c = TypeParam::Make(&this->probe, 600s);
  this->probe.fail = errors::New("disk gone");

  int64_t size = -1;
  EXPECT_EQ(TypeParam::Read(*c, size), this->probe.fail);  // unchanged, not wrapped
  EXPECT_EQ(size, TypeParam::kReadCallback ? -1 : 0);      // no callback, or a reader without items
  EXPECT_FALSE(c->IsLoaded());

  size = -1;
  EXPECT_EQ(TypeParam::Write(*c, size), this->probe.fail);
  EXPECT_EQ(size, -1);
  EXPECT_FALSE(c->IsLoaded());
  EXPECT_EQ(this->probe.calls, 2);

  this->probe.fail = nullptr;
  EXPECT_EQ(TypeParam::Read(*c, size), nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_TRUE(c->IsLoaded());
  EXPECT_EQ(this->probe.calls, 3);
}

TYPED_TEST(LifecycleTest, LoadedOnceAcrossAccesses) {
  auto c = TypeParam::Make(&this->probe, 600s);
  int64_t size = -1;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(TypeParam::Read(*c, size), nullptr);
    ASSERT_EQ(TypeParam::Write(*c, size), nullptr);
  }
  EXPECT_EQ(size, 3);
  EXPECT_EQ(this->probe.calls, 1);
}

TYPED_TEST(LifecycleTest, ZeroCacheTimeNeverUnloads) {
  auto c = TypeParam::Make(&this->probe, 0s);
  int64_t size = -1;
  ASSERT_EQ(TypeParam::Read(*c, size), nullptr);
  this->clock.Advance(24h * 400);
  c->ReduceMem();
  EXPECT_TRUE(c->IsLoaded());
}

// Idle unloading, from different starting instants: a whole second; just
// before the next second (the stamp is floored, so the unload comes up to a
// second early); and after the signed 32-bit seconds run out in 2038.
TYPED_TEST(LifecycleTest, UnloadsAfterCacheTimeAndReloads) {
  struct Case {
    const char* name;
    Clock::time_point start;
    std::chrono::milliseconds idleBeforeUnload;  // real idle time at which the unload happens
  };
  const Case cases[] = {
      {"whole second", Clock::time_point(std::chrono::seconds(1704067200)), 600000ms},
      {"late in a second", Clock::time_point(std::chrono::milliseconds(1704067200900)), 599100ms},
      {"year 2040", Clock::time_point(std::chrono::seconds(2208988800)), 600000ms},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    this->clock.Set(tc.start);
    Probe probe;
    auto c = TypeParam::Make(&probe, 600s);
    int64_t size = -1;
    ASSERT_EQ(TypeParam::Read(*c, size), nullptr);

    c->ReduceMem();  // right after the access: nothing to do
    EXPECT_TRUE(c->IsLoaded());
    this->clock.Set(tc.start + tc.idleBeforeUnload - 1ms);
    c->ReduceMem();
    EXPECT_TRUE(c->IsLoaded());
    this->clock.Set(tc.start + tc.idleBeforeUnload);
    c->ReduceMem();
    EXPECT_FALSE(c->IsLoaded());

    size = -1;
    ASSERT_EQ(TypeParam::Read(*c, size), nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(probe.calls, 2);
  }
}

TYPED_TEST(LifecycleTest, EveryAccessRestartsTheIdleTime) {
  auto c = TypeParam::Make(&this->probe, 600s);
  int64_t size = -1;
  ASSERT_EQ(TypeParam::Read(*c, size), nullptr);
  this->clock.Advance(500s);
  ASSERT_EQ(TypeParam::Write(*c, size), nullptr);
  this->clock.Advance(500s);
  c->ReduceMem();
  EXPECT_TRUE(c->IsLoaded());
  ASSERT_EQ(TypeParam::Read(*c, size), nullptr);
  this->clock.Advance(500s);
  c->ReduceMem();
  EXPECT_TRUE(c->IsLoaded());
  this->clock.Advance(100s);
  c->ReduceMem();
  EXPECT_FALSE(c->IsLoaded());
}

// Read stamps again once its load is done; Write keeps the stamp it took
// before the load.
TYPED_TEST(LifecycleTest, StampAfterSlowLoad) {
  const int32_t before = getNow();
  this->probe.clock = &this->clock;
  this->probe.loadTime = 7s;

  auto viaRead = TypeParam::Make(&this->probe, 600s);
  int64_t size = -1;
  ASSERT_EQ(TypeParam::Read(*viaRead, size), nullptr);
  EXPECT_EQ(TestPeer::lastUse(*viaRead), before + 7);

  auto viaWrite = TypeParam::Make(&this->probe, 600s);
  ASSERT_EQ(TypeParam::Write(*viaWrite, size), nullptr);
  EXPECT_EQ(TestPeer::lastUse(*viaWrite),
            before + 7);  // the Write's own stamp, taken before its load
  EXPECT_EQ(getNow(), before + 14);
}

TYPED_TEST(LifecycleTest, ConcurrentFirstReadersLoadOnce) {
  constexpr int kReaders = 8;
  for (int round = 0; round < 20; ++round) {
    Probe probe;
    auto c = TypeParam::Make(&probe, 600s);
    std::latch start(kReaders);
    std::atomic<int> sawAll{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
      readers.emplace_back([&] {
        start.arrive_and_wait();
        int64_t size = -1;
        if (TypeParam::Read(*c, size) == nullptr && size == 3) ++sawAll;
      });
    }
    for (auto& t : readers) t.join();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(sawAll, kReaders);
  }
}

}  // namespace
}  // namespace omnix::locked
