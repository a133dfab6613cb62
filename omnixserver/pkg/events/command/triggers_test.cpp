#include "omnixserver/pkg/events/command/triggers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::command {
namespace {

using testing::TestEvent;

// The messages a connection received.
struct inbox {
  std::mutex mu;
  std::vector<int64_t> rawDataIDs;  // RawDataID of each trigger message, in order
  job::TriggerSenderFunc Sender() {
    return [this](std::unique_ptr<job::Message> m) {
      auto* t = dynamic_cast<job::TriggerResult*>(m.get());
      std::lock_guard lk(mu);
      if (t) rawDataIDs.push_back(t->RawDataID);
    };
  }
  std::vector<int64_t> Take() {
    std::lock_guard lk(mu);
    return rawDataIDs;
  }
};

job::OmnixJob connJob(int64_t conn, inbox& in) {
  job::OmnixJob jb;
  jb.ConnectionID = conn;
  jb.TriggerSender = in.Sender();
  return jb;
}

int64_t errNo(const errors::Error& err) { return errors::No(err); }

TEST(Triggers, CreateAndDeleteBelongToTheConnection) {
  TestEvent ev;
  inbox a, b;
  Triggers trg(*ev.e);
  job::OmnixJob ja = connJob(1, a), jb = connJob(2, b);
  int64_t a1 = trg.Create(triggers::TriggerNewRawData, 0, 0, 0, "", 0, {}, {}, "", {}, ja);
  int64_t a2 = trg.Create(triggers::TriggerNewTime, 0, 0, 0, "", 0, {}, {}, "", {}, ja);
  int64_t b1 = trg.Create(triggers::TriggerNewRawData, 0, 0, 0, "", 0, {}, {}, "", {}, jb);
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a2, 2);
  EXPECT_EQ(b1, 3);
  trg.Delete(b1, ja);  // not connection 1's: nothing happens
  EXPECT_NE(ev.e->Triggers->GetByID(2, b1), nullptr);
  trg.Delete(0, ja);
  EXPECT_EQ(ev.e->Triggers->GetByID(1, a1), nullptr);
  EXPECT_EQ(ev.e->Triggers->GetByID(1, a2), nullptr);
  EXPECT_NE(ev.e->Triggers->GetByID(2, b1), nullptr);
}

TEST(Triggers, ReplayRefusals) {
  TestEvent ev;
  inbox a, b;
  Triggers trg(*ev.e);
  job::OmnixJob ja = connJob(1, a), jb = connJob(2, b);
  int64_t raw = trg.Create(triggers::TriggerNewRawData, 0, 0, 0, "", 0, {}, {}, "", {}, ja);
  int64_t split = trg.Create(triggers::TriggerNewSplit, 0, 0, 0, "", 0, {}, {}, "", {}, ja);
  int64_t exp = trg.Create(triggers::TriggerExporter, 0, 0, 0, "", 42, {}, {}, "", {}, ja);

  errors::Error err = trg.Replay(raw, 1, jb);  // another connection's
  EXPECT_EQ(errors::Text(err), "trigger ID unknown");
  EXPECT_EQ(errNo(err), gen::kErrNoBadRequest);
  err = trg.Replay(split, 1, ja);
  EXPECT_EQ(errors::Text(err), "replay of this trigger type not supported");
  EXPECT_EQ(errNo(err), gen::kErrNoBadRequest);
  err = trg.Replay(exp, 1, ja);  // exporter 42 does not exist
  EXPECT_EQ(errNo(err), gen::kErrNoNotFound);
  EXPECT_EQ(ev.e->Triggers->GetByID(1, raw)->ReplayCount.load(), 0);
  EXPECT_EQ(ev.e->Triggers->GetByID(1, split)->ReplayCount.load(), 0);
}

TEST(Triggers, CreateReplaysStoredRawData) {
  TestEvent ev;
  std::vector<int64_t> ids;
  for (int i = 1; i <= 3; ++i) {
    model::RawData rd;
    rd.TimingPoint = "Finish";
    rd.Time = decimal::Decimal::FromInt(100 + i);
    rd.Passing.Vodiruvizad = "T" + std::to_string(i);
    ASSERT_EQ(ev.e->RawData->Add(rd), nullptr);
    ids.push_back(rd.ID);
  }
  inbox a;
  Triggers trg(*ev.e);
  job::OmnixJob ja = connJob(1, a);
  trg.Create(triggers::TriggerNewRawData, ids[1], 0, 0, "", 0, {}, {}, "", {}, ja);
  WaitForReplays();
  EXPECT_EQ(a.Take(), (std::vector<int64_t>{ids[1], ids[2]}));

  // From above the highest ID: a task that sends nothing.
  inbox b;
  job::OmnixJob jb = connJob(2, b);
  trg.Create(triggers::TriggerNewRawData, ids[2] + 1, 0, 0, "", 0, {}, {}, "", {}, jb);
  WaitForReplays();
  EXPECT_TRUE(b.Take().empty());
}

// The walk over a large event: three windows, each loaded once, every record
// handed on once in ID order.
TEST(Triggers, ReplayWalksWindowsOnce) {
  TestEvent ev;
  inbox a;
  job::OmnixJob ja = connJob(1, a);
  int64_t id = ev.e->Triggers->Create(triggers::TriggerNewRawDataSimple, 0, 0, "", 0, {}, {}, "",
                                      {}, ja.ConnectionID, ja.TriggerSender);
  std::shared_ptr<triggers::Trigger> t = ev.e->Triggers->GetByID(1, id);
  t->ReplayCount = 1;
  std::vector<std::pair<int64_t, int64_t>> windows;
  auto load = [&](const model::RawDataFilter& f)
      -> errors::Result<std::vector<std::shared_ptr<model::RawData>>> {
    windows.emplace_back(f.MinID, f.MaxID);
    std::vector<std::shared_ptr<model::RawData>> rows;
    for (int64_t i = f.MinID; i <= f.MaxID; ++i) {
      auto rd = std::make_shared<model::RawData>();
      rd->ID = i;
      rd->TimingPoint = "Finish";
      rows.push_back(rd);
    }
    return {std::move(rows), nullptr};
  };
  detail::ReplayWalk(
      *t, 1, 120000, "", 1, load, [](int64_t) { return 0; }, *ev.e->LogAugmentor);
  EXPECT_EQ(windows, (std::vector<std::pair<int64_t, int64_t>>{
                         {1, 50000}, {50001, 100000}, {100001, 120000}}));
  std::vector<int64_t> got = a.Take();
  ASSERT_EQ(got.size(), 120000u);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int64_t>(i + 1));
}

// A newer replay ends the older one at its next record.
TEST(Triggers, NewerReplayCancelsTheOlder) {
  TestEvent ev;
  inbox a;
  job::OmnixJob ja = connJob(1, a);
  int64_t id = ev.e->Triggers->Create(triggers::TriggerNewRawDataSimple, 0, 0, "", 0, {}, {}, "",
                                      {}, ja.ConnectionID, ja.TriggerSender);
  std::shared_ptr<triggers::Trigger> t = ev.e->Triggers->GetByID(1, id);
  t->ReplayCount = 1;
  int loads = 0;
  auto load = [&](const model::RawDataFilter& f)
      -> errors::Result<std::vector<std::shared_ptr<model::RawData>>> {
    if (++loads == 2) t->ReplayCount.fetch_add(1);  // a second replay starts meanwhile
    std::vector<std::shared_ptr<model::RawData>> rows;
    for (int64_t i = f.MinID; i <= f.MaxID; ++i) {
      auto rd = std::make_shared<model::RawData>();
      rd->ID = i;
      rows.push_back(rd);
    }
    return {std::move(rows), nullptr};
  };
  detail::ReplayWalk(
      *t, 1, 60000, "", 1, load, [](int64_t) { return 0; }, *ev.e->LogAugmentor);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(a.Take().size(), 50000u);
}

}  // namespace
}  // namespace omnix::command
