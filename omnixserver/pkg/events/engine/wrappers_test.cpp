// The entity wrappers of the engine over a small event opened through MemDB:
// what each write marks, which listeners hear of it and in which order, and
// that a refused write notifies nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/date/date.h"
#include "model/records/definitions.h"
#include "model/variant/variant.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/agegroups.h"
#include "omnixserver/pkg/events/engine/bibranges.h"
#include "omnixserver/pkg/events/engine/chipfile.h"
#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/customfields.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/table.h"

namespace omnix::engine {
namespace {

using Strings = std::vector<std::string>;

// The wrappers built in the engine's order, a recorder after them, and a
// reader of each wrapper.
class WrappersTest : public ::testing::Test {
 protected:
  WrappersTest() {
    settings = NewSettings(ev.db->Settings(), ev.deps);
    customFields = NewCustomFields(ev.db->PartIDs(), *ev.db, ev.deps);
    contests = NewContests(*ev.db, ev.deps);
    ageGroups = NewAgeGroups(*ev.db, ev.deps);
    chipFile = NewChipFile(ev.db->ChipFile(), ev.deps);
    table = NewTable(*ev.db, ev.deps);
    bibRanges = NewBibRanges(nullptr, nullptr, nullptr, *ev.db, ev.deps);
    ev.Record();
    settingsReader = ev.Reader(settings->EntityID(), "settingsReader");
    contestsReader = ev.Reader(contests->EntityID(), "contestsReader");
    ageGroupsReader = ev.Reader(ageGroups->EntityID(), "ageGroupsReader");
    bibRangesReader = ev.Reader(bibRanges->EntityID(), "bibRangesReader");
    chipFileReader = ev.Reader(chipFile->EntityID(), "chipFileReader");
    tableReader = ev.Reader(table->EntityID(), "tableReader");
    customFieldsReader = ev.Reader(customFields->EntityID(), "customFieldsReader");
    ev.log.Take();
  }

  // Runs SQL on the event file (triggers that refuse writes).
  void Exec(const std::string& sql) {
    auto* store = dynamic_cast<sqlite::SQLite*>(ev.db->DB().get());
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->Exec(sql).err, nullptr) << sql;
  }
  void Refuse(const std::string& what, const std::string& table, const std::string& when) {
    Exec("CREATE TRIGGER refuse_" + what + "_" + table + " BEFORE " + what + " ON " + table +
         " WHEN " + when + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  int64_t NewContest(int64_t id, std::string name, int64_t finish = 0) {
    model::Contest c;
    c.ID = id;
    c.Name = std::move(name);
    c.FinishResult = finish;
    auto [newID, err] = contests->InsertChange(0, c);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return newID;
  }

  testing::Event ev;
  std::shared_ptr<Settings> settings;
  std::shared_ptr<CustomFields> customFields;
  std::shared_ptr<Contests> contests;
  std::shared_ptr<AgeGroups> ageGroups;
  std::shared_ptr<ChipFile> chipFile;
  std::shared_ptr<Table> table;
  std::shared_ptr<BibRanges> bibRanges;
  std::shared_ptr<dependencies::testing::Node> settingsReader, contestsReader, ageGroupsReader,
      bibRangesReader, chipFileReader, tableReader, customFieldsReader;
};

TEST_F(WrappersTest, RegistrationNamesInBuildOrder) {
  EXPECT_EQ(settings->EntityID(), 0);
  EXPECT_EQ(customFields->EntityID(), 1);
  EXPECT_EQ(contests->EntityID(), 2);
  EXPECT_EQ(ageGroups->EntityID(), 3);
  EXPECT_EQ(chipFile->EntityID(), 4);
  EXPECT_EQ(table->EntityID(), 5);
  EXPECT_EQ(bibRanges->EntityID(), 6);
  const std::string shown = ev.deps.Show();
  for (const char* name :
       {"Settings", "CustomFields", "contests", "AgeGroups", "ChipFile", "Table", "BibRanges"}) {
    EXPECT_NE(shown.find(std::string("|__") + name + "\r\n"), std::string::npos) << name;
  }
  // A wrapper reads nothing.
  EXPECT_EQ(settings->GetDependency(), nullptr);
  EXPECT_EQ(contests->GetDependency(), nullptr);
}

TEST_F(WrappersTest, SettingMarksFirstThenFiresWithItsOwner) {
  // Each record shows what the settings reader had pending when the
  // listener ran: the marking comes first.
  ev.recorder->state = [&] { return " " + ev.PendingNow(*settingsReader); };
  struct Case {
    std::string name;
    int64_t result, contest;
    std::string want;
  };
  for (const Case& c : {Case{"EventName", 0, 0, "SettingChanged(EVENTNAME,0) [0]"},
                        Case{"EventName", 5, 0, "SettingChanged(EVENTNAME,-5) [0]"},
                        Case{"EventName", 0, 3, "SettingChanged(EVENTNAME,3) [0]"},
                        Case{"Other", 5, 3, "SettingChanged(OTHER,-5) [0]"}}) {
    auto [changed, err] = settings->SaveValue(c.name, variant::RString("Run"), c.result, c.contest);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_TRUE(changed);
    EXPECT_EQ(ev.log.Take(), Strings{c.want});
    EXPECT_EQ(ev.Pending(*settingsReader), "[0]");
    EXPECT_EQ(ev.Pending(*contestsReader), "-");  // only readers of settings
  }
  auto [v, err] = settings->GetValueExt("EventName", 5, 0);
  EXPECT_EQ(v.toString(), "Run");
}

TEST_F(WrappersTest, SettingWithTheSameValueChangesNothing) {
  ASSERT_EQ(settings->SaveValue("EventName", variant::RString("Run"), 0, 0).err, nullptr);
  ev.Pending(*settingsReader);
  ev.log.Take();
  auto [changed, err] = settings->SaveValue("EventName", variant::RString("Run"), 0, 0);
  EXPECT_EQ(err, nullptr);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(ev.log.Take().empty());
  EXPECT_EQ(ev.Pending(*settingsReader), "-");
}

TEST_F(WrappersTest, SettingDeleteNotifiesAndAMissingOneNothing) {
  ASSERT_EQ(settings->SaveValue("Note", variant::RString("x"), 0, 7).err, nullptr);
  ev.Pending(*settingsReader);
  ev.log.Take();
  ASSERT_EQ(settings->Delete("Note", 0, 7), nullptr);
  EXPECT_EQ(ev.log.Take(), Strings{"SettingChanged(NOTE,7)"});
  EXPECT_EQ(ev.Pending(*settingsReader), "[0]");

  errors::Error err = settings->Delete("Note", 0, 7);
  EXPECT_EQ(errors::Text(err), "setting not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_TRUE(ev.log.Take().empty());
  EXPECT_EQ(ev.Pending(*settingsReader), "-");
}

TEST_F(WrappersTest, SettingRefusedByTheFileNotifiesNothing) {
  Refuse("INSERT", "settings", "1");
  auto [changed, err] = settings->SaveValue("EventName", variant::RString("Run"), 0, 0);
  EXPECT_NE(err, nullptr);
  EXPECT_TRUE(ev.log.Take().empty());
  EXPECT_EQ(ev.Pending(*settingsReader), "-");
}

TEST_F(WrappersTest, AListenerErrorIsReturnedAfterTheMarking) {
  ev.recorder->failing = {"SettingChanged"};
  auto [changed, err] = settings->SaveValue("EventName", variant::RString("Run"), 0, 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(errors::Text(err), "listener failed");
  EXPECT_EQ(ev.Pending(*settingsReader), "[0]");
}

TEST_F(WrappersTest, FormulaViewOfTheSettings) {
  ASSERT_EQ(settings->SaveValue("SpecialDateFormat", variant::RString("dd.mm.yyyy"), 0, 0).err,
            nullptr);
  fields::Settings& view = *settings;
  EXPECT_EQ(view.GoDateFormat(), "02.01.2006");
}

TEST_F(WrappersTest, NewContestFiresOnlyContestChanged) {
  ev.recorder->state = [&] { return " " + ev.PendingNow(*contestsReader); };
  const int64_t id = NewContest(0, "10 km");
  ASSERT_GT(id, 0);
  // Marked after the listeners ran.
  EXPECT_EQ(ev.log.Take(), Strings{"ContestChanged(" + std::to_string(id) + ") -"});
  EXPECT_EQ(ev.Pending(*contestsReader), "[0]");
}

TEST_F(WrappersTest, ContestSavedUnderANewIDFiresIDChangedThenChanged) {
  ASSERT_EQ(NewContest(4, "Half"), 4);
  ev.Pending(*contestsReader);
  ev.log.Take();
  model::Contest c;
  c.ID = 7;
  c.Name = "Half";
  auto [newID, err] = contests->InsertChange(4, c);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(newID, 7);
  EXPECT_EQ(ev.log.Take(), (Strings{"ContestIDChanged(4,7)", "ContestChanged(7)"}));
  EXPECT_EQ(ev.Pending(*contestsReader), "[0]");
}

TEST_F(WrappersTest, OnlyChangedResultLinksMakeReadersReadAgain) {
  ASSERT_EQ(NewContest(2, "Marathon", 1), 2);
  ev.log.Take();
  model::Contest c;
  c.ID = 2;
  c.Name = "Marathon 42 km";
  c.FinishResult = 1;
  // The registry asks a reader for its inputs again only when the result
  // links changed.
  const auto before = contestsReader->LastRecord();
  ASSERT_EQ(contests->InsertChange(2, c).err, nullptr);
  EXPECT_EQ(ev.log.Take(), Strings{"ContestChanged(2)"});
  EXPECT_EQ(contestsReader->LastRecord(), before);
  c.FinishResult = 3;
  ASSERT_EQ(contests->InsertChange(2, c).err, nullptr);
  EXPECT_EQ(ev.log.Take(), Strings{"ContestChanged(2)"});
  EXPECT_NE(contestsReader->LastRecord(), before);
  EXPECT_EQ(ev.Pending(*contestsReader), "[0]");
}

TEST_F(WrappersTest, ContestListenerErrorEndsTheSave) {
  ASSERT_EQ(NewContest(4, "Half"), 4);
  ev.Pending(*contestsReader);
  ev.log.Take();
  ev.recorder->failing = {"ContestIDChanged"};
  model::Contest c;
  c.ID = 8;
  auto [newID, err] = contests->InsertChange(4, c);
  EXPECT_EQ(newID, 8);
  EXPECT_EQ(errors::Text(err), "listener failed");
  EXPECT_EQ(ev.log.Take(), Strings{"ContestIDChanged(4,8)"});
  EXPECT_EQ(ev.Pending(*contestsReader), "-");
}

TEST_F(WrappersTest, ContestDeleteRunsTheFixUpsInBuildOrder) {
  ASSERT_EQ(NewContest(3, "5 km"), 3);
  ASSERT_EQ(settings->SaveValue("Sort1", variant::RString("[Bib]"), 0, 3).err, nullptr);
  model::AgeGroup g;
  g.Name = "M40";
  g.Contest = 3;
  g.DateStart = date::New(1970, 1, 1);
  g.DateEnd = date::New(1985, 12, 31);
  ASSERT_EQ(ageGroups->InsertChange({g}).err, nullptr);
  model::BibRange r;
  r.BibStart = 1;
  r.BibEnd = 100;
  r.Contest = 3;
  ASSERT_EQ(bibRanges->InsertChange({r}).err, nullptr);
  ASSERT_EQ(bibRanges->Get().value.size(), 1u);
  for (auto* n :
       {settingsReader.get(), contestsReader.get(), ageGroupsReader.get(), bibRangesReader.get()})
    ev.Pending(*n);
  ev.log.Take();

  ev.recorder->state = [&] { return " " + ev.PendingNow(*contestsReader); };
  ASSERT_EQ(contests->Delete(3), nullptr);
  EXPECT_EQ(ev.log.Take(), Strings{"ContestDeleted(3) -"});
  EXPECT_EQ(ev.Pending(*contestsReader), "[0]");
  // The fix-ups of settings, age groups and bib ranges removed what belonged
  // to the contest; as fix-ups they notify nothing themselves.
  EXPECT_TRUE(settings->GetValueExt("Sort1", 0, 3).value.IsEmpty());
  EXPECT_TRUE(ageGroups->Get(3, 0, "", false).value.empty());
  EXPECT_TRUE(bibRanges->Get().value.empty());
  EXPECT_EQ(ev.Pending(*settingsReader), "-");
  EXPECT_EQ(ev.Pending(*ageGroupsReader), "-");

  errors::Error err = contests->Delete(3);
  EXPECT_EQ(errors::Text(err), "contest 3 not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_TRUE(ev.log.Take().empty());
  EXPECT_EQ(ev.Pending(*contestsReader), "-");
}

TEST_F(WrappersTest, ContestIDChangeMovesTheSettingsOfTheContest) {
  ASSERT_EQ(NewContest(4, "Half"), 4);
  ASSERT_EQ(settings->SaveValue("Sort1", variant::RString("[Bib]"), 0, 4).err, nullptr);
  model::Contest c;
  c.ID = 9;
  ASSERT_EQ(contests->InsertChange(4, c).err, nullptr);
  EXPECT_EQ(settings->GetValueExt("Sort1", 0, 9).value.toString(), "[Bib]");
  EXPECT_TRUE(settings->GetValueExt("Sort1", 0, 4).value.IsEmpty());
}

TEST_F(WrappersTest, AgeGroupsMarkOnSaveAndDelete) {
  model::AgeGroup g;
  g.Name = "W30";
  g.DateStart = date::New(1980, 1, 1);
  g.DateEnd = date::New(1994, 12, 31);
  auto [ids, err] = ageGroups->InsertChange({g});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ev.Pending(*ageGroupsReader), "[0]");
  EXPECT_EQ(ageGroups->GetByID(ids[0]).value->Name, "W30");
  ASSERT_EQ(ageGroups->Delete(ids[0], 0, 0), nullptr);
  EXPECT_EQ(ev.Pending(*ageGroupsReader), "[0]");
  EXPECT_TRUE(ev.log.Take().empty());  // no listener kind for age groups
}

TEST_F(WrappersTest, AgeGroupsSavedBeforeARefusedOneAreNotified) {
  Refuse("INSERT", "agegroups", "NEW.Name = 'bad'");
  model::AgeGroup ok;
  ok.Name = "ok";
  ok.DateStart = date::New(1980, 1, 1);
  ok.DateEnd = date::New(1994, 12, 31);
  model::AgeGroup bad = ok;
  bad.Name = "bad";
  auto [ids, err] = ageGroups->InsertChange({bad});
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(ev.Pending(*ageGroupsReader), "-");
  auto [ids2, err2] = ageGroups->InsertChange({ok, bad});
  EXPECT_NE(err2, nullptr);
  EXPECT_EQ(ids2.size(), 1u);
  EXPECT_EQ(ev.Pending(*ageGroupsReader), "[0]");
}

TEST_F(WrappersTest, BibRangesReadAgainOnSaveAndMarkOnDelete) {
  ASSERT_EQ(NewContest(1, "10 km"), 1);
  ev.Pending(*bibRangesReader);
  ev.log.Take();
  model::BibRange r;
  r.BibStart = 1;
  r.BibEnd = 99;
  r.Contest = 1;
  const auto before = bibRangesReader->LastRecord();
  auto [ids, err] = bibRanges->InsertChange({r});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_NE(bibRangesReader->LastRecord(), before);  // asked for its inputs again
  EXPECT_EQ(ev.Pending(*bibRangesReader), "[0]");
  const auto afterSave = bibRangesReader->LastRecord();
  ASSERT_EQ(bibRanges->Delete(ids[0]), nullptr);
  EXPECT_EQ(bibRangesReader->LastRecord(), afterSave);
  EXPECT_TRUE(ev.log.Take().empty());
  EXPECT_EQ(ev.Pending(*bibRangesReader), "[0]");
  errors::Error missing = bibRanges->Delete(ids[0]);
  EXPECT_EQ(errors::No(missing), -400);
  EXPECT_EQ(ev.Pending(*bibRangesReader), "-");
}

TEST_F(WrappersTest, ChipFileMarksOnSetAndClear) {
  ASSERT_EQ(chipFile->Set("ABC123;17\r\nXYZ;18"), nullptr);
  EXPECT_EQ(ev.Pending(*chipFileReader), "[0]");
  EXPECT_EQ(chipFile->GetIdentification("abc123").value, "17");
  ASSERT_EQ(chipFile->Clear(), nullptr);
  EXPECT_EQ(ev.Pending(*chipFileReader), "[0]");
  EXPECT_FALSE(chipFile->GetIdentification("ABC123").found);
  EXPECT_EQ(ev.Pending(*settingsReader), "-");  // the chip file's own setting notifies nothing
}

TEST_F(WrappersTest, TableMarksOnSave) {
  model::TableValue v;
  v.ID = 1;
  v.Index1 = "A";
  v.Value = "42";
  ASSERT_EQ(table->SaveTable({v}), nullptr);
  EXPECT_EQ(ev.Pending(*tableReader), "[0]");
  ASSERT_EQ(table->Get().value.size(), 1u);
  Refuse("INSERT", "tableValues", "1");
  EXPECT_NE(table->SaveTable({v}), nullptr);
  EXPECT_EQ(ev.Pending(*tableReader), "-");
}

TEST_F(WrappersTest, CustomFieldDefinitionsChangeFieldMeanings) {
  model::CustomField f;
  f.Name = "Shirt";
  auto [ids, err] = customFields->InsertChange({f});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ev.Pending(*customFieldsReader), "[0]");
  ASSERT_EQ(customFields->Delete(ids[0]), nullptr);
  // A deletion only renews the field meanings; the reader's inputs stay.
  EXPECT_EQ(ev.Pending(*customFieldsReader), "-");
  errors::Error missing = customFields->Delete(ids[0]);
  EXPECT_EQ(errors::Text(missing), "custom field with ID " + std::to_string(ids[0]) + " not found");
  f.ID = 5;  // refused by the table
  EXPECT_NE(customFields->InsertChange({f}).err, nullptr);
  EXPECT_EQ(ev.Pending(*customFieldsReader), "-");
}

TEST_F(WrappersTest, CustomFieldValuesWithAndWithoutHistory) {
  model::CustomField f;
  f.Name = "Shirt";
  auto [ids, err] = customFields->InsertChange({f});
  ASSERT_EQ(err, nullptr);
  ev.Pending(*customFieldsReader);
  const int64_t fieldID = ids[0];
  auto added = ev.db->Participants()->NewParticipantModel();
  ASSERT_EQ(added.err, nullptr);
  added.value->Bib = 5;
  auto [pid, addErr] = ev.db->Participants()->Add(added.value);
  ASSERT_EQ(addErr, nullptr) << errors::Text(addErr);
  const int64_t recordID = ev.db->PartIDs()->IDByPID(pid).value;
  job::OmnixJob job;
  job.UserNameForHistory = "anna";
  job.ConnectionName = "desk";

  auto [changed, saveErr] =
      customFields->SaveValue(pid, fieldID, variant::RString("M"), false, &job);
  ASSERT_EQ(saveErr, nullptr) << errors::Text(saveErr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(ev.Pending(*customFieldsReader), "[" + std::to_string(pid) + "]");
  auto [entries, hErr] = ev.db->History()->GetByPID(recordID);
  ASSERT_EQ(hErr, nullptr);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->Field, fieldID);
  EXPECT_EQ(entries[0]->NewValue, "M");
  EXPECT_EQ(entries[0]->User, "anna");
  EXPECT_EQ(entries[0]->Application, "desk");

  // The same value again changes nothing.
  EXPECT_FALSE(customFields->SaveValue(pid, fieldID, variant::RString("M"), false, &job).value);
  EXPECT_EQ(ev.Pending(*customFieldsReader), "-");
  // Without history: notified, not recorded.
  EXPECT_TRUE(customFields->SaveValue(pid, fieldID, variant::RString("L"), true, &job).value);
  EXPECT_EQ(ev.Pending(*customFieldsReader), "[" + std::to_string(pid) + "]");
  // A temporary copy: its value changes, nothing is recorded, and the
  // registry marks nothing for a copy.
  auto dummy = ev.db->Participants()->GetDummyRecord(pid, "");
  ASSERT_EQ(dummy.err, nullptr);
  const gen::PartID copy = -1;
  EXPECT_TRUE(customFields->SaveValue(copy, fieldID, variant::RString("S"), false, &job).value);
  EXPECT_EQ(ev.db->History()->GetByPID(recordID).value.size(), 1u);
  // An unknown field.
  EXPECT_NE(customFields->SaveValue(pid, 99999, variant::RString("S"), false, &job).err, nullptr);
}

TEST_F(WrappersTest, CustomFieldHistoryFailureStillNotifies) {
  model::CustomField f;
  f.Name = "Shirt";
  auto [ids, err] = customFields->InsertChange({f});
  ASSERT_EQ(err, nullptr);
  ev.Pending(*customFieldsReader);
  auto added = ev.db->Participants()->NewParticipantModel();
  added.value->Bib = 6;
  auto [pid, addErr] = ev.db->Participants()->Add(added.value);
  ASSERT_EQ(addErr, nullptr);
  Refuse("INSERT", "history", "1");
  job::OmnixJob job;
  auto [changed, saveErr] =
      customFields->SaveValue(pid, ids[0], variant::RString("M"), false, &job);
  EXPECT_TRUE(changed);
  EXPECT_NE(saveErr, nullptr);
  EXPECT_EQ(ev.Pending(*customFieldsReader), "[" + std::to_string(pid) + "]");
}

}  // namespace
}  // namespace omnix::engine
