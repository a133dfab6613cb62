// Readers, writers and the memory saver on one list at once: lookups through
// the primary and a secondary key, first lookups after every reset, changes and
// idle unloads. Checks what each reader sees; ThreadSanitizer checks the rest.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

struct Row {
  int64_t ID;        // primary key
  int64_t OrderPos;  // sort position
  std::string Name;  // secondary key
};
using RowPtr = std::shared_ptr<const Row>;

// "n0" to "n4".
std::string nameOfNumber(int64_t n) { return std::string(1, 'n') + static_cast<char>('0' + n); }

TEST(Concurrency, ListWithKeysUnderReadersWritersAndUnloads) {
  constexpr int64_t kIDs = 64;
  constexpr int kReaders = 3;
  constexpr int kWrites = 1500;
  FakeClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)));

  auto nameOf = [](int64_t id, int64_t version) { return nameOfNumber((id + version) % 5); };
  auto nameKey = NewIndexKey<RowPtr, std::string>([](const RowPtr& r) { return r->Name; });
  List<RowPtr, int64_t> list(
      [&] {
        std::vector<RowPtr> rows;
        for (int64_t id = 0; id < kIDs; id += 2) {
          rows.push_back(std::make_shared<const Row>(Row{id, id % 7, nameOf(id, 0)}));
        }
        return errors::Result<std::vector<RowPtr>>{rows, nullptr};
      },
      [](const RowPtr& r) { return r->ID; }, 60s);
  list.SetSorter([](const RowPtr& a, const RowPtr& b) {
    if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
    return a->ID < b->ID;
  });
  list.AddKey(nameKey);

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::latch start(kReaders + 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int64_t i = t; !done; ++i) {
        (void)list.Read([&](auto& r) {
          auto [row, ok] = r.GetByPK(i % kIDs);
          if (ok && row->ID != i % kIDs) ++wrong;
          const std::string name = nameOfNumber(i % 5);
          for (const RowPtr& x : nameKey->GetItems(r, name)) {
            if (x->Name != name) ++wrong;
          }
          int64_t prevPos = -1;
          r.Iterate([&](const RowPtr& x) {
            if (x->OrderPos < prevPos) ++wrong;
            prevPos = x->OrderPos;
          });
          return errors::Error{};
        });
      }
    });
  }
  threads.emplace_back([&] {  // the memory saver
    start.arrive_and_wait();
    while (!done) {
      clock.Advance(30s);
      list.ReduceMem();
      std::this_thread::yield();
    }
  });
  start.arrive_and_wait();
  for (int w = 0; w < kWrites; ++w) {
    const int64_t id = (w * 7) % kIDs;
    ASSERT_EQ(list.Write([&](auto& wr) {
      if (w % 5 == 4) {
        wr.RemovePK(id);
      } else {
        wr.AddOrUpdate(std::make_shared<const Row>(Row{id, (id + w) % 7, nameOf(id, w)}));
      }
      return errors::Error{};
    }),
              nullptr);
  }
  done = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace omnix::locked
