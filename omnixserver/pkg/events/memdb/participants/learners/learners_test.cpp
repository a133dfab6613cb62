#include "omnixserver/pkg/events/memdb/participants/learners/learners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lib/information/information.h"
#include "lib/information/testing.h"

namespace omnix::learners {
namespace {

using namespace std::chrono_literals;

// Long enough for any worker on a loaded machine; the tests never wait this
// long when the code is right.
constexpr auto kPatience = 10s;

// Waits until pred() holds, at most kPatience; gives whether it held.
template <class Pred>
bool eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A gate the handler waits at until the test opens it.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mux_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    --waiting_;
  }
  void Open() {
    std::lock_guard lock(mux_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits until a handler waits at the gate.
  bool AwaitHandler() {
    std::unique_lock lock(mux_);
    return cv_.wait_for(lock, kPatience, [&] { return waiting_ > 0; });
  }

 private:
  std::mutex mux_;              // guards the members below
  std::condition_variable cv_;  // signals open_ and waiting_
  bool open_ = false;           // handlers pass
  int waiting_ = 0;             // handlers at the gate
};

// What a handler saw, and how many handlers ran at the same time.
struct Record {
  std::mutex mux;                     // guards seen
  std::vector<std::string> seen;      // items handed on, in order
  std::atomic<int> active{0};         // handlers running now
  std::atomic<int> maxActive{0};      // most handlers ever running at once
  std::set<std::thread::id> threads;  // workers that handed items on

  void Enter() {
    const int now = ++active;
    int max = maxActive.load();
    while (now > max && !maxActive.compare_exchange_weak(max, now)) {
    }
  }
  void Leave(std::string item) {
    std::lock_guard lock(mux);
    seen.push_back(std::move(item));
    threads.insert(std::this_thread::get_id());
    --active;
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mux);
    return seen;
  }
};

TEST(AddressIsValidTest, CityWithoutAt) {
  struct Case {
    address a;
    bool want;
  };
  const Case cases[] = {{{"12345", "Berlin", "DE"}, true},
                        {{"", "", ""}, true},
                        {{"12345", "a@b.de", "DE"}, false},
                        {{"12345", "@", ""}, false},
                        {{"1@2", "Berlin", "D@E"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.city);
    EXPECT_EQ(addressIsValid(c.a), c.want);
  }
}

TEST(LearnerTest, AddNeverWaitsForTheReferenceDataAndOneWorkerTakesAllInOrder) {
  Gate gate;
  Record rec;
  NameProcessor p([&](const name& n) {
    rec.Enter();
    if (n.firstname == "first") gate.Wait();
    rec.Leave(n.firstname + "/" + n.sex);
  });
  EXPECT_FALSE(p.running());
  p.add("first", "f");
  ASSERT_TRUE(gate.AwaitHandler());
  // The worker is stuck in the reference data; queueing goes on at once, from
  // many tasks, and starts no second worker.
  const auto start = std::chrono::steady_clock::now();
  p.add("second", "m");
  std::vector<std::thread> jobs;
  for (int j = 0; j < 4; ++j) {
    jobs.emplace_back([&p, j] {
      for (int i = 0; i < 25; ++i) p.add("job" + std::to_string(j), std::to_string(i));
    });
  }
  for (auto& t : jobs) t.join();
  p.add("last", "x");
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
  EXPECT_TRUE(p.running());
  EXPECT_EQ(rec.Seen().size(), 0u);

  gate.Open();
  ASSERT_TRUE(eventually([&] { return !p.running(); }));
  const auto seen = rec.Seen();
  ASSERT_EQ(seen.size(), 103u);
  EXPECT_EQ(seen.front(), "first/f");
  EXPECT_EQ(seen[1], "second/m");
  EXPECT_EQ(seen.back(), "last/x");
  // Each job's items in the order it queued them.
  for (int j = 0; j < 4; ++j) {
    int next = 0;
    for (const auto& s : seen) {
      if (s.rfind("job" + std::to_string(j) + "/", 0) == 0) {
        EXPECT_EQ(s, "job" + std::to_string(j) + "/" + std::to_string(next));
        ++next;
      }
    }
    EXPECT_EQ(next, 25);
  }
  EXPECT_EQ(rec.maxActive.load(), 1);
  EXPECT_EQ(rec.threads.size(), 1u);

  // The next item after the worker ended starts a new one.
  p.add("again", "f");
  ASSERT_TRUE(eventually([&] { return rec.Seen().size() == 104; }));
  ASSERT_TRUE(eventually([&] { return !p.running(); }));
  EXPECT_EQ(rec.Seen().back(), "again/f");
}

TEST(LearnerTest, AddressesWithAtInTheCityAreDropped) {
  Record rec;
  AddressProcessor p([&](const address& a) {
    rec.Enter();
    rec.Leave(a.zip + "|" + a.city + "|" + a.coutry);
  });
  p.add("1", "me@example.org", "DE");
  EXPECT_FALSE(p.running());
  p.add("2", "Town", "XX");
  p.add("3", "", "");
  ASSERT_TRUE(eventually([&] { return !p.running(); }));
  EXPECT_EQ(rec.Seen(), (std::vector<std::string>{"2|Town|XX", "3||"}));
}

TEST(LearnerTest, AGoneLearnerDropsItsQueueAfterTheItemInHand) {
  Gate gate;
  Record rec;
  std::atomic<bool> inHandDone{false};
  auto p = std::make_unique<NameProcessor>([&](const name& n) {
    rec.Enter();
    if (n.firstname == "inhand") {
      gate.Wait();
      inHandDone = true;
    }
    rec.Leave(n.firstname);
  });
  p->add("inhand", "f");
  ASSERT_TRUE(gate.AwaitHandler());
  for (int i = 0; i < 10; ++i) p->add("queued" + std::to_string(i), "m");

  auto gone = std::async(std::launch::async, [&] { p.reset(); });
  // The learner waits for the item in hand...
  EXPECT_EQ(gone.wait_for(50ms), std::future_status::timeout);
  gate.Open();
  gone.get();
  // ...and nothing else is handed on after it.
  EXPECT_TRUE(inHandDone.load());
  EXPECT_EQ(rec.Seen(), std::vector<std::string>{"inhand"});
}

TEST(LearnerTest, APanicOfTheReferenceDataEndsNeitherWorkerNorProcess) {
  Record rec;
  NameProcessor p([&](const name& n) {
    rec.Enter();
    if (n.firstname == "bad") {
      --rec.active;
      throw std::runtime_error("broken store");
    }
    rec.Leave(n.firstname);
  });
  p.add("bad", "f");
  p.add("good", "m");
  ASSERT_TRUE(eventually([&] { return !p.running(); }));
  EXPECT_EQ(rec.Seen(), std::vector<std::string>{"good"});
}

// The learners of the process feed the server's reference data.
TEST(LearnerTest, ProcessLearnersTeachTheReferenceData) {
  information::testing::TempDir dir;
  information::testing::CopyFixture(dir, "fixture_Countries.csv", "Countries.csv");
  information::testing::CopyFixture(dir, "fixture_Names2.csv", "Names2.csv");
  information::testing::CopyFixture(dir, "fixture_Cities276.csv", "Cities276.csv");
  ASSERT_EQ(information::InitWithDir(dir.path()), nullptr);

  EXPECT_EQ(information::GetSex("Quirinella", false).value, "");
  for (int i = 0; i < 3; ++i) nameProcessor().add("Quirinella", "f");
  nameProcessor().add("R2D2", "m");  // names with digits are not learned
  addressProcessor().add("54321", "Neustadt am Test", "DE");
  addressProcessor().add("54322", "Nowhere", "Atlantis");  // no such country
  addressProcessor().add("", "Blank", "DE");               // no ZIP
  ASSERT_TRUE(eventually([] { return !nameProcessor().running(); }));
  ASSERT_TRUE(eventually([] { return !addressProcessor().running(); }));

  EXPECT_EQ(information::GetSex("Quirinella", false).value, "f");
  EXPECT_EQ(information::GetNameFrequency("Quirinella").value, 3);
  EXPECT_EQ(information::GetNameFrequency("R2D2").value, 0);
  EXPECT_EQ(information::GetCity("54321", 276).value, "Neustadt am Test");
  EXPECT_EQ(information::GetZIP("Blank", 276).value, "");
}

}  // namespace
}  // namespace omnix::learners
