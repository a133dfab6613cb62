// Participants through the engine, and the forbidden bibs of the event.
#include "omnixserver/pkg/events/engine/participants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/records/definitions.h"
#include "model/variant/variant.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/customfields.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/forbidden_bibs.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::engine {
namespace {

using Strings = std::vector<std::string>;

class ParticipantsTest : public ::testing::Test {
 protected:
  ParticipantsTest() {
    settings = NewSettings(ev.db->Settings(), ev.deps);
    customFields = NewCustomFields(ev.db->PartIDs(), *ev.db, ev.deps);
    auto [p, err] = NewParticipants(*ev.db, ev.deps);
    EXPECT_EQ(err, nullptr);
    participants = p;
    ev.Record();
    reader = ev.Reader(participants->EntityID(), "reader");
    ev.log.Take();
  }

  gen::PartID Add(int64_t bib) {
    auto [pid, err] = participants->Add(bib, 0, "test");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return pid;
  }

  testing::Event ev;
  std::shared_ptr<Settings> settings;
  std::shared_ptr<CustomFields> customFields;
  std::shared_ptr<Participants> participants;
  std::shared_ptr<dependencies::testing::Node> reader;
};

TEST_F(ParticipantsTest, RegistersAsParticipants) {
  EXPECT_NE(ev.deps.Show().find("|__Participants"), std::string::npos);
  EXPECT_EQ(participants->GetDependency(), nullptr);
}

TEST_F(ParticipantsTest, AddFiresAddedAndMarksNothing) {
  // The custom fields' fix-up, an earlier listener, gives the new
  // participant the field's default.
  model::CustomField f;
  f.Name = "Shirt";
  f.Default = "M";
  auto [ids, err] = customFields->InsertChange({f});
  ASSERT_EQ(err, nullptr);
  ev.log.Take();

  const gen::PartID pid = Add(17);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ev.log.Take(), Strings{"ParticipantAdded(" + std::to_string(pid) + ")"});
  EXPECT_EQ(ev.Pending(*reader), "-");
  auto [rec, getErr] = participants->Get(pid);
  ASSERT_EQ(getErr, nullptr);
  EXPECT_EQ(rec->Bib, 17);
  EXPECT_EQ(rec->CreatedBy, "test");
  auto [store, sErr] = customFields->GetValueStore(ids[0]);
  ASSERT_EQ(sErr, nullptr);
  EXPECT_EQ(store->GetValueMulti({pid}).value.Item(0).toString(), "M");
  EXPECT_EQ(participants->PIDByBib(17).first, pid);
  EXPECT_EQ(participants->Count(), 1);
}

TEST_F(ParticipantsTest, RefusedAddsFireNothing) {
  for (int64_t bib : {int64_t{0}, int64_t{-3}, int64_t{1'000'000'000}}) {
    auto [pid, err] = participants->Add(bib, 0, "test");
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(errors::No(err), -400) << bib;
  }
  Add(5);
  ev.log.Take();
  auto [pid, err] = participants->Add(5, 0, "test");
  EXPECT_EQ(errors::Text(err), "bib in use");
  auto [pid2, err2] = participants->AddModel(nullptr);
  EXPECT_EQ(errors::Text(err2), "item must be set");
  EXPECT_TRUE(ev.log.Take().empty());
}

TEST_F(ParticipantsTest, AddWithAReservedRecordID) {
  auto [reserved, err] = participants->ReserveID();
  ASSERT_EQ(err, nullptr);
  auto [pid, addErr] = participants->AddWithReservedID(reserved, 9, 0, "desk");
  ASSERT_EQ(addErr, nullptr) << errors::Text(addErr);
  EXPECT_EQ(participants->IDByPID(pid).value, reserved);
  EXPECT_EQ(participants->Get(pid).value->CreatedBy, "desk");
}

TEST_F(ParticipantsTest, AListenerErrorComesWithTheNewNumber) {
  ev.recorder->failing = {"ParticipantAdded"};
  auto [pid, err] = participants->Add(3, 0, "test");
  EXPECT_GT(pid, 0);
  EXPECT_EQ(errors::Text(err), "listener failed");
  EXPECT_TRUE(participants->PIDByBib(3).second);
}

TEST_F(ParticipantsTest, UpdateMarksThenFiresAndNoChangeDoesNothing) {
  const gen::PartID pid = Add(21);
  ev.log.Take();
  ev.recorder->state = [&] { return " " + ev.PendingNow(*reader); };
  job::OmnixJob job;
  const participants::FieldChanges name{{participant::FldLastName, variant::RString("Smith")}};
  ASSERT_EQ(participants->UpdateParticipant(pid, name, false, false, job), nullptr);
  const std::string p = std::to_string(pid);
  EXPECT_EQ(ev.log.Take(), Strings{"ParticipantUpdated(" + p + ") [" + p + "]"});
  EXPECT_EQ(ev.Pending(*reader), "[" + p + "]");
  // The same value again: nothing marked, nothing fired.
  ASSERT_EQ(participants->UpdateParticipant(pid, name, false, false, job), nullptr);
  EXPECT_TRUE(ev.log.Take().empty());
  EXPECT_EQ(ev.Pending(*reader), "-");
  // A participant that does not exist.
  EXPECT_NE(participants->UpdateParticipant(pid + 100, name, false, false, job), nullptr);
  EXPECT_TRUE(ev.log.Take().empty());
}

TEST_F(ParticipantsTest, DeleteFiresWithTheListAndDeleteAllWithAnEmptyOne) {
  const gen::PartID a = Add(1);
  const gen::PartID b = Add(2);
  Add(3);
  ev.log.Take();
  errors::Error err = participants->Delete({});
  EXPECT_EQ(errors::Text(err), "no pids given");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_NE(participants->Delete({a, 999}), nullptr);  // refused by the table as a whole
  EXPECT_TRUE(ev.log.Take().empty());
  EXPECT_TRUE(participants->PIDByBib(1).second);

  ASSERT_EQ(participants->Delete({a, b}), nullptr);
  EXPECT_EQ(ev.log.Take(),
            Strings{"ParticipantDeleted([" + std::to_string(a) + " " + std::to_string(b) + "])"});
  EXPECT_FALSE(participants->PIDByBib(1).second);
  ASSERT_EQ(participants->DeleteAll(), nullptr);
  EXPECT_EQ(ev.log.Take(), Strings{"ParticipantDeleted([])"});
  EXPECT_EQ(participants->Count(), 0);
  EXPECT_EQ(ev.Pending(*reader), "-");

  auto [rec, getErr] = participants->Get(a);
  EXPECT_EQ(errors::Text(getErr), "pid not found");
  EXPECT_EQ(errors::No(getErr), -400);
}

// ---- Forbidden bibs ---------------------------------------------------------

TEST(ForbiddenBibsParse, ItemsRangesBlanksLineBreaksAndBadPieces) {
  struct Case {
    std::string text;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {"13;100-105,\r\n666", {13, 100, 101, 102, 103, 104, 105, 666}},
      {" 7 ,x,9-8,1-3-5", {1, 2, 3, 7}},
      {"", {}},
      {" 5 - 7 ;\n\n;;", {5, 6, 7}},
      {"-5,5-,-,3--4", {}},  // a minus sign is the range sign
      {"1.5,2e3,+4,0x10,12a", {}},
      {"8\r9\n10", {8, 9, 10}},
      {"3,3,2-4", {2, 3, 4}},
      {"1-100001", {}},  // larger than a range may be: skipped
  };
  dependencies::testing::LogMessages logs;
  for (const Case& c : cases) EXPECT_EQ(ParseForbiddenBibs(c.text), c.want) << c.text;
  EXPECT_EQ(ParseForbiddenBibs("1-" + std::to_string(kMaxForbiddenRange)).size(),
            static_cast<size_t>(kMaxForbiddenRange));
  EXPECT_TRUE(ParseForbiddenBibs("1-9223372036854775807").empty());
  EXPECT_EQ(logs.Count("forbidden bib range 1-100001 is too large"), 1);
}

class ForbiddenBibsTest : public ::testing::Test {
 protected:
  ForbiddenBibsTest() {
    settings = NewSettings(ev.db->Settings(), ev.deps);
    bibs = NewForbiddenBibs(settings, &ev.deps);
  }
  void Set(const std::string& text, int64_t contest = 0) {
    ASSERT_EQ(settings->SaveValue(kSettingForbiddenBibs, variant::RString(text), 0, contest).err,
              nullptr);
  }

  testing::Event ev;
  std::shared_ptr<Settings> settings;
  std::shared_ptr<ForbiddenBibs> bibs;
};

TEST_F(ForbiddenBibsTest, MissingSettingForbidsNothing) {
  EXPECT_TRUE(bibs->Get().empty());
  EXPECT_FALSE(bibs->IsForbidden(1));
}

TEST_F(ForbiddenBibsTest, SavingTheSettingIsSeenByTheNextUse) {
  Set("13;100-102");
  EXPECT_TRUE(bibs->IsForbidden(101));
  EXPECT_EQ(bibs->Get(), (std::vector<int64_t>{13, 100, 101, 102}));
  Set("7");
  EXPECT_FALSE(bibs->IsForbidden(101));
  EXPECT_TRUE(bibs->IsForbidden(7));
  // The same name for a contest is another setting.
  Set("55", 4);
  EXPECT_FALSE(bibs->IsForbidden(55));
  EXPECT_EQ(bibs->Get(), std::vector<int64_t>{7});
  ASSERT_EQ(settings->Delete(kSettingForbiddenBibs, 0, 0), nullptr);
  EXPECT_TRUE(bibs->Get().empty());
}

TEST_F(ForbiddenBibsTest, UnsetWalksTheSmallerSide) {
  Set("2,4,6,1000");
  std::vector<bool> small(5, true);  // smaller than the set
  bibs->UnsetForbiddenBibs(small);
  EXPECT_EQ(small, (std::vector<bool>{true, true, false, true, false}));
  std::vector<bool> large(8, true);  // larger than the set
  bibs->UnsetForbiddenBibs(large);
  EXPECT_EQ(large, (std::vector<bool>{true, true, false, true, false, true, false, true}));
  std::vector<bool> none;
  bibs->UnsetForbiddenBibs(none);
  EXPECT_TRUE(none.empty());
}

TEST_F(ForbiddenBibsTest, WithoutRegistryTheSettingIsReadOnce) {
  auto loose = NewForbiddenBibs(settings, nullptr);
  Set("1");
  EXPECT_TRUE(loose->IsForbidden(1));
  Set("2");
  EXPECT_TRUE(loose->IsForbidden(1));  // nobody told it
  EXPECT_TRUE(bibs->IsForbidden(2));
}

TEST_F(ForbiddenBibsTest, ConcurrentFirstUsesAndChanges) {
  Set("1-500");
  std::atomic<int> seen{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (bibs->IsForbidden(250)) ++seen;
        bibs->Get();
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 20; ++i) bibs->OnSettingChanged("FORBIDDENBIBS", 0);
  });
  for (auto& r : readers) r.join();
  writer.join();
  EXPECT_EQ(seen.load(), 8 * 200);
  EXPECT_EQ(bibs->Get().size(), 500u);
}

}  // namespace
}  // namespace omnix::engine
