#include "omnixserver/pkg/events/memdb/participants/participants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/database/dbmodel/participant_options.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participants_testing.h"

namespace omnix::participants {
namespace {

using participant::FldBib;
using participant::FldCity;
using participant::FldClub;
using participant::FldFirstName;
using participant::FldLastName;
using participant::SubField;
using variant::RInt;
using variant::RString;

using ParticipantsTest = TableFixture;

// The history entries of one participant record ID, oldest first.
std::vector<dbmodel::History> HistoryOf(history::History& h, int64_t id) {
  auto [entries, err] = h.GetByPID(id);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  std::vector<dbmodel::History> out;
  for (const auto& e : entries) out.push_back(*e);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
  return out;
}

TEST_F(ParticipantsTest, BuildingNumbersTheFilesRowsWithoutLoadingThem) {
  std::vector<int64_t> ids;
  for (int64_t bib : {30, 10, 20}) {
    model::Participant p;
    p.Bib = bib;
    auto [id, err] = file.db()->ParticipantCreateOrUpdate(p);
    ASSERT_EQ(err, nullptr);
    ids.push_back(id);
  }
  Build();
  EXPECT_FALSE(table->IsLoaded());
  EXPECT_EQ(table->Count(), 3);
  // Numbers 1, 2, 3 in the order the file lists the rows; both indexes
  // answer without the rows.
  auto [rows, err] = file.db()->ParticipantsLoadBasics();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto want = std::make_pair(static_cast<gen::PartID>(i + 1), true);
    EXPECT_EQ(table->PIDByBib(rows[i].Bib), want);
    EXPECT_EQ(table->PIDByID(rows[i].ID), want);
  }
  EXPECT_FALSE(table->PIDByBib(40).second);
  EXPECT_FALSE(table->IsLoaded());

  const gen::PartID of10 = table->PIDByBib(10).first;
  auto [bib, bibErr] = table->BibByPID(of10);
  EXPECT_EQ(bibErr, nullptr);
  EXPECT_EQ(bib, 10);
  EXPECT_TRUE(table->IsLoaded());
  auto [id, idErr] = table->IDByPID(table->PIDByBib(20).first);
  EXPECT_EQ(idErr, nullptr);
  EXPECT_EQ(id, ids[2]);
}

TEST_F(ParticipantsTest, AddRefusesBadBibsBeforeTouchingAnything) {
  AddParticipant(5);
  struct Case {
    std::shared_ptr<model::Participant> rec;
    std::string text;
  };
  const auto withBib = [](int64_t bib) {
    auto r = std::make_shared<model::Participant>();
    r->Bib = bib;
    return r;
  };
  const Case cases[] = {
      {nullptr, "item must be set"},
      {withBib(0), "bib must not be negative"},
      {withBib(-5), "bib must not be negative"},
      {withBib(1'000'000'000), "bib '1000000000' out of range"},
      {withBib(5), "bib in use"},
  };
  for (const Case& c : cases) {
    auto [pid, err] = table->Add(c.rec);
    EXPECT_EQ(errors::Text(err), c.text);
    EXPECT_EQ(errors::No(err), -400) << c.text;
    EXPECT_EQ(pid, 0) << c.text;
  }
  EXPECT_EQ(table->Count(), 1);
  auto [rows, err] = file.db()->ParticipantsLoadBasics();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(rows.size(), 1u);

  EXPECT_GT(AddParticipant(MaxBib), 0);
}

TEST_F(ParticipantsTest, AddMakesEveryParticipantItsOwnGroup) {
  auto rec = std::make_shared<model::Participant>();
  rec->Bib = 12;
  rec->GroupID = 77;
  auto [pid, err] = table->Add(rec);
  ASSERT_EQ(err, nullptr);
  EXPECT_GT(rec->ID, 0);
  EXPECT_EQ(rec->GroupID, rec->ID);  // the caller's record learns both
  EXPECT_EQ(Held(pid)->GroupID(), rec->ID);
  EXPECT_EQ(table->PIDByID(rec->ID), std::make_pair(pid, true));

  // A reserved record ID is kept.
  auto [reserved, resErr] = table->ReserveID();
  ASSERT_EQ(resErr, nullptr);
  auto second = std::make_shared<model::Participant>();
  second->ID = reserved;
  second->Bib = 13;
  auto [pid2, err2] = table->Add(second);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(second->ID, reserved);

  const int64_t id = rec->ID;
  Reopen();
  auto [again, idErr] = table->IDByPID(table->PIDByBib(12).first);
  ASSERT_EQ(idErr, nullptr);
  EXPECT_EQ(again, id);
  EXPECT_EQ(Held(table->PIDByBib(12).first)->GroupID(), id);
  EXPECT_EQ(Held(table->PIDByBib(13).first)->GroupID(), reserved);
}

TEST_F(ParticipantsTest, UpdateWritesOnlyTheChangedColumnsAndRecordsEachField) {
  const gen::PartID pid = AddParticipant(7, "Miller");
  const int64_t id = Held(pid)->ID();
  const datetime::DateTime modifiedBefore = Held(pid)->Modified();
  // Another writer changed the club in the file; memory still has the old one.
  ASSERT_EQ(file.store().Exec("UPDATE participants SET Club = 'Elsewhere' WHERE ID = ?", {id}).err,
            nullptr);

  auto [updated, err] = table->UpdateParticipant(
      pid, {{FldLastName, RString(" Smith ")}, {FldCity, RString("Bonn")}}, false, false, Job());
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_TRUE(updated);

  EXPECT_EQ(Column("Lastname", id), "Smith");
  EXPECT_EQ(Column("City", id), "Bonn");
  EXPECT_EQ(Column("Club", id), "Elsewhere");  // not written back from memory
  EXPECT_EQ(Held(pid)->Lastname(), "Smith");
  EXPECT_TRUE(Held(pid)->Modified().After(modifiedBefore) ||
              !Held(pid)->Modified().Equal(modifiedBefore));

  // One entry per changed field, with the field's number; none for Modified.
  const auto entries = HistoryOf(*history, id);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Field, participant::FldLastName);
  EXPECT_EQ(entries[0].OldValue, "Miller");
  EXPECT_EQ(entries[0].NewValue, "Smith");
  EXPECT_EQ(entries[1].Field, participant::FldCity);
  EXPECT_EQ(entries[1].OldValue, "");
  EXPECT_EQ(entries[1].NewValue, "Bonn");
  for (const auto& e : entries) {
    EXPECT_EQ(e.User, "anna");
    EXPECT_EQ(e.Application, "desk 2");
    EXPECT_EQ(e.PID, id);
  }
}

TEST_F(ParticipantsTest, UpdateWithoutChangeWritesNothingUnlessForced) {
  const gen::PartID pid = AddParticipant(7, "Miller");
  const int64_t id = Held(pid)->ID();
  const ParticipantPtr before = Held(pid);
  struct Case {
    FieldChanges changes;
    bool force;
    bool updated;
  };
  const Case cases[] = {
      {{}, false, false},
      {{{FldLastName, RString("Miller ")}}, false, false},
      {{{participant::FldID, RInt(99)}, {participant::FldPID, RInt(5)}}, false, false},
      {{{FldBib, RInt(7)}}, false, false},
      {{}, true, true},
  };
  for (const Case& c : cases) {
    auto [updated, err] = table->UpdateParticipant(pid, c.changes, false, c.force, Job());
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(updated, c.updated);
    if (!c.updated) {
      EXPECT_EQ(Held(pid), before);  // not even replaced
    }
  }
  // Forced: Modified stamped and stored, nothing recorded.
  EXPECT_FALSE(Held(pid)->Modified().Equal(before->Modified()) &&
               Held(pid)->Modified().Location() == before->Modified().Location());
  EXPECT_TRUE(HistoryOf(*history, id).empty());
  const datetime::DateTime forced = Held(pid)->Modified();
  Reopen();
  EXPECT_TRUE(Held(pid)->Modified().Equal(forced));
}

TEST_F(ParticipantsTest, ModifiedIsStampedInTheEventsZone) {
  ASSERT_EQ(settings->SaveValue("EventTimeZone", RString("Asia/Tokyo"), 0, 0).err, nullptr);
  const gen::PartID pid = AddParticipant(7);
  auto [updated, err] =
      table->UpdateParticipant(pid, {{FldClub, RString("Club")}}, false, false, Job());
  ASSERT_EQ(err, nullptr);
  const datetime::DateTime m = Held(pid)->Modified();
  EXPECT_TRUE(m.HasZone());
  EXPECT_EQ(m.Location().String(), "Asia/Tokyo");
  EXPECT_EQ(m.Nanosecond() % 1'000'000, 0);  // whole milliseconds
}

TEST_F(ParticipantsTest, BibChangeIsStoredAndRecordedBeforeTheOtherFields) {
  const gen::PartID pid = AddParticipant(7, "Miller");
  const int64_t id = Held(pid)->ID();
  auto [updated, err] = table->UpdateParticipant(
      pid, {{FldLastName, RString("Smith")}, {FldBib, RInt(70)}}, false, false, Job());
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(updated);
  EXPECT_EQ(Held(pid)->Bib(), 70);
  EXPECT_EQ(Held(pid)->Lastname(), "Smith");
  EXPECT_EQ(table->PIDByBib(70), std::make_pair(pid, true));
  EXPECT_FALSE(table->PIDByBib(7).second);

  const auto entries = HistoryOf(*history, id);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Field, FldBib);
  EXPECT_EQ(entries[0].OldValue, "7");
  EXPECT_EQ(entries[0].NewValue, "70");
  EXPECT_EQ(entries[1].Field, FldLastName);

  Reopen();
  EXPECT_EQ(Held(table->PIDByBib(70).first)->Lastname(), "Smith");
}

TEST_F(ParticipantsTest, ChangeBibRules) {
  const gen::PartID pid = AddParticipant(7);
  AddParticipant(8);
  const int64_t id = Held(pid)->ID();
  struct Case {
    variant::Variant bib;
    std::string err;  // expected error text; empty: none
    int64_t result;   // bib returned
  };
  const Case cases[] = {
      {RInt(7), "", 7},  // the current bib: nothing written or recorded
      {RInt(8), "Bib existing", 0},
      {RInt(0), "bib must not be negative", 0},
      {variant::Variant(), "bib must not be negative", 0},
      {RInt(1'000'000'000), "bib '1000000000' out of range", 0},
      {RString("9"), "", 9},
  };
  for (const Case& c : cases) {
    auto [bib, err] = table->ChangeBib(pid, c.bib, false, Job());
    EXPECT_EQ(errors::Text(err), c.err);
    if (err) {
      EXPECT_EQ(errors::No(err), -400) << c.err;
    }
    EXPECT_EQ(bib, c.result) << c.err;
  }
  EXPECT_EQ(Held(pid)->Bib(), 9);
  EXPECT_EQ(Column("Bib", id), "9");
  EXPECT_EQ(HistoryOf(*history, id).size(), 1u);

  // Without history.
  auto [bib, err] = table->ChangeBib(pid, RInt(10), true, Job());
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(bib, 10);
  EXPECT_EQ(HistoryOf(*history, id).size(), 1u);

  auto [none, nfErr] = table->ChangeBib(99, RInt(11), false, Job());
  EXPECT_EQ(errors::Text(nfErr), "pid 99 not found");
  EXPECT_EQ(errors::No(nfErr), 0);
}

TEST_F(ParticipantsTest, ACurrentBibOutsideTheRangeIsReturnedAsIs) {
  model::Participant p;
  p.Bib = 0;  // older files may hold bib 0
  ASSERT_EQ(file.db()->ParticipantCreateOrUpdate(p).err, nullptr);
  Build();
  auto [bib, err] = table->ChangeBib(1, RInt(0), false, Job());
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(bib, 0);
}

TEST_F(ParticipantsTest, PasswordsAreStoredHashed) {
  const gen::PartID pid = AddParticipant(7);
  const int64_t id = Held(pid)->ID();
  ASSERT_EQ(
      table
          ->UpdateParticipant(pid, {{participant::FldPassword, RString("pw")}}, false, false, Job())
          .err,
      nullptr);
  const std::string hash = Held(pid)->Password();
  EXPECT_EQ(hash.size(), 32u);
  EXPECT_EQ(hash, Held(pid)->EncryptPassword("pw"));
  EXPECT_EQ(hash, helpers::ToUpper(hash));
  EXPECT_EQ(Column("Password", id), hash);
  // Setting it again changes nothing.
  auto [updated, err] = table->UpdateParticipant(pid, {{participant::FldPassword, RString("pw")}},
                                                 false, false, Job());
  EXPECT_EQ(err, nullptr);
  EXPECT_FALSE(updated);
}

TEST_F(ParticipantsTest, AFailedStoreLeavesMemoryAsItWas) {
  const gen::PartID pid = AddParticipant(7, "Miller");
  const ParticipantPtr before = Held(pid);
  ASSERT_EQ(file.Refuse("UPDATE", "participants"), nullptr);
  ASSERT_EQ(file.Refuse("INSERT", "participants"), nullptr);

  auto [updated, err] =
      table->UpdateParticipant(pid, {{FldLastName, RString("Smith")}}, false, false, Job());
  EXPECT_NE(err, nullptr);
  EXPECT_FALSE(updated);
  EXPECT_EQ(Held(pid), before);

  auto [bib, bibErr] = table->ChangeBib(pid, RInt(8), false, Job());
  EXPECT_NE(bibErr, nullptr);
  EXPECT_EQ(Held(pid)->Bib(), 7);
  EXPECT_TRUE(table->PIDByBib(7).second);
  EXPECT_FALSE(table->PIDByBib(8).second);

  auto rec = std::make_shared<model::Participant>();
  rec->Bib = 9;
  auto [newPID, addErr] = table->Add(rec);
  EXPECT_NE(addErr, nullptr);
  EXPECT_FALSE(table->PIDByBib(9).second);
  EXPECT_EQ(table->Count(), 1);

  ASSERT_EQ(file.Refuse("DELETE", "participants"), nullptr);
  EXPECT_NE(table->Delete({pid}), nullptr);
  EXPECT_NE(table->DeleteAll(), nullptr);
  EXPECT_EQ(Held(pid), before);
  EXPECT_EQ(table->Count(), 1);
}

TEST_F(ParticipantsTest, DeleteRemovesEverythingOrNothing) {
  const gen::PartID a = AddParticipant(1);
  const gen::PartID b = AddParticipant(2);
  const int64_t idA = Held(a)->ID();
  EXPECT_EQ(table->Delete({}), nullptr);

  errors::Error err = table->Delete({a, 99});
  EXPECT_EQ(errors::Text(err), "pid not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(table->Count(), 2);

  ASSERT_EQ(table->Delete({a}), nullptr);
  EXPECT_EQ(table->Count(), 1);
  EXPECT_FALSE(table->PIDByBib(1).second);
  EXPECT_FALSE(table->PIDByID(idA).second);
  EXPECT_EQ(errors::Text(table->ParticipantByPID(a).err), "pid 1 not found");
  EXPECT_TRUE(Held(b));
  // Numbers are not issued again while the event is open.
  EXPECT_EQ(AddParticipant(1), 3);

  ASSERT_EQ(table->DeleteAll(), nullptr);
  EXPECT_EQ(table->Count(), 0);
  EXPECT_EQ(AddParticipant(5), 4);
  Reopen();
  EXPECT_EQ(table->Count(), 1);
}

TEST_F(ParticipantsTest, LookupsOfMissingNumbers) {
  const gen::PartID pid = AddParticipant(7);
  auto [rec, err] = table->Get(42);
  EXPECT_EQ(errors::Text(err), "pid not found");
  EXPECT_EQ(errors::No(err), -400);
  auto [p, pErr] = table->ParticipantByPID(42);
  EXPECT_EQ(errors::Text(pErr), "pid 42 not found");
  auto [bib, bibErr] = table->BibByPID(42);
  EXPECT_EQ(bib, 0);
  EXPECT_NE(bibErr, nullptr);

  auto [list, listErr] = table->ParticipantsByPIDs({pid, 42, 0, -3});
  ASSERT_EQ(listErr, nullptr);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], Held(pid));
  EXPECT_EQ(list[1], nullptr);
  EXPECT_EQ(list[2], nullptr);
  EXPECT_EQ(list[3], nullptr);

  auto [held, getErr] = table->Get(pid);
  ASSERT_EQ(getErr, nullptr);
  EXPECT_EQ(held->Bib, 7);
}

TEST_F(ParticipantsTest, ARowUnknownToTheIndexBlocksEveryLoad) {
  AddParticipant(7);
  model::Participant stranger;
  stranger.Bib = 8;
  auto [id, err] = file.db()->ParticipantCreateOrUpdate(stranger);
  ASSERT_EQ(err, nullptr);
  // Unload, so the next use reads the file again.
  locked::FakeClock clock(std::chrono::system_clock::now());
  table->ParticipantByPID(1);
  clock.Advance(kCacheTime + std::chrono::seconds(1));
  table->ReduceMem();
  ASSERT_FALSE(table->IsLoaded());
  EXPECT_EQ(table->Count(), 1);  // the index lives on

  for (int attempt = 0; attempt < 2; ++attempt) {
    auto [p, loadErr] = table->ParticipantByPID(1);
    EXPECT_EQ(errors::Text(loadErr), "ID " + std::to_string(id) + " not found in IDIndex");
    EXPECT_FALSE(table->IsLoaded());
  }
}

TEST_F(ParticipantsTest, MaxRegNo) {
  auto [none, err] = table->MaxRegNo();
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(none, 0);

  struct Case {
    std::vector<std::string> regNos;
    int64_t max;
  };
  const Case cases[] = {
      {{"12", "007", "A3"}, 12},
      {{"-5", "", "9a", "1 2"}, 0},
      {{"+15", "3"}, 15},
      {{"99999999999999999999", "1"}, std::numeric_limits<int64_t>::max()},
  };
  int64_t bib = 1;
  for (const Case& c : cases) {
    ASSERT_EQ(table->DeleteAll(), nullptr);
    for (const std::string& r : c.regNos) {
      const gen::PartID pid = AddParticipant(bib++);
      ASSERT_EQ(
          table->UpdateParticipant(pid, {{participant::FldRegNo, RString(r)}}, true, false, Job())
              .err,
          nullptr);
    }
    auto [max, maxErr] = table->MaxRegNo();
    EXPECT_EQ(maxErr, nullptr);
    EXPECT_EQ(max, c.max) << c.regNos[0];
  }
}

TEST_F(ParticipantsTest, NewRecordsTakeTheEventsDefaults) {
  struct Case {
    const char* propose;  // "PartProposeCountryNation"; nullptr: not set
    bool entryFee;        // "PartEntryFeeDefault"
    bool certificate;     // "PartCertificateDefault"
    std::string country;  // expected Country and Nation
    int64_t booleans;     // expected Booleans
  };
  const Case cases[] = {
      {nullptr, false, false, "DE", 0},
      {"1", true, false, "DE", kBoolEntryFee},
      {"0", false, true, "", kBoolCertificate},
      {"1", true, true, "DE", kBoolEntryFee | kBoolCertificate},
  };
  ASSERT_EQ(settings->SaveValue("EventCountry", RString("DE"), 0, 0).err, nullptr);
  for (const Case& c : cases) {
    if (c.propose) {
      ASSERT_EQ(settings
                    ->SaveValue("PartProposeCountryNation",
                                variant::RBool(std::string(c.propose) == "1"), 0, 0)
                    .err,
                nullptr);
    }
    ASSERT_EQ(settings->SaveValue("PartEntryFeeDefault", variant::RBool(c.entryFee), 0, 0).err,
              nullptr);
    ASSERT_EQ(
        settings->SaveValue("PartCertificateDefault", variant::RBool(c.certificate), 0, 0).err,
        nullptr);
    auto [rec, err] = table->NewParticipantModel();
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(rec->Country, c.country);
    EXPECT_EQ(rec->Nation, c.country);
    EXPECT_EQ(rec->Booleans, c.booleans);
    EXPECT_TRUE(rec->DateOfBirth.Equal(date::ZeroDate));
    EXPECT_TRUE(rec->Created.HasZone());
    EXPECT_TRUE(rec->Created.Equal(rec->Modified));
    EXPECT_EQ(rec->ID, 0);
    EXPECT_EQ(rec->Bib, 0);
    // The defaults read once give the same record, with its own stamp.
    auto [defaults, derr] = table->NewParticipantSettings();
    ASSERT_EQ(derr, nullptr);
    std::shared_ptr<model::Participant> again = table->NewParticipantModel(defaults);
    EXPECT_EQ(again->Country, c.country);
    EXPECT_EQ(again->Nation, c.country);
    EXPECT_EQ(again->Booleans, c.booleans);
    EXPECT_TRUE(again->DateOfBirth.Equal(date::ZeroDate));
    EXPECT_TRUE(again->Created.HasZone());
    EXPECT_TRUE(again->Created.Equal(again->Modified));
    EXPECT_FALSE(again->Created.Before(rec->Created));
    EXPECT_EQ(again->ID, 0);
  }
  EXPECT_EQ(table->Count(), 0);  // nothing stored
}

// Updates of different fields of one participant from several threads at
// once: every change must survive, in memory, in the file and in the history.
TEST_F(ParticipantsTest, ConcurrentUpdatesOfOneParticipantLoseNoChange) {
  const gen::PartID pid = AddParticipant(7);
  const int64_t id = Held(pid)->ID();
  const SubField fields[] = {participant::FldLastName, participant::FldFirstName,
                             participant::FldCity,     participant::FldClub,
                             participant::FldStreet,   participant::FldComment};
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  for (SubField f : fields) {
    threads.emplace_back([&, f] {
      for (int k = 0; k < kRounds; ++k) {
        auto [updated, err] = table->UpdateParticipant(
            pid, {{f, RString(participant::FieldName(f) + std::to_string(k))}}, false, false,
            Job());
        EXPECT_EQ(err, nullptr) << errors::Text(err);
        EXPECT_TRUE(updated);
      }
    });
  }
  // Readers at the same time see whole participants.
  std::thread reader([&] {
    for (int k = 0; k < 200; ++k) {
      auto [p, err] = table->ParticipantByPID(pid);
      EXPECT_EQ(err, nullptr);
      EXPECT_EQ(p->Bib(), 7);
    }
  });
  for (auto& t : threads) t.join();
  reader.join();

  const auto expectFinal = [&](const participant::Participant& p) {
    const std::string last = std::to_string(kRounds - 1);
    EXPECT_EQ(p.Lastname(), "LASTNAME" + last);
    EXPECT_EQ(p.Firstname(), "FIRSTNAME" + last);
    EXPECT_EQ(p.City(), "CITY" + last);
    EXPECT_EQ(p.Club(), "CLUB" + last);
    EXPECT_EQ(p.Street(), "STREET" + last);
    EXPECT_EQ(p.Comment(), "COMMENT" + last);
  };
  expectFinal(*Held(pid));
  EXPECT_EQ(HistoryOf(*history, id).size(), std::size(fields) * kRounds);
  Reopen();
  expectFinal(*Held(table->PIDByID(id).first));
}

TEST_F(ParticipantsTest, LearnersGetChangedNamesAndAddresses) {
  std::mutex mux;
  std::condition_variable cv;
  std::vector<std::string> learned;
  const auto note = [&](std::string s) {
    std::lock_guard<std::mutex> lock(mux);
    learned.push_back(std::move(s));
    cv.notify_all();
  };
  learners::NameProcessor names([&](const learners::name& n) { note(n.firstname + "/" + n.sex); });
  learners::AddressProcessor addresses(
      [&](const learners::address& a) { note(a.zip + "/" + a.city + "/" + a.coutry); });
  ParticipantsTestPeer::SetLearners(*table, &names, &addresses);

  const gen::PartID pid = AddParticipant(7);
  const auto update = [&](FieldChanges changes) {
    ASSERT_EQ(table->UpdateParticipant(pid, changes, false, false, Job()).err, nullptr);
  };
  update({{FldFirstName, RString("Anna")}});  // sex still empty: nothing
  update({{participant::FldSex, RString("female")}});
  update({{FldCity, RString("Bonn")}, {participant::FldZIP, RString("53111")}});
  update({{FldCity, RString("Bonn_2")}});  // "_": not handed over
  update({{FldCity, RString("a@b.de")}});  // "@": dropped by the learner
  update({{FldCity, RString("Köln")}, {participant::FldCountry, RString("DE")}});
  update({{participant::FldComment, RString("x")}});  // neither

  std::unique_lock lock(mux);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return learned.size() >= 3; }));
  lock.unlock();
  while (names.running() || addresses.running()) std::this_thread::yield();
  std::sort(learned.begin(), learned.end());
  EXPECT_EQ(learned, (std::vector<std::string>{"53111/Bonn/", "53111/Köln/DE", "Anna/f"}));
  ParticipantsTestPeer::SetLearners(*table, &learners::nameProcessor(),
                                    &learners::addressProcessor());
}

}  // namespace
}  // namespace omnix::participants
