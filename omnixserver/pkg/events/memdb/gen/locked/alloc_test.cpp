// Reads of a loaded container allocate nothing. Counts calls of the global
// operator new on the reading thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/array.h"
#include "omnixserver/pkg/events/memdb/gen/locked/doublemap.h"
#include "omnixserver/pkg/events/memdb/gen/locked/item.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map.h"

namespace {
thread_local int64_t allocations = 0;  // operator new calls on this thread
}  // namespace

// GCC takes a replaced operator new for the built-in one and then warns that
// free does not match it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

struct Rec {
  int64_t ID;  // primary key
};
using RecPtr = std::shared_ptr<const Rec>;

std::vector<RecPtr> recs(int n) {
  std::vector<RecPtr> out;
  for (int i = 0; i < n; ++i) out.push_back(std::make_shared<const Rec>(Rec{i}));
  return out;
}

errors::Result<std::vector<RecPtr>> load100() { return {recs(100), nullptr}; }
int64_t recID(const RecPtr& r) { return r->ID; }

// Operator new calls made by `reads` repetitions of fn, after one warm-up call
// that loads the container and builds its key maps.
template <class Fn>
int64_t allocationsOf(Fn&& fn, int reads = 1000) {
  fn();
  const int64_t before = allocations;
  for (int i = 0; i < reads; ++i) fn();
  return allocations - before;
}

TEST(Allocations, ReadsOfLoadedContainersAllocateNothing) {
  auto item = NewItem<RecPtr>([] { return errors::Result<RecPtr>{recs(1)[0], nullptr}; }, 600s);
  List<RecPtr, int64_t> list(load100, recID, 600s);
  list.SetSorter([](const RecPtr& a, const RecPtr& b) { return a->ID < b->ID; });
  Map<RecPtr, int64_t> map(load100, recID, 600s);
  DoubleMap<RecPtr, int64_t> dmap(load100, recID, 600s);
  Array<RecPtr, int32_t> array(
      [] {
        ArrayLoad<RecPtr, int32_t> out{recs(100), {}, nullptr};
        for (int32_t k = 0; k < 100; ++k) out.keys.push_back(k);
        return out;
      },
      600s, 1000);
  int64_t sum = 0;  // keeps the reads from being optimised away

  EXPECT_EQ(allocationsOf([&] {
              (void)item->Read([&](const RecPtr& r) {
                sum += r->ID;
                return errors::Error{};
              });
            }),
            0);
  EXPECT_EQ(allocationsOf([&] {
              (void)list.Read([&](auto& r) {
                sum += r.GetByPK(42).first->ID + r.Length();
                sum += r.Find([](const RecPtr& x) { return x->ID == 50; }).first->ID;
                r.Iterate([&](const RecPtr& x) { sum += x->ID; });
                return r.IterateErr([&](const RecPtr& x) -> errors::Error {
                  sum += x->ID;
                  return nullptr;
                });
              });
            }),
            0);
  EXPECT_EQ(allocationsOf([&] {
              (void)map.Read([&](auto& r) {
                sum += r.GetByPK(42).first->ID + r.Length();
                sum += r.Find([](const RecPtr& x) { return x->ID == 50; }).first->ID;
                r.Iterate([&](const RecPtr& x) { sum += x->ID; });
                return errors::Error{};
              });
            }),
            0);
  EXPECT_EQ(allocationsOf([&] {
              auto [r, err] = dmap.Read();
              sum += r.GetByPK(42).first->ID + r.Length();
              r.Iterate([&](const RecPtr& x) { sum += x->ID; });
            }),
            0);
  EXPECT_EQ(allocationsOf([&] {
              (void)array.Read([&](auto& r) {
                sum += r.Get(42).first->ID + r.Count();
                r.IterateKey([&](const RecPtr& x, int32_t k) { sum += x->ID + k; });
                return errors::Error{};
              });
            }),
            0);
  EXPECT_GT(sum, 0);
}

// The counter itself works: a read that makes a new list allocates.
TEST(Allocations, CounterSeesNewLists) {
  List<RecPtr, int64_t> list(load100, recID, 600s);
  EXPECT_GT(allocationsOf(
                [&] {
                  (void)list.Read([](auto& r) {
                    auto all = r.GetAll();
                    return errors::Error{};
                  });
                },
                10),
            0);
}

}  // namespace
}  // namespace omnix::locked
