// The change listeners: order, errors, panics, removal and concurrency.
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/engine/dependencies/testing.h"

namespace omnix::dependencies {
namespace {

using testing::LogMessages;
using testing::Text;

// Everything the listeners of a test heard, in order: "name kind(args)".
class Heard {
 public:
  void Add(std::string s) {
    std::lock_guard lock(mu_);
    heard_.push_back(std::move(s));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(heard_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> heard_;  // one entry per call
};

// Listens to every kind and writes down each call; fails or panics on demand.
class Recorder final : public ListenerContestDeleted,
                       public ListenerContestChanged,
                       public ListenerContestIDChanged,
                       public ListenerResultDeleted,
                       public ListenerResultIDChanged,
                       public ListenerSettingChanged,
                       public ListenerParticipantAdded,
                       public ListenerParticipantUpdated,
                       public ListenerParticipantDeleted,
                       public ListenerNewModJobID,
                       public ListenerRawDataAdded,
                       public ListenerTimeAdded,
                       public ListenerTimingPointDeleted,
                       public ListenerTimingPointRenamed,
                       public ListenerTimingPointTypeChanged {
 public:
  Recorder(Heard& heard, std::string name) : heard_(heard), name_(std::move(name)) {}

  errors::Error fail;            // returned by every call
  bool panics = false;           // every call throws
  std::function<void()> during;  // run inside every call

  errors::Error OnContestDeleted(int64_t id) override {
    return Call("ContestDeleted(" + std::to_string(id) + ")");
  }
  errors::Error OnContestChanged(int64_t id) override {
    return Call("ContestChanged(" + std::to_string(id) + ")");
  }
  errors::Error OnContestIDChanged(int64_t o, int64_t n) override {
    return Call("ContestIDChanged(" + std::to_string(o) + "," + std::to_string(n) + ")");
  }
  errors::Error OnResultDeleted(int64_t id) override {
    return Call("ResultDeleted(" + std::to_string(id) + ")");
  }
  errors::Error OnResultIDChanged(int64_t o, int64_t n) override {
    return Call("ResultIDChanged(" + std::to_string(o) + "," + std::to_string(n) + ")");
  }
  errors::Error OnSettingChanged(const std::string& name, int64_t foreignID) override {
    return Call("SettingChanged(" + name + "," + std::to_string(foreignID) + ")");
  }
  errors::Error OnParticipantAdded(gen::PartID pid) override {
    return Call("ParticipantAdded(" + std::to_string(pid) + ")");
  }
  errors::Error OnParticipantUpdated(gen::PartID pid) override {
    return Call("ParticipantUpdated(" + std::to_string(pid) + ")");
  }
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override {
    return Call("ParticipantDeleted(" + Text(pids) + ")");
  }
  errors::Error OnNewMobJobID(int64_t general, int64_t settings) override {
    return Call("NewModJobID(" + std::to_string(general) + "," + std::to_string(settings) + ")");
  }
  errors::Error OnRawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) override {
    return Call("RawDataAdded(" + std::to_string(pid) + "," + std::to_string(rd.ID) + "," +
                rd.TimingPoint + "," + (isNew ? "new" : "known") + ")");
  }
  errors::Error OnTimeAdded(gen::PartID pid, int64_t resultID) override {
    return Call("TimeAdded(" + std::to_string(pid) + "," + std::to_string(resultID) + ")");
  }
  errors::Error OnTimingPointDeleted(const std::string& name) override {
    return Call("TimingPointDeleted(" + name + ")");
  }
  errors::Error OnTimingPointRenamed(const std::string& o, const std::string& n) override {
    return Call("TimingPointRenamed(" + o + "," + n + ")");
  }
  errors::Error OnTimingPointTypeChanged(const std::string& name, int64_t o, int64_t n) override {
    return Call("TimingPointTypeChanged(" + name + "," + std::to_string(o) + "," +
                std::to_string(n) + ")");
  }

 private:
  errors::Error Call(const std::string& what) {
    heard_.Add(name_ + " " + what);
    if (during) during();
    if (panics) throw std::runtime_error("listener broke");
    return fail;
  }

  Heard& heard_;
  std::string name_;  // shown in front of every call
};

// One kind: how to add and remove a recorder, how to fire it, and what a
// recorder writes down for that firing.
struct Kind {
  const char* name;
  std::function<void(Listeners&, const std::shared_ptr<Recorder>&)> add;
  std::function<void(Listeners&, const Recorder*)> remove;
  std::function<errors::Error(Listeners&)> fire;
  const char* heard;
};

std::vector<Kind> Kinds() {
  static const model::RawData rd = [] {
    model::RawData r;
    r.ID = 77;
    r.TimingPoint = "Finish";
    return r;
  }();
  return {
      {"ContestDeleted", [](Listeners& l, const auto& r) { l.AddContestDeletedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveContestDeletedListener(r); },
       [](Listeners& l) { return l.ContestDeleted(3); }, "ContestDeleted(3)"},
      {"ContestChanged", [](Listeners& l, const auto& r) { l.AddContestChangedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveContestChangedListener(r); },
       [](Listeners& l) { return l.ContestChanged(4); }, "ContestChanged(4)"},
      {"ContestIDChanged", [](Listeners& l, const auto& r) { l.AddContestIDChangedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveContestIDChangedListener(r); },
       [](Listeners& l) { return l.ContestIDChanged(4, 9); }, "ContestIDChanged(4,9)"},
      {"ResultDeleted", [](Listeners& l, const auto& r) { l.AddResultDeletedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveResultDeletedListener(r); },
       [](Listeners& l) { return l.ResultDeleted(12); }, "ResultDeleted(12)"},
      {"ResultIDChanged", [](Listeners& l, const auto& r) { l.AddResultIDChangedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveResultIDChangedListener(r); },
       [](Listeners& l) { return l.ResultIDChanged(12, 13); }, "ResultIDChanged(12,13)"},
      {"SettingChanged", [](Listeners& l, const auto& r) { l.AddSettingChangedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveSettingChangedListener(r); },
       [](Listeners& l) { return l.SettingChanged("ForbiddenBibs", 0); },
       "SettingChanged(FORBIDDENBIBS,0)"},
      {"ParticipantAdded", [](Listeners& l, const auto& r) { l.AddParticipantAddedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveParticipantAddedListener(r); },
       [](Listeners& l) { return l.ParticipantAdded(21); }, "ParticipantAdded(21)"},
      {"ParticipantUpdated",
       [](Listeners& l, const auto& r) { l.AddParticipantUpdatedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveParticipantUpdatedListener(r); },
       [](Listeners& l) { return l.ParticipantUpdated(22); }, "ParticipantUpdated(22)"},
      {"ParticipantDeleted",
       [](Listeners& l, const auto& r) { l.AddParticipantDeletedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveParticipantDeletedListener(r); },
       [](Listeners& l) {
         return l.ParticipantDeleted(gen::PartIDList{5, 6});
       },
       "ParticipantDeleted([5 6])"},
      {"NewModJobID", [](Listeners& l, const auto& r) { l.AddNewModJobIDListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveNewModJobIDListener(r); },
       [](Listeners& l) { return l.NewModJobID(101, 7); }, "NewModJobID(101,7)"},
      {"RawDataAdded", [](Listeners& l, const auto& r) { l.AddRawDataAddedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveRawDataAddedListener(r); },
       [](Listeners& l) { return l.RawDataAdded(8, rd, true); }, "RawDataAdded(8,77,Finish,new)"},
      {"TimeAdded", [](Listeners& l, const auto& r) { l.AddTimeAddedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveTimeAddedListener(r); },
       [](Listeners& l) { return l.TimeAdded(8, -1); }, "TimeAdded(8,-1)"},
      {"TimingPointDeleted",
       [](Listeners& l, const auto& r) { l.AddTimingPointDeletedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveTimingPointDeletedListener(r); },
       [](Listeners& l) { return l.TimingPointDeleted("Km5"); }, "TimingPointDeleted(Km5)"},
      {"TimingPointRenamed",
       [](Listeners& l, const auto& r) { l.AddTimingPointRenamedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveTimingPointRenamedListener(r); },
       [](Listeners& l) { return l.TimingPointRenamed("Km5", "Km6"); },
       "TimingPointRenamed(Km5,Km6)"},
      {"TimingPointTypeChanged",
       [](Listeners& l, const auto& r) { l.AddTimingPointTypeChangedListener(r); },
       [](Listeners& l, const Recorder* r) { l.RemoveTimingPointTypeChangedListener(r); },
       [](Listeners& l) { return l.TimingPointTypeChanged("Km5", 0, 2); },
       "TimingPointTypeChanged(Km5,0,2)"},
  };
}

TEST(Listeners, FifteenKinds) { EXPECT_EQ(Kinds().size(), 15u); }

TEST(Listeners, EveryKindCallsItsListenersInRegistrationOrder) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Listeners ls;
    Heard heard;
    EXPECT_EQ(k.fire(ls), nullptr);  // nobody listens
    auto a = std::make_shared<Recorder>(heard, "a");
    auto b = std::make_shared<Recorder>(heard, "b");
    auto c = std::make_shared<Recorder>(heard, "c");
    k.add(ls, b);
    k.add(ls, c);
    k.add(ls, a);
    EXPECT_EQ(k.fire(ls), nullptr);
    const std::string h = k.heard;
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"b " + h, "c " + h, "a " + h}));
    // The other kinds' lists are separate.
    for (const Kind& other : Kinds()) {
      if (std::string(other.name) != k.name) {
        EXPECT_EQ(other.fire(ls), nullptr);
      }
    }
    EXPECT_TRUE(heard.Take().empty());
  }
}

TEST(Listeners, TheFirstErrorEndsTheFanOut) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Listeners ls;
    Heard heard;
    auto a = std::make_shared<Recorder>(heard, "a");
    auto b = std::make_shared<Recorder>(heard, "b");
    auto c = std::make_shared<Recorder>(heard, "c");
    b->fail = errors::New("b refuses");
    c->fail = errors::New("c refuses");
    k.add(ls, a);
    k.add(ls, b);
    k.add(ls, c);
    EXPECT_EQ(k.fire(ls), b->fail);
    const std::string h = k.heard;
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"a " + h, "b " + h}));
  }
}

TEST(Listeners, APanickingListenerIsLoggedAndCountsAsSuccess) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    LogMessages logs;
    Listeners ls;
    Heard heard;
    auto a = std::make_shared<Recorder>(heard, "a");
    auto b = std::make_shared<Recorder>(heard, "b");
    a->panics = true;
    k.add(ls, a);
    k.add(ls, b);
    EXPECT_EQ(k.fire(ls), nullptr);
    EXPECT_EQ(heard.Take().size(), 2u);
    // The modification counters' guard keeps its historical spelling.
    const std::string guard = std::string(k.name) == "NewModJobID" ? "NewMobJobID" : k.name;
    const std::vector<std::string> msgs = logs.Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(msgs[0].starts_with("Panic recover in " + guard + ":\n")) << msgs[0];
    EXPECT_NE(msgs[0].find("listener broke"), std::string::npos) << msgs[0];
  }
}

TEST(Listeners, RemovingTakesTheFirstEntryOnly) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Listeners ls;
    Heard heard;
    auto a = std::make_shared<Recorder>(heard, "a");
    auto b = std::make_shared<Recorder>(heard, "b");
    auto stranger = std::make_shared<Recorder>(heard, "s");
    k.add(ls, a);
    k.add(ls, b);
    k.add(ls, a);
    k.remove(ls, stranger.get());  // not listed: nothing happens
    k.remove(ls, a.get());
    k.fire(ls);
    const std::string h = k.heard;
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"b " + h, "a " + h}));
    k.remove(ls, a.get());
    k.remove(ls, a.get());
    k.fire(ls);
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"b " + h}));
  }
}

TEST(Listeners, AllParticipantsDeletedArriveAsAnEmptyList) {
  Listeners ls;
  Heard heard;
  auto a = std::make_shared<Recorder>(heard, "a");
  ls.AddParticipantDeletedListener(a);
  EXPECT_EQ(ls.ParticipantDeleted({}), nullptr);
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"a ParticipantDeleted([])"}));
}

TEST(Listeners, SettingNamesArriveInUpperCase) {
  Listeners ls;
  Heard heard;
  auto a = std::make_shared<Recorder>(heard, "a");
  ls.AddSettingChangedListener(a);
  ls.SettingChanged("ForbiddenBibs", 0);
  ls.SettingChanged("Größe", 12);
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"a SettingChanged(FORBIDDENBIBS,0)",
                                                    "a SettingChanged(GRÖßE,12)"}));
}

// A listener changes the lists during a fan-out: no deadlock, and the change
// shows from the next fan-out on.
TEST(Listeners, AListenerMayChangeTheListsDuringAFanOut) {
  Listeners ls;
  Heard heard;
  auto a = std::make_shared<Recorder>(heard, "a");
  auto b = std::make_shared<Recorder>(heard, "b");
  auto late = std::make_shared<Recorder>(heard, "late");
  bool first = true;
  a->during = [&] {
    if (!first) return;
    first = false;
    ls.RemoveContestChangedListener(b.get());
    ls.AddContestChangedListener(late);
    ls.TimeAdded(1, 2);  // fires another kind
  };
  ls.AddContestChangedListener(a);
  ls.AddContestChangedListener(b);
  ls.AddTimeAddedListener(b);
  testing::FinishesWithin(std::chrono::seconds(60), [&] { ls.ContestChanged(1); });
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"a ContestChanged(1)", "b TimeAdded(1,2)",
                                                    "b ContestChanged(1)"}));
  ls.ContestChanged(2);
  EXPECT_EQ(heard.Take(),
            (std::vector<std::string>{"a ContestChanged(2)", "late ContestChanged(2)"}));
}

// The lists do not own their listeners: one that is destroyed without being
// removed is skipped, and one may remove itself from its destructor.
TEST(Listeners, AListenerThatIsGoneIsNotCalled) {
  struct SelfRemoving : ListenerTimeAdded {
    Listeners* ls;
    Heard* heard;
    ~SelfRemoving() override { ls->RemoveTimeAddedListener(this); }
    errors::Error OnTimeAdded(gen::PartID pid, int64_t) override {
      heard->Add("self " + std::to_string(pid));
      return nullptr;
    }
  };
  Listeners ls;
  Heard heard;
  auto a = std::make_shared<Recorder>(heard, "a");
  auto forgotten = std::make_shared<Recorder>(heard, "forgotten");
  auto self = std::make_shared<SelfRemoving>();
  self->ls = &ls;
  self->heard = &heard;
  ls.AddTimeAddedListener(forgotten);
  ls.AddTimeAddedListener(self);
  ls.AddTimeAddedListener(a);
  ls.TimeAdded(1, 0);
  EXPECT_EQ(heard.Take().size(), 3u);
  forgotten.reset();
  self.reset();
  EXPECT_EQ(ls.TimeAdded(2, 0), nullptr);
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"a TimeAdded(2,0)"}));
  ls.AddTimeAddedListener(nullptr);  // ignored
  EXPECT_EQ(ls.TimeAdded(3, 0), nullptr);
  EXPECT_EQ(heard.Take().size(), 1u);
}

// Fan-outs of one kind from several threads while others add and remove.
TEST(Listeners, FanOutsRunAtOnceWhileListsChange) {
  Listeners ls;
  Heard heard;
  std::atomic<int> calls{0};
  struct Counter : ListenerParticipantAdded {
    std::atomic<int>* calls;
    errors::Error OnParticipantAdded(gen::PartID) override {
      ++*calls;
      return nullptr;
    }
  };
  auto steady = std::make_shared<Counter>();
  steady->calls = &calls;
  ls.AddParticipantAddedListener(steady);
  constexpr int kFirers = 4;
  constexpr int kFires = 500;
  std::vector<std::thread> threads;
  std::atomic<bool> firing{true};
  threads.emplace_back([&] {
    while (firing.load()) {
      auto passing = std::make_shared<Recorder>(heard, "p");
      ls.AddParticipantAddedListener(passing);
      ls.RemoveParticipantAddedListener(passing.get());
    }
  });
  std::vector<std::thread> firers;
  for (int t = 0; t < kFirers; ++t) {
    firers.emplace_back([&] {
      for (int i = 0; i < kFires; ++i) EXPECT_EQ(ls.ParticipantAdded(i + 1), nullptr);
    });
  }
  for (auto& th : firers) th.join();
  firing = false;
  for (auto& th : threads) th.join();
  // The steady listener heard every fan-out exactly once.
  EXPECT_EQ(calls.load(), kFirers * kFires);
}

}  // namespace
}  // namespace omnix::dependencies
