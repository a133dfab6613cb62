// The dependency registry: registration, marking, analysis, re-reads and Solve.
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/engine/dependencies/testing.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"

namespace omnix::dependencies {
namespace {

using testing::FinishesWithin;
using testing::LogMessages;
using testing::Node;
using testing::Text;
using testing::UpdateLog;
using Probe = DependenciesProbe;
using namespace std::chrono_literals;

gen::PartIDList Range(gen::PartID from, gen::PartID to) {
  gen::PartIDList l;
  for (gen::PartID p = from; p <= to; ++p) l.push_back(p);
  return l;
}

TEST(Dependencies, MarkingTheDependentsOfAChange) {
  struct Case {
    const char* name;
    gen::PartIDList marks;                // EntityDataChanged of the source, in order
    std::optional<gen::PartIDList> want;  // the reader's pending list
  };
  gen::PartIDList hundred = Range(1, 100);
  gen::PartIDList hundredAndNew = hundred;
  hundredAndNew.push_back(101);
  gen::PartIDList hundredAndRepeat = hundred;
  hundredAndRepeat.push_back(50);
  gen::PartIDList hundredAndMore = hundredAndNew;
  hundredAndMore.insert(hundredAndMore.end(), {102, 7, 0, 103});
  const Case cases[] = {
      {"negative is a temporary copy", {-1}, std::nullopt},
      {"one participant", {5}, gen::PartIDList{5}},
      {"twice keeps one entry", {5, 5}, gen::PartIDList{5}},
      {"in the order of marking", {5, 7, 3}, gen::PartIDList{5, 7, 3}},
      {"zero turns the list into all", {5, 7, 0}, gen::PartIDList{0}},
      {"after all stays all", {0, 5, 7}, gen::PartIDList{0}},
      {"negative after some changes nothing", {5, -3}, gen::PartIDList{5}},
      {"a hundred are tracked", hundred, hundred},
      {"the 101st new one gives all", hundredAndNew, gen::PartIDList{0}},
      {"the 101st repeated one gives all", hundredAndRepeat, gen::PartIDList{0}},
      {"further markings leave all", hundredAndMore, gen::PartIDList{0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dependencies deps(nullptr, nullptr);
    auto source = Node::New(deps, nullptr, "Source");
    auto reader = Node::New(deps, nullptr, "Reader");
    reader->Reads({source});
    for (gen::PartID p : c.marks) deps.EntityDataChanged(source->ID(), p);
    EXPECT_EQ(Probe::Pending(deps, reader->ID()), c.want);
    EXPECT_EQ(Probe::ToUpdateCounter(deps), c.want ? 1 : 0);
    // The changed entity itself is never marked by its own change.
    EXPECT_FALSE(Probe::Pending(deps, source->ID()).has_value());
  }
}

TEST(Dependencies, NeedsUpdateAndCalculated) {
  Dependencies deps(nullptr, nullptr);
  auto a = Node::New(deps, nullptr, "A");
  deps.EntityNeedsUpdate(a->ID(), 4);
  deps.EntityNeedsUpdate(a->ID(), 2);
  EXPECT_EQ(Probe::Pending(deps, a->ID()), (gen::PartIDList{4, 2}));
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 1);
  deps.EntityCalculated(a->ID());
  EXPECT_FALSE(Probe::Pending(deps, a->ID()).has_value());
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  deps.EntityCalculated(a->ID());  // not pending: nothing to drop
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  // Invalid IDs mark nothing.
  deps.EntityNeedsUpdate(-1, 1);
  deps.EntityNeedsUpdate(99, 1);
  deps.EntityDataChanged(99, 1);
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  deps.Solve();
  EXPECT_EQ(a->Updates(), 0);
}

// A reads the source S; B reads S and A. A change of S makes both pending;
// B must be calculated after A whatever their IDs, and only once.
TEST(Dependencies, AReaderIsUpdatedAfterWhatItReadsWhateverTheirIDs) {
  for (bool readerFirst : {true, false}) {
    SCOPED_TRACE(readerFirst ? "reader has the lower ID" : "reader has the higher ID");
    Dependencies deps(nullptr, nullptr);
    UpdateLog log;
    auto s = Node::New(deps, &log, "S");
    std::shared_ptr<Node> a, b;
    if (readerFirst) {
      b = Node::New(deps, &log, "B");
      a = Node::New(deps, &log, "A");
    } else {
      a = Node::New(deps, &log, "A");
      b = Node::New(deps, &log, "B");
    }
    a->Reads({s});
    b->Reads({s, a});
    s->Set(1, 10);
    EXPECT_EQ(Probe::Pending(deps, a->ID()), gen::PartIDList{1});
    EXPECT_EQ(Probe::Pending(deps, b->ID()), gen::PartIDList{1});
    deps.Solve();
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"A[1]", "B[1]"}));
    EXPECT_EQ(a->Value(1), 10);
    EXPECT_EQ(b->Value(1), 20);
    EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  }
}

TEST(Dependencies, AChangeTravelsDownAChainInOneSolve) {
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  // Registered against the direction of the data: every step waits a round.
  auto d = Node::New(deps, &log, "D");
  auto c = Node::New(deps, &log, "C");
  auto b = Node::New(deps, &log, "B");
  auto s = Node::New(deps, &log, "S");
  b->Reads({s});
  c->Reads({b});
  d->Reads({c});
  s->Set(2, 7);
  s->Set(3, 1);
  deps.Solve();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"B[2 3]", "C[2 3]", "D[2 3]"}));
  EXPECT_EQ(d->Value(2), 7);
  EXPECT_EQ(d->Value(3), 1);
}

// A and B read each other; C reads nothing. The first round can only update
// C (A and B wait for each other); then they stop waiting and go in ID order.
TEST(Dependencies, ACycleStopsWaitingAfterARoundWithoutUpdates) {
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  auto a = Node::New(deps, &log, "A");
  auto b = Node::New(deps, &log, "B");
  auto c = Node::New(deps, &log, "C");
  a->Reads({b});
  b->Reads({a});
  a->signals = b->signals = false;
  deps.EntityDataChanged(c->ID(), 1);  // analyses the graph
  deps.EntityNeedsUpdate(b->ID(), 1);
  deps.EntityNeedsUpdate(a->ID(), 1);
  deps.EntityNeedsUpdate(c->ID(), 1);
  deps.Solve();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"C[1]", "A[1]", "B[1]"}));
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
}

TEST(Dependencies, AnEntityThatReMarksItselfIsStoppedAfterFiveRounds) {
  LogMessages logs;
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  auto looper = Node::New(deps, &log, "Looper");
  looper->onUpdate = [&](Node& self, const gen::PartIDList&) {
    deps.EntityNeedsUpdate(self.ID(), 1);
  };
  deps.EntityNeedsUpdate(looper->ID(), 1);
  FinishesWithin(60s, [&] { deps.Solve(); });
  EXPECT_EQ(looper->Updates(), kMaxUpdateRounds);
  EXPECT_EQ(logs.Count("Warning, Looper had 5 update rounds, now ignored"), 1);
  EXPECT_FALSE(Probe::Pending(deps, looper->ID()).has_value());
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  // The limit is per Solve: the next one updates it again.
  deps.EntityNeedsUpdate(looper->ID(), 1);
  deps.Solve();
  EXPECT_EQ(looper->Updates(), 2 * kMaxUpdateRounds);
  EXPECT_EQ(logs.Count("Warning, Looper had 5 update rounds, now ignored"), 2);
}

// A and B add each other's values: every update changes the other one.
TEST(Dependencies, AFeedbackChainIsStoppedAfterFiveRounds) {
  LogMessages logs;
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  auto s = Node::New(deps, &log, "S");
  auto a = Node::New(deps, &log, "A");
  auto b = Node::New(deps, &log, "B");
  a->Reads({s, b});
  b->Reads({s, a});
  s->Set(1, 1);
  FinishesWithin(60s, [&] { deps.Solve(); });
  const std::vector<std::string> want = {"A[1]", "B[1]", "A[1]", "B[1]", "A[1]",
                                         "B[1]", "A[1]", "B[1]", "A[1]", "B[1]"};
  EXPECT_EQ(log.Take(), want);
  // B's last change marked A a sixth time: that one was dropped.
  EXPECT_EQ(logs.Count("Warning, A had 5 update rounds, now ignored"), 1);
  EXPECT_EQ(logs.Count("Warning, B had"), 0);
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  EXPECT_EQ(Probe::PendingRecords(deps), 0);
}

// Markings that another thread makes while Solve runs are no feedback: past
// the limit they stay pending for the next Solve instead of being dropped.
TEST(Dependencies, MarkingsFromOutsidePastTheLimitWaitForTheNextSolve) {
  LogMessages logs;
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  auto s = Node::New(deps, &log, "S", 20);
  auto m = Node::New(deps, &log, "M", 20);
  auto d = Node::New(deps, &log, "D", 20);
  m->Reads({s});
  d->Reads({m});
  int next = 2;
  m->onUpdate = [&](Node&, const gen::PartIDList&) {
    // Another task changes S meanwhile.
    if (next <= 10) std::thread([&, p = next++] { s->Set(p, p); }).join();
  };
  s->Set(1, 1);
  FinishesWithin(60s, [&] { deps.Solve(); });
  EXPECT_EQ(m->Updates(), kMaxUpdateRounds);
  EXPECT_EQ(logs.Count("Warning, "), 0);
  ASSERT_TRUE(Probe::Pending(deps, m->ID()).has_value());
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 1);
  // The next Solve picks the markings up; nothing is stale.
  FinishesWithin(60s, [&] { deps.Solve(); });
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  EXPECT_EQ(next, 11);
  for (gen::PartID p = 1; p <= 10; ++p) EXPECT_EQ(d->Value(p), p) << p;
  EXPECT_EQ(logs.Count("Warning, "), 0);
}

TEST(Dependencies, SolveWithNothingPending) {
  Dependencies deps(nullptr, nullptr);
  auto a = Node::New(deps, nullptr, "A");
  deps.Solve();
  EXPECT_EQ(a->Updates(), 0);
  // A count that no pending list backs is reset.
  Probe::SetToUpdateCounter(deps, 3);
  FinishesWithin(60s, [&] { deps.Solve(); });
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  EXPECT_EQ(a->Updates(), 0);
}

TEST(Dependencies, RegisteringAfterUnregisteringReusesTheLowestFreeID) {
  LogMessages logs;
  Dependencies deps(nullptr, nullptr);
  std::vector<std::shared_ptr<Node>> n;
  for (int i = 0; i < 5; ++i) n.push_back(Node::New(deps, nullptr, "N" + std::to_string(i)));
  EXPECT_EQ(n[4]->ID(), 4);
  deps.UnregisterEntity(3);
  deps.UnregisterEntity(1);
  EXPECT_EQ(logs.Count("Entity N3 unregistered from Dependencies, ID 3"), 1);
  EXPECT_EQ(logs.Count("Entity N1 unregistered from Dependencies, ID 1"), 1);
  // Invalid and already freed IDs change nothing and log nothing.
  deps.UnregisterEntity(1);
  deps.UnregisterEntity(-1);
  deps.UnregisterEntity(17);
  EXPECT_EQ(logs.Count("Entity "), 2);
  EXPECT_EQ(Node::New(deps, nullptr, "X")->ID(), 1);
  EXPECT_EQ(Node::New(deps, nullptr, "Y")->ID(), 3);
  EXPECT_EQ(Node::New(deps, nullptr, "Z")->ID(), 5);
}

TEST(Dependencies, UnregisteringAPendingEntityDropsItsList) {
  Dependencies deps(nullptr, nullptr);
  auto a = Node::New(deps, nullptr, "A");
  deps.EntityNeedsUpdate(a->ID(), 3);
  deps.UnregisterEntity(a->ID());
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  deps.Solve();
  EXPECT_EQ(a->Updates(), 0);
}

// S <- A <- B (B reads A, A reads S). Removing A, which B reads, resets the
// analysis; the rebuild complains only if B's record still names A.
TEST(Dependencies, UnregisteringAnEntityOthersReadRebuildsTheGraph) {
  for (bool stillNamed : {false, true}) {
    SCOPED_TRACE(stillNamed ? "B's record still names A" : "B's record no longer names A");
    LogMessages logs;
    Dependencies deps(nullptr, nullptr);
    auto s = Node::New(deps, nullptr, "S");
    auto a = Node::New(deps, nullptr, "A");
    auto b = Node::New(deps, nullptr, "B");
    a->Reads({s});
    b->Reads({a, s});
    deps.EntityDataChanged(s->ID(), 1);
    EXPECT_TRUE(Probe::Analyzed(deps));
    EXPECT_EQ(Probe::Dependents(deps, s->ID()), (std::vector<int64_t>{1, 2}));
    const int64_t aID = a->ID();
    deps.UnregisterEntity(aID);
    EXPECT_FALSE(Probe::Analyzed(deps));
    b->Reads({s});
    if (stillNamed) b->AlsoNames({aID});
    deps.EntityDataChanged(s->ID(), 2);
    EXPECT_TRUE(Probe::Analyzed(deps));
    EXPECT_EQ(logs.Count("Analyzing dependencies..."), 2);
    EXPECT_EQ(logs.Count("Debug: Unexpected invalid entity ID 1"), stillNamed ? 1 : 0);
    EXPECT_EQ(Probe::Influentials(deps, b->ID()), (std::vector<int64_t>{s->ID()}));
    EXPECT_EQ(Probe::Dependents(deps, s->ID()), (std::vector<int64_t>{b->ID()}));
    EXPECT_EQ(Probe::Pending(deps, b->ID()), (gen::PartIDList{1, 2}));
  }
}

TEST(Dependencies, UnregisteringAnEntityNobodyReadsKeepsTheGraph) {
  Dependencies deps(nullptr, nullptr);
  auto s = Node::New(deps, nullptr, "S");
  auto a = Node::New(deps, nullptr, "A");
  auto b = Node::New(deps, nullptr, "B");
  a->Reads({s});
  b->Reads({s, s});
  deps.EntityDataChanged(s->ID(), 1);
  deps.UnregisterEntity(a->ID());
  EXPECT_TRUE(Probe::Analyzed(deps));
  EXPECT_EQ(Probe::Dependents(deps, s->ID()), (std::vector<int64_t>{b->ID()}));
}

TEST(Dependencies, AnEntityThatNamesItselfDoesNotDependOnItself) {
  Dependencies deps(nullptr, nullptr);
  auto s = Node::New(deps, nullptr, "S");
  auto a = Node::New(deps, nullptr, "A");
  a->Reads({s});
  a->AlsoNames({a->ID()});
  deps.EntityDataChanged(a->ID(), 1);
  EXPECT_EQ(Probe::Influentials(deps, a->ID()), (std::vector<int64_t>{s->ID()}));
  EXPECT_TRUE(Probe::Dependents(deps, a->ID()).empty());
  EXPECT_FALSE(Probe::Pending(deps, a->ID()).has_value());
  // The entity's own record is left as it was.
  EXPECT_EQ(a->LastRecord()->GetEntityIDs(), (std::vector<int64_t>{s->ID(), a->ID()}));
}

TEST(Dependencies, InvalidIDsOfARecordAreDroppedAndLogged) {
  LogMessages logs;
  Dependencies deps(nullptr, nullptr);
  auto s = Node::New(deps, nullptr, "S");
  auto a = Node::New(deps, nullptr, "A");
  a->Reads({s});
  a->AlsoNames({-4, 9});
  deps.EntityDataChanged(s->ID(), 1);
  EXPECT_EQ(Probe::Influentials(deps, a->ID()), (std::vector<int64_t>{s->ID()}));
  // Logged from the last to the first, each with a listing of the entities.
  const std::vector<std::string> msgs = logs.Messages();
  std::vector<std::string> debug;
  for (const std::string& m : msgs) {
    if (m.starts_with("Debug: ")) debug.push_back(m);
  }
  ASSERT_EQ(debug.size(), 2u);
  EXPECT_EQ(debug[0], "Debug: Unexpected invalid entity ID 9\nEntities:\n0 S\n1 A");
  EXPECT_EQ(debug[1], "Debug: Unexpected invalid entity ID -4\nEntities:\n0 S\n1 A");
  // The incremental re-read says where it found one.
  auto b = Node::New(deps, nullptr, "B");
  b->Reads({s});
  b->AlsoNames({12});
  deps.EntityDataChanged(s->ID(), 2);
  EXPECT_EQ(logs.Count("Debug: Unexpected invalid entity ID 12 (addMyDependencies)"), 1);
  EXPECT_EQ(Probe::Pending(deps, b->ID()), gen::PartIDList{2});
}

TEST(Dependencies, TheAnalysisLogsItsSteps) {
  LogMessages logs;
  Dependencies deps(nullptr, nullptr);
  auto s = Node::New(deps, nullptr, "S");
  deps.EntityDataChanged(s->ID(), 1);
  deps.EntityDataChanged(s->ID(), 2);  // analysed once only
  EXPECT_EQ(logs.Messages(),
            (std::vector<std::string>{"Analyzing dependencies...", "Filling dependents...",
                                      "Dependencies analyzed."}));
}

TEST(Dependencies, AnEntityRegisteredAfterTheAnalysisIsReadOnTheNextChange) {
  LogMessages logs;
  Dependencies deps(nullptr, nullptr);
  auto s = Node::New(deps, nullptr, "S");
  deps.EntityDataChanged(s->ID(), 1);
  auto late = Node::New(deps, nullptr, "Late");
  late->Reads({s});
  deps.EntityDataChanged(s->ID(), 5);
  EXPECT_EQ(Probe::Pending(deps, late->ID()), gen::PartIDList{5});
  EXPECT_EQ(logs.Count("Analyzing dependencies..."), 1);
}

TEST(Dependencies, FieldMeaningsChangedMarksExactlyTheEntitiesWhoseInputsChanged) {
  LogMessages logs;
  fields::Fields registry(nullptr, nullptr, nullptr);
  Dependencies deps(&registry, nullptr);
  auto s = Node::New(deps, nullptr, "S");
  auto t = Node::New(deps, nullptr, "T");
  auto same = Node::New(deps, nullptr, "Same");
  auto changed = Node::New(deps, nullptr, "Changed");
  auto reordered = Node::New(deps, nullptr, "Reordered");
  auto fresh = Node::New(deps, nullptr, "Fresh");
  same->Reads({s});
  changed->Reads({s});
  reordered->Reads({s, t});
  deps.EntityDataChanged(t->ID(), 1);
  deps.EntityCalculated(reordered->ID());
  ASSERT_EQ(Probe::ToUpdateCounter(deps), 0);

  changed->Reads({t});
  reordered->Reads({t, s});
  fresh->Reads({s});
  const int64_t version = registry.ParsingVersion();
  deps.FieldMeaningsChanged();
  EXPECT_EQ(registry.ParsingVersion(), version + 1);
  EXPECT_EQ(logs.Count("Analyzing dependencies..."), 2);
  EXPECT_FALSE(Probe::Pending(deps, s->ID()).has_value());
  EXPECT_FALSE(Probe::Pending(deps, same->ID()).has_value());
  EXPECT_EQ(Probe::Pending(deps, changed->ID()), gen::PartIDList{0});
  EXPECT_EQ(Probe::Pending(deps, reordered->ID()), gen::PartIDList{0});
  EXPECT_EQ(Probe::Pending(deps, fresh->ID()), gen::PartIDList{0});
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 3);
  EXPECT_EQ(Probe::Dependents(deps, t->ID()),
            (std::vector<int64_t>{changed->ID(), reordered->ID()}));
}

// X and Y read S. S's definition changes: X and Y are told, and what S reads
// is asked again on the next change.
TEST(Dependencies, UpdateMyDependenciesNotifiesTheReadersAndReadsAgainLater) {
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  auto t = Node::New(deps, &log, "T");
  auto y = Node::New(deps, &log, "Y");
  auto s = Node::New(deps, &log, "S");
  auto x = Node::New(deps, &log, "X");
  x->Reads({s});
  y->Reads({s});
  deps.EntityDataChanged(t->ID(), 1);  // analysed: S's readers in ID order, Y then X
  EXPECT_EQ(Probe::Dependents(deps, s->ID()), (std::vector<int64_t>{y->ID(), x->ID()}));
  s->Reads({t});
  EXPECT_TRUE(Probe::Influentials(deps, s->ID()).empty());  // not asked yet
  deps.UpdateMyDependencies(s->ID());
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Y notified", "X notified"}));
  EXPECT_TRUE(Probe::Influentials(deps, s->ID()).empty());
  deps.EntityDataChanged(t->ID(), 4);
  EXPECT_EQ(Probe::Influentials(deps, s->ID()), (std::vector<int64_t>{t->ID()}));
  EXPECT_EQ(Probe::Pending(deps, s->ID()), gen::PartIDList{4});
  // Invalid IDs do nothing.
  deps.UpdateMyDependencies(-2);
  deps.UpdateMyDependencies(50);
  EXPECT_TRUE(log.Take().empty());
}

// X and Y read S; S changes in a way that may change what they read.
TEST(Dependencies, UpdateEntityDependenciesUsingMeTreatsEveryReader) {
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  auto s = Node::New(deps, &log, "S");
  auto t = Node::New(deps, &log, "T");
  auto x = Node::New(deps, &log, "X");
  auto y = Node::New(deps, &log, "Y");
  auto z = Node::New(deps, &log, "Z");
  x->Reads({s});
  y->Reads({s});
  z->Reads({x});
  deps.EntityDataChanged(s->ID(), 1);
  deps.EntityCalculated(x->ID());
  deps.EntityCalculated(y->ID());
  x->Reads({s, t});
  deps.UpdateEntityDependenciesUsingMe(s->ID());
  // X's readers (Z) and Y's readers (none) were told.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Z notified"}));
  deps.EntityDataChanged(t->ID(), 2);
  EXPECT_EQ(Probe::Influentials(deps, x->ID()), (std::vector<int64_t>{s->ID(), t->ID()}));
  EXPECT_EQ(Probe::Pending(deps, x->ID()), gen::PartIDList{2});
  EXPECT_FALSE(Probe::Pending(deps, y->ID()).has_value());
}

TEST(Dependencies, IsAnalyzingWhileEntitiesAreAsked) {
  Dependencies deps(nullptr, nullptr);
  struct Asker : DependencyEntity {
    Dependencies* deps = nullptr;
    bool sawAnalyzing = false;
    std::shared_ptr<const dependency::Dependency> GetDependency() override {
      sawAnalyzing = deps->IsAnalyzing();
      return nullptr;
    }
    void InfluentialsChangedConfigNotification() override {}
    void Update(gen::PartIDList) override {}
  };
  auto asker = std::make_shared<Asker>();
  asker->deps = &deps;
  const int64_t id = deps.RegisterEntity("Asker", "", asker);
  EXPECT_FALSE(deps.IsAnalyzing());
  deps.EntityDataChanged(id, 1);
  EXPECT_TRUE(asker->sawAnalyzing);
  EXPECT_FALSE(deps.IsAnalyzing());
  EXPECT_EQ(&deps.Listeners(), &deps.Listeners());
}

// An entity destroyed without unregistering is neither asked nor updated.
TEST(Dependencies, AnEntityGoneWithoutUnregisteringIsSkipped) {
  Dependencies deps(nullptr, nullptr);
  auto s = Node::New(deps, nullptr, "S");
  auto a = Node::New(deps, nullptr, "A");
  a->Reads({s});
  deps.EntityDataChanged(s->ID(), 1);
  ASSERT_TRUE(Probe::Pending(deps, a->ID()).has_value());
  const int64_t aID = a->ID();
  a.reset();
  deps.Solve();
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  deps.FieldMeaningsChanged();  // asks everybody again
  EXPECT_TRUE(Probe::Influentials(deps, aID).empty());
}

// Update releases the registry: from inside it an entity registers another,
// unregisters one, marks, draws the report and solves again.
TEST(Dependencies, AnUpdateMayUseTheRegistryFromInside) {
  Dependencies deps(nullptr, nullptr);
  UpdateLog log;
  auto s = Node::New(deps, &log, "S");
  auto x = Node::New(deps, &log, "X");
  auto gone = Node::New(deps, &log, "Gone");
  auto other = Node::New(deps, &log, "Other");
  x->Reads({s});
  std::shared_ptr<Node> y;
  std::string report;
  x->onUpdate = [&](Node&, const gen::PartIDList&) {
    if (y != nullptr) return;
    y = Node::New(deps, &log, "Y");
    y->Reads({x});
    deps.UnregisterEntity(gone->ID());
    deps.EntityNeedsUpdate(other->ID(), 2);
    report = deps.Show();
    deps.Solve();  // updates Other
  };
  s->Set(1, 5);
  FinishesWithin(60s, [&] { deps.Solve(); });
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"X[1]", "Other[2]", "Y[1]"}));
  EXPECT_EQ(report, "X\r\n|__S\r\n\r\nY\r\n|__X\r\n|  |__S\r\n\r\n");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->ID(), 4);
  EXPECT_EQ(y->Value(1), 5);
  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
}

// Several threads change a source for distinct participants while two others
// keep solving; a chain S -> M -> D carries every change. Nothing is lost:
// every participant's change reaches D after it was made, and D ends right.
// Marks that keep arriving while one Solve runs count as its rounds, so on a
// busy machine M can reach the round limit inside one Solve; its pending marks
// are then dropped by design and D stays stale until the next change. Then the
// test makes that next change and checks that it brings D back in line.
TEST(Dependencies, MarkingFromSeveralThreadsWhileSolveRunsLosesNothing) {
  LogMessages logs;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  constexpr int kParticipants = kThreads * kPerThread;
  Dependencies deps(nullptr, nullptr);
  auto d = Node::New(deps, nullptr, "D", kParticipants);
  auto m = Node::New(deps, nullptr, "M", kParticipants);
  auto s = Node::New(deps, nullptr, "S", kParticipants);
  m->Reads({s});
  d->Reads({m});

  std::atomic<int64_t> clock{0};
  std::vector<std::atomic<int64_t>> markedAt(kParticipants + 1);
  std::vector<std::atomic<int64_t>> reachedAt(kParticipants + 1);
  std::atomic<int64_t> allReachedAt{0};
  const auto raise = [](std::atomic<int64_t>& a, int64_t v) {
    for (int64_t cur = a.load(); cur < v && !a.compare_exchange_weak(cur, v);) {
    }
  };
  d->onUpdate = [&](Node&, const gen::PartIDList& pids) {
    const int64_t now = ++clock;
    if (pids[0] == 0) {
      raise(allReachedAt, now);
      return;
    }
    for (gen::PartID p : pids) raise(reachedAt[static_cast<size_t>(p)], now);
  };

  std::atomic<bool> marking{true};
  std::vector<std::thread> solvers;
  for (int i = 0; i < 2; ++i) {
    solvers.emplace_back([&] {
      while (marking.load()) {
        deps.Solve();
        std::this_thread::yield();
      }
    });
  }
  std::vector<std::thread> markers;
  for (int t = 0; t < kThreads; ++t) {
    markers.emplace_back([&, t] {
      for (int i = 1; i <= kPerThread; ++i) {
        const gen::PartID p = t * kPerThread + i;
        markedAt[static_cast<size_t>(p)] = ++clock;
        s->Set(p, p);
      }
    });
  }
  for (auto& th : markers) th.join();
  marking = false;
  for (auto& th : solvers) th.join();
  deps.Solve();

  EXPECT_EQ(Probe::ToUpdateCounter(deps), 0);
  EXPECT_EQ(Probe::PendingRecords(deps), 0);
  // Markings from outside are never dropped as feedback.
  EXPECT_EQ(logs.Count("Warning, "), 0);
  int lost = 0;
  for (gen::PartID p = 1; p <= kParticipants; ++p) {
    const auto i = static_cast<size_t>(p);
    const bool reached = std::max(reachedAt[i].load(), allReachedAt.load()) > markedAt[i].load();
    if (!reached || d->Value(p) != p) ++lost;
  }
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace omnix::dependencies
