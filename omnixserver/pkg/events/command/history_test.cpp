#include "omnixserver/pkg/events/command/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::command {
namespace {

using testing::TestEvent;

// Contests 1 and 2 with the participants bib 1 and 2 in contest 1 and bib 3
// in contest 2.
struct HistoryEvent : TestEvent {
  HistoryEvent() {
    for (int64_t id : {1, 2}) {
      model::Contest c;
      c.ID = id;
      c.Name = "C" + std::to_string(id);
      EXPECT_EQ(e->Contests->InsertChange(0, c).err, nullptr);
    }
    for (auto [bib, contest] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2}}) {
      pids.push_back(AddParticipant(bib, contest));
    }
  }
  // The record ID of the participant with number pid.
  int64_t recordID(gen::PartID pid) {
    auto [p, err] = e->Participants->ParticipantByPID(pid);
    EXPECT_EQ(err, nullptr);
    return p ? p->ID() : 0;
  }
  void setLastName(gen::PartID pid, std::string name) {
    participants::FieldChanges ch{{participant::FldLastName, variant::RString(std::move(name))}};
    ASSERT_EQ(e->Participants->UpdateParticipant(pid, ch, false, false, jb), nullptr);
  }
  void addRow(gen::PartID pid, int64_t field, std::string oldV, std::string newV) {
    ASSERT_EQ(e->History()->Add(recordID(pid), field, variant::RString(oldV),
                                variant::RString(newV), "u", "app"),
              nullptr);
  }
  std::vector<gen::PartID> pids;  // bibs 1, 2, 3
};

TEST(HistoryCommand, FieldTextsOfStoredRows) {
  HistoryEvent ev;
  History& h = *ev.hub->History();
  ev.addRow(ev.pids[0], kHistoryFieldBooleans, "0", "4");
  ev.addRow(ev.pids[0], kHistoryFieldBooleans, "67108864", "0");
  ev.addRow(ev.pids[0], kHistoryFieldBooleans, "0", "2097152");  // bit 21: left out
  ev.addRow(ev.pids[1], -7, "", "3600.5");
  ev.addRow(ev.pids[2], participant::FldLastName, "Old", "New");

  auto [rows, err] = h.Get(nullptr, 0, 0, "");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].FieldName, "AYN2");
  EXPECT_EQ(variant::GetType(rows[0].OldValue), variant::TypeRBool);
  EXPECT_FALSE(variant::ToBool(rows[0].OldValue));
  EXPECT_TRUE(variant::ToBool(rows[0].NewValue));
  EXPECT_EQ(rows[1].FieldName, "EntryFeePaid");
  EXPECT_TRUE(variant::ToBool(rows[1].OldValue));
  EXPECT_FALSE(variant::ToBool(rows[1].NewValue));
  EXPECT_EQ(rows[2].FieldName, "DecimalTime7");
  EXPECT_TRUE(rows[2].OldValue.IsEmpty());
  EXPECT_EQ(variant::GetType(rows[2].NewValue), variant::TypeRDecimal);
  EXPECT_EQ(variant::ToString(rows[2].NewValue), "3600.5");
  EXPECT_EQ(rows[2].Bib, 2);
  EXPECT_EQ(rows[3].FieldName, "LASTNAME");
  EXPECT_EQ(variant::ToString(rows[3].NewValue), "New");
  EXPECT_EQ(rows[3].Bib, 3);
  EXPECT_EQ(rows[3].PartID, ev.recordID(ev.pids[2]));

  model::HistoryFilter f;
  f.Field = {"DecimalTime7"};
  auto [dt, derr] = h.Get(&f, 0, 0, "");
  ASSERT_EQ(derr, nullptr);
  ASSERT_EQ(dt.size(), 1u);
  EXPECT_EQ(dt[0].FieldName, "DecimalTime7");

  f.Field = {"DecimalTimeX"};
  auto [bad, berr] = h.Get(&f, 0, 0, "");
  EXPECT_EQ(errors::Text(berr), "unknown field DecimalTimeX");
  EXPECT_EQ(errors::No(berr), -400);

  f.Field = {"lastname"};
  auto [cnt, cerr] = h.Count(&f);
  ASSERT_EQ(cerr, nullptr);
  EXPECT_EQ(cnt, 1);

  auto [none, oerr] = h.Get(nullptr, 0, 0, "timestamp");
  EXPECT_EQ(errors::Text(oerr), "invalid order by");
}

TEST(HistoryCommand, TimeBoundsAndParticipantSelection) {
  HistoryEvent ev;
  History& h = *ev.hub->History();
  model::HistoryFilter f;
  f.To = datetime::New(2024, 5, 1, 12, 0, 0);
  HistoryTableFilter tf = h.ConvertFilter(&f);
  ASSERT_EQ(tf.err, nullptr);
  EXPECT_FALSE(tf.noResults);
  EXPECT_EQ(tf.filter.To.UTC().Format(date::RFC3339Nano), "2024-05-01T12:00:00.999Z");

  f.From = datetime::New(2024, 5, 1, 12, 0, 1);
  tf = h.ConvertFilter(&f);
  EXPECT_TRUE(tf.noResults);

  // Every participant selected: no participant restriction at all.
  model::HistoryFilter all;
  all.Participant.Expression = "[Bib]>0";
  tf = h.ConvertFilter(&all);
  EXPECT_FALSE(tf.noResults);
  EXPECT_TRUE(tf.filter.PID.empty());

  model::HistoryFilter one;
  one.Participant.Contest = {2};
  tf = h.ConvertFilter(&one);
  EXPECT_EQ(tf.filter.PID, (std::vector<int64_t>{ev.recordID(ev.pids[2])}));

  // Contests narrow each other: nobody is in contest 1 and 2.
  ev.setLastName(ev.pids[0], "A");
  model::HistoryFilter both;
  both.Participant.Contest = {1, 2};
  auto [rows, err] = h.Get(&both, 0, 0, "");
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(rows.empty());
  auto [n, cerr] = h.Count(&both);
  EXPECT_EQ(n, 0);

  model::HistoryFilter unknown;
  unknown.Participant.ID = {999};
  auto [u, uerr] = h.Get(&unknown, 0, 0, "");
  EXPECT_EQ(errors::Text(uerr), "unknown participant ID 999");
}

TEST(HistoryCommand, RevertWritesTheOldestOldValueLast) {
  HistoryEvent ev;
  History& h = *ev.hub->History();
  ev.setLastName(ev.pids[0], "First");
  ev.setLastName(ev.pids[0], "Second");
  ev.setLastName(ev.pids[0], "Third");
  auto [rows, err] = h.Get(nullptr, 0, 0, "ID");
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(rows.size(), 3u);
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  ASSERT_EQ(h.Revert({rows[1].ID, rows[2].ID}, ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before + 1);
  auto [p, perr] = ev.e->Participants->ParticipantByPID(ev.pids[0]);
  ASSERT_EQ(perr, nullptr);
  EXPECT_EQ(p->Lastname(), "First");
  // The reverts are changes of their own.
  auto [n, cerr] = h.Count(nullptr);
  EXPECT_EQ(n, 5);

  model::HistoryFilter f;
  f.ID = {rows[0].ID};
  ASSERT_EQ(h.Delete(&f, ev.jb), nullptr);
  auto [left, lerr] = h.Count(nullptr);
  EXPECT_EQ(left, 4);
  ASSERT_EQ(h.Delete(nullptr, ev.jb), nullptr);
  auto [zero, zerr] = h.Count(nullptr);
  EXPECT_EQ(zero, 0);
}

}  // namespace
}  // namespace omnix::command
