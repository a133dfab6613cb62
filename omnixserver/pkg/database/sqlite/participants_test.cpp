#include "omnixserver/pkg/database/sqlite/participants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "omnixserver/pkg/database/dbmodel/participant_options.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"
#include "omnixserver/pkg/database/sqlite/schema.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

date::Time At(int y, int mo, int d, int h, int mi, int s, int ns, int offsetSeconds) {
  return date::MakeTime(y, mo, d, h, mi, s, ns, date::FixedZone("", offsetSeconds));
}

// A participant with every field set to something other than its zero value.
model::Participant FullParticipant() {
  model::Participant p;
  p.Bib = 12;
  p.ForeignKey = "fk";
  p.Transponder1 = "T1";
  p.Transponder2 = "T2";
  p.RegNo = "R-1";
  p.Title = "Dr.";
  p.Lastname = "Müller";
  p.Firstname = "Anna";
  p.Sex = "f";
  p.DateOfBirth = date::New(1980, 5, 17);
  p.Street = "Main St 1";
  p.ZIP = "12345";
  p.City = "Springfield";
  p.State2 = "IL";
  p.Country = "US";
  p.Nation = "USA";
  p.AgeGroup1 = 1;
  p.AgeGroup2 = 2;
  p.AgeGroup3 = 3;
  p.Club = "Runners";
  p.Contest = 4;
  p.Status = 5;
  p.Booleans = 6;
  p.PaidEntryFee = decimal::Decimal(125000);
  p.Phone = "555";
  p.CellPhone = "556";
  p.SendSMS = 1;
  p.Email = "a@b.c";
  p.AccountNo = "acc";
  p.BranchNo = "br";
  p.Bankname = "bank";
  p.AccountOwner = "owner";
  p.IBAN = "DE00";
  p.BIC = "BIC1";
  p.SEPAMandate = "M1";
  p.Comment = "<comment> & 'quotes'";
  p.Created = datetime::DateTime(At(2024, 5, 1, 10, 15, 30, 500000000, 7200), true);
  p.Modified = datetime::DateTime(At(2024, 5, 2, 8, 0, 0, 0, 0), true);
  p.Uploaded = datetime::DateTime(At(2024, 5, 3, 9, 1, 2, 123456789, -3600), true);
  p.CreatedBy = "admin";
  p.ForeignID = 77;
  p.OPJSON = "{\"a\":1}";
  p.License = "L-9";
  p.GroupRegPos = 2;
  p.GroupID = 8;
  p.Password = "secret";
  p.Voucher = "V1";
  p.Language = "de";
  return p;
}

std::string JSON(const model::Participant& p) { return json::Marshal(p).value; }

class ParticipantsTest : public testing::AccessorTest {
 protected:
  // Every record the load hands over.
  std::vector<model::Participant> LoadAll() {
    std::vector<model::Participant> list;
    errors::Error err = store_.ParticipantsLoad([&](model::Participant&& p) -> errors::Error {
      list.push_back(std::move(p));
      return nullptr;
    });
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }

  std::shared_ptr<model::Participant> LoadOne(int64_t id) {
    for (auto& p : LoadAll()) {
      if (p.ID == id) return std::make_shared<model::Participant>(std::move(p));
    }
    ADD_FAILURE() << "participant " << id << " not loaded";
    return std::make_shared<model::Participant>();
  }

  int64_t Count(std::string_view table, std::string_view where = "1=1") {
    return QueryInt(raw_,
                    "SELECT count(*) FROM " + std::string(table) + " WHERE " + std::string(where));
  }

  // One row in each of the five tables that hang on participant pid.
  void AddDependentRows(int64_t pid) {
    const std::string id = std::to_string(pid);
    MustExec(raw_, "INSERT OR IGNORE INTO customFields (ID, Name) VALUES (1, 'Shirt')");
    MustExec(raw_, "INSERT OR IGNORE INTO results (ID, Name) VALUES (1, 'Finish')");
    MustExec(raw_,
             "INSERT INTO customFieldValues (FieldID, PID, Value) VALUES (1, " + id + ", 'L')");
    MustExec(raw_, "INSERT INTO history (PID, Field) VALUES (" + id + ", 7)");
    MustExec(raw_, "INSERT INTO times (PID, ResultID, DecimalTime) VALUES (" + id + ", 1, 5)");
    MustExec(raw_,
             "INSERT INTO rawdata (PID, TimingPoint, Time) VALUES (" + id + ", 'F', " + id + ")");
    MustExec(raw_, "INSERT INTO overwriteValues (PID, ResultID, Value) VALUES (" + id + ", 1, 3)");
  }
};

// ---- Storage forms -----------------------------------------------------------

TEST_F(ParticipantsTest, EveryFieldSurvivesTheRoundTrip) {
  const model::Participant in = FullParticipant();
  auto [id, err] = store_.ParticipantCreateOrUpdate(in);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  model::Participant want = in;
  want.ID = id;
  EXPECT_EQ(JSON(*LoadOne(id)), JSON(want));
}

// The writers of a record's columns go through them in the statements'
// column order.
TEST(ParticipantColumnsTest, RecordColumnsComeInStatementOrder) {
  std::vector<Column<participantSQL>::Field> seen;
  ForEachParticipantColumn(model::Participant(),
                           [&](auto member, const auto&) { seen.emplace_back(member); });
  ASSERT_EQ(seen.size(), kParticipantColumns.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i] == kParticipantColumns[i].field) << kParticipantColumns[i].name;
  }
}

TEST_F(ParticipantsTest, ColumnsHoldTheStorageForms) {
  model::Participant p = FullParticipant();
  auto [id, err] = store_.ParticipantCreateOrUpdate(p);
  ASSERT_EQ(err, nullptr);
  const std::string where = " FROM participants WHERE ID = " + std::to_string(id);
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(DateOfBirth AS TEXT)" + where),
            "1980-05-17 00:00:00+00:00");
  // Created keeps its own offset and fraction.
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(Created AS TEXT)" + where), "2024-05-01 10:15:30.5+02:00");
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(Uploaded AS TEXT)" + where),
            "2024-05-03 09:01:02.123456789-01:00");
  EXPECT_EQ(QueryInt(raw_, "SELECT PaidEntryFee" + where), 125000);
  EXPECT_EQ(QueryText(raw_, "SELECT State" + where), "IL");
}

TEST_F(ParticipantsTest, ZeroDatesAreStoredAsTheZeroInstantAndReadBackAsZero) {
  struct Case {
    const char* name;
    date::Date dob;
    datetime::DateTime created;
  };
  const Case cases[] = {
      {"no values", date::Date(), datetime::DateTime()},
      {"zero dates", date::ZeroDate, datetime::ZeroDate()},
      {"zero dates of the desktop programs", date::ZeroDateVB,
       datetime::DateTime(date::Time(), true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::Participant p;
    p.Bib = 100;
    p.DateOfBirth = c.dob;
    p.Created = c.created;
    p.ID = 1;
    auto [id, err] = store_.ParticipantCreateOrUpdate(p);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(QueryText(raw_, "SELECT CAST(DateOfBirth AS TEXT) FROM participants WHERE ID = 1"),
              "0001-01-01 00:00:00+00:00");
    EXPECT_EQ(QueryText(raw_, "SELECT CAST(Created AS TEXT) FROM participants WHERE ID = 1"),
              "0001-01-01 00:00:00+00:00");
    const auto back = LoadOne(1);
    EXPECT_TRUE(back->DateOfBirth.IsZero());
    EXPECT_TRUE(back->Created.IsZero());
    EXPECT_TRUE(back->Created.HasZone());
  }
}

TEST_F(ParticipantsTest, SchemaDefaultsReadAsZeroValues) {
  // A row written by another program: every column takes its default.
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (5, 9)");
  MustExec(raw_, "UPDATE participants SET Created = 'not a date' WHERE ID = 5");
  const auto p = LoadOne(5);
  EXPECT_EQ(p->Bib, 9);
  EXPECT_TRUE(p->DateOfBirth.IsZero()) << "the default 0000-00-00";
  EXPECT_TRUE(p->Created.IsZero());
  EXPECT_FALSE(p->Modified.IsZero()) << "the default CURRENT_TIMESTAMP";
  EXPECT_EQ(p->PaidEntryFee.raw, 0);
}

// ---- Loads, create-or-update -------------------------------------------------

TEST_F(ParticipantsTest, LoadHandsOverEveryRowInTableOrder) {
  MustExec(raw_,
           "INSERT INTO participants (ID, Bib, Lastname, Comment) VALUES "
           "(3, 30, 'Short', ''), (7, 70, 'A last name longer than any inline text', 'x')");
  const auto all = LoadAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].ID, 3);
  EXPECT_EQ(all[0].Lastname, "Short");
  EXPECT_EQ(all[1].ID, 7);
  EXPECT_EQ(all[1].Bib, 70);
  EXPECT_EQ(all[1].Lastname, "A last name longer than any inline text");
  EXPECT_EQ(all[1].Comment, "x");
}

TEST_F(ParticipantsTest, AFailingSinkOrRowEndsTheLoad) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (1, 10), (2, 20), (3, 30)");
  // The sink's failure is returned as it is, and no row follows it.
  int calls = 0;
  const errors::Error stop = errors::New("full");
  errors::Error err = store_.ParticipantsLoad(
      [&](model::Participant&&) -> errors::Error { return ++calls == 2 ? stop : nullptr; });
  EXPECT_EQ(err, stop);
  EXPECT_EQ(calls, 2);
  // A column that does not fit its field fails with the column named, as
  // every load of the store does; the rows before it were handed over.
  MustExec(raw_, "UPDATE participants SET Contest = 'many' WHERE ID = 2");
  calls = 0;
  err = store_.ParticipantsLoad([&](model::Participant&&) -> errors::Error {
    ++calls;
    return nullptr;
  });
  EXPECT_THAT(errors::Text(err),
              HasSubstr(R"(sql: Scan error on column index 21, name "Contest")"));
  EXPECT_EQ(calls, 1);
}

TEST_F(ParticipantsTest, LoadsOfAnEmptyTableAreEmpty) {
  EXPECT_TRUE(LoadAll().empty());
  auto [basics, berr] = store_.ParticipantsLoadBasics();
  EXPECT_EQ(berr, nullptr);
  EXPECT_TRUE(basics.empty());
}

TEST_F(ParticipantsTest, LoadBasicsGivesIDAndBib) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (3, 30), (7, 70)");
  auto [basics, err] = store_.ParticipantsLoadBasics();
  ASSERT_EQ(err, nullptr);
  EXPECT_THAT(basics, ::testing::UnorderedElementsAre(dbmodel::ParticipantBasics{3, 30},
                                                      dbmodel::ParticipantBasics{7, 70}));
}

TEST_F(ParticipantsTest, CreateOrUpdateByID) {
  model::Participant p;
  p.Bib = 1;
  auto [newID, err] = store_.ParticipantCreateOrUpdate(p);
  ASSERT_EQ(err, nullptr);
  EXPECT_GT(newID, 0);

  // An ID that no row has is kept: the migration relies on it.
  p.ID = 57;
  p.Bib = 2;
  auto [id57, err57] = store_.ParticipantCreateOrUpdate(p);
  EXPECT_EQ(err57, nullptr);
  EXPECT_EQ(id57, 57);

  // The ID of an existing row overwrites every column.
  model::Participant full = FullParticipant();
  full.ID = 57;
  auto [again, err2] = store_.ParticipantCreateOrUpdate(full);
  EXPECT_EQ(err2, nullptr);
  EXPECT_EQ(again, 57);
  EXPECT_EQ(JSON(*LoadOne(57)), JSON(full));
  EXPECT_EQ(Count("participants"), 2);
}

TEST_F(ParticipantsTest, ADuplicateBibIsRefused) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (3, 30)");
  model::Participant p;
  p.Bib = 30;
  auto [id, err] = store_.ParticipantCreateOrUpdate(p);
  EXPECT_EQ(id, 0);
  EXPECT_THAT(errors::Text(err), HasSubstr("UNIQUE constraint failed: participants.Bib"));
}

// ---- Reserved IDs ------------------------------------------------------------

TEST_F(ParticipantsTest, ReservedIDsAreNeverHandedOutAgain) {
  // Records the bib of every inserted row, to see the placeholders.
  MustExec(raw_,
           "CREATE TABLE seen (Bib INTEGER);"
           "CREATE TRIGGER seen_bib AFTER INSERT ON participants BEGIN "
           "INSERT INTO seen VALUES (NEW.Bib); END");
  auto [a, errA] = store_.ParticipantReserveID();
  auto [b, errB] = store_.ParticipantReserveID();
  ASSERT_EQ(errA, nullptr);
  ASSERT_EQ(errB, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(Count("participants"), 0) << "no placeholder row is left";
  EXPECT_EQ(QueryText(raw_, "SELECT group_concat(Bib) FROM seen"), "-1,-2");

  model::Participant p;
  p.Bib = 1;
  auto [next, err] = store_.ParticipantCreateOrUpdate(p);
  ASSERT_EQ(err, nullptr);
  EXPECT_GT(next, std::max(a, b));
}

TEST_F(ParticipantsTest, ResetIDsDrawsFromTheLargestIDStillThere) {
  model::Participant p;
  p.Bib = 1;
  p.ID = 120;
  ASSERT_EQ(store_.ParticipantCreateOrUpdate(p).err, nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(store_.ParticipantReserveID().err, nullptr);
  EXPECT_EQ(QueryInt(raw_, "SELECT seq FROM sqlite_sequence WHERE name = 'participants'"), 130);

  ASSERT_EQ(store_.ParticipantsResetIDs(), nullptr);
  p.ID = 0;
  p.Bib = 2;
  EXPECT_EQ(store_.ParticipantCreateOrUpdate(p).value, 121);

  ASSERT_EQ(store_.ParticipantDeleteAll(), nullptr);
  ASSERT_EQ(store_.ParticipantsResetIDs(), nullptr);
  EXPECT_EQ(store_.ParticipantCreateOrUpdate(p).value, 1);
}

// ---- New participants that are their own group ---------------------------------

TEST_F(ParticipantsTest, CreateOwnGroupStoresEveryColumnAndItsIDAsGroup) {
  model::Participant in = FullParticipant();
  in.ID = 99;  // ignored: the table issues the ID
  auto [id, err] = store_.ParticipantCreateOwnGroup(in);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(id, 1);
  model::Participant want = FullParticipant();
  want.ID = id;
  want.GroupID = id;
  EXPECT_EQ(JSON(*LoadOne(id)), JSON(want));
  // The columns as ParticipantCreateOrUpdate writes them.
  model::Participant twin = want;
  twin.ID = 0;
  twin.Bib = 13;
  auto [twinID, twinErr] = store_.ParticipantCreateOrUpdate(twin);
  ASSERT_EQ(twinErr, nullptr);
  // Every column but ID, Bib and GroupID, as text, of the two rows.
  auto row = [&](int64_t rowID) {
    std::vector<std::string> out;
    for (const auto& c : kParticipantColumns) {
      const std::string_view name = c.name;
      if (name == "ID" || name == "Bib" || name == "GroupID") continue;
      out.push_back(
          std::string(name) + "=" +
          QueryText(raw_, "SELECT CAST(" + std::string(name) +
                              " AS TEXT) FROM participants WHERE ID = " + std::to_string(rowID)));
    }
    return out;
  };
  EXPECT_EQ(row(id), row(twinID));
}

TEST_F(ParticipantsTest, CreateOwnGroupTakesTheIDTheTableWouldIssue) {
  // Each case prepares the table, then inserts one participant both ways in
  // turn: the ID that ParticipantCreateOrUpdate gets (undone again) is the
  // one ParticipantCreateOwnGroup must get.
  struct Case {
    const char* name;
    const char* setup;  // statements on the file before the inserts
  };
  const Case cases[] = {
      {"empty table", ""},
      {"rows below", "INSERT INTO participants (ID, Bib) VALUES (4, 40), (9, 90)"},
      {"sequence ahead of the rows",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40);"
       "UPDATE sqlite_sequence SET seq = 50 WHERE name = 'participants'"},
      {"largest row deleted",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40), (9, 90);"
       "DELETE FROM participants WHERE ID = 9"},
      {"sequence reset",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40), (9, 90);"
       "DELETE FROM participants WHERE ID = 9; DELETE FROM sqlite_sequence WHERE name = "
       "'participants'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM participants; DELETE FROM sqlite_sequence");
    if (*c.setup) MustExec(raw_, c.setup);
    model::Participant p;
    p.Bib = 7;
    int64_t expected = 0;
    store_.StartTransaction();
    store_.WithSavepoint([&] {
      expected = store_.ParticipantCreateOrUpdate(p).value;
      return errors::New("undone");
    });
    store_.CommitTransaction();
    ASSERT_GT(expected, 0);
    ASSERT_EQ(Count("participants", "Bib = 7"), 0);

    auto [id, err] = store_.ParticipantCreateOwnGroup(p);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(id, expected);
    EXPECT_EQ(QueryInt(raw_, "SELECT GroupID FROM participants WHERE ID = " + std::to_string(id)),
              id);
    // The sequence moved on: the ID is not issued again after a delete.
    MustExec(raw_, "DELETE FROM participants WHERE ID = " + std::to_string(id));
    p.Bib = 8;
    EXPECT_EQ(store_.ParticipantCreateOrUpdate(p).value, id + 1);
  }
}

TEST_F(ParticipantsTest, CreateOwnGroupInOneTransactionTakesTheIDTheTableWouldIssue) {
  // Inserts in one transaction follow each other; whatever happens between
  // two of them, the second must get exactly the ID the table would issue
  // (one more than the larger of its sequence and its largest ID), leave the
  // sequence at that ID, and store every column as given.
  auto exec = [this](const std::string& sql) {
    auto [res, err] = store_.Exec(sql);
    ASSERT_EQ(err, nullptr) << sql << ": " << errors::Text(err);
  };
  auto storeInt = [this](const std::string& sql) {
    int64_t v = -1;
    errors::Error err = store_.QueryRow(sql).Scan(&v);
    EXPECT_EQ(err, nullptr) << sql << ": " << errors::Text(err);
    return v;
  };
  auto issuedNext = [&] {
    return storeInt(
        "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'participants'), 0), "
        "COALESCE((SELECT MAX(ID) FROM participants), 0)) + 1");
  };
  auto sequence = [&] {
    return storeInt("SELECT seq FROM sqlite_sequence WHERE name = 'participants'");
  };
  auto plain = [](int64_t bib) {
    model::Participant p;
    p.Bib = bib;
    return p;
  };
  struct Case {
    const char* name;
    const char* rowsBefore;                 // on the file before the transaction
    std::function<void(int64_t first)> between;  // after the first insert
  };
  const Case cases[] = {
      {"nothing between, empty table", "", [](int64_t) {}},
      {"nothing between, rows present", "INSERT INTO participants (ID, Bib) VALUES (4, 40), (9, 90)",
       [](int64_t) {}},
      {"sequence ahead of the rows",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40);"
       "UPDATE sqlite_sequence SET seq = 50 WHERE name = 'participants'",
       [](int64_t) {}},
      {"sequence moved on by hand",
       "", [&](int64_t) { exec("UPDATE sqlite_sequence SET seq = 100 WHERE name = 'participants'"); }},
      {"largest row deleted",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40)",
       [&](int64_t first) {
         ASSERT_EQ(store_.ParticipantDelete({first}), nullptr);
       }},
      {"largest row deleted and the sequence reset",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40)",
       [&](int64_t first) {
         ASSERT_EQ(store_.ParticipantDelete({first}), nullptr);
         ASSERT_EQ(store_.ParticipantsResetIDs(), nullptr);
       }},
      {"another insert issued an ID",
       "", [&](int64_t) { ASSERT_GT(store_.ParticipantCreateOrUpdate(plain(60)).value, 0); }},
      {"another insert gave a larger ID",
       "",
       [&](int64_t) {
         model::Participant p = plain(61);
         p.ID = 500;
         ASSERT_EQ(store_.ParticipantCreateOrUpdate(p).value, 500);
       }},
      {"an insert of this kind rolled back in a savepoint",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40)",
       [&](int64_t first) {
         int64_t undone = 0;
         errors::Error err = store_.WithSavepoint([&] {
           undone = store_.ParticipantCreateOwnGroup(plain(62)).value;
           return errors::New("undone");
         });
         ASSERT_NE(err, nullptr);
         ASSERT_EQ(undone, first + 1);
       }},
      {"a failed insert of this kind",
       "INSERT INTO participants (ID, Bib) VALUES (4, 40)",
       [&](int64_t) {
         ASSERT_NE(store_.ParticipantCreateOwnGroup(plain(40)).err, nullptr);  // bib in use
       }},
      {"a new transaction after another connection wrote",
       "",
       [&](int64_t) {
         store_.CommitTransaction();
         MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (70, 700)");
         store_.StartTransaction();
       }},
  };
  int64_t bib = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM participants; DELETE FROM sqlite_sequence");
    if (*c.rowsBefore) MustExec(raw_, c.rowsBefore);
    store_.StartTransaction();
    const int64_t first = store_.ParticipantCreateOwnGroup(plain(++bib)).value;
    ASSERT_GT(first, 0);
    c.between(first);
    const int64_t expected = issuedNext();
    model::Participant in = FullParticipant();
    in.Bib = ++bib;
    auto [id, err] = store_.ParticipantCreateOwnGroup(in);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(id, expected);
    EXPECT_EQ(sequence(), id);
    store_.CommitTransaction();
    model::Participant want = in;
    want.ID = id;
    want.GroupID = id;
    EXPECT_EQ(JSON(*LoadOne(id)), JSON(want));
    // A third insert right after the second follows on.
    store_.StartTransaction();
    EXPECT_EQ(store_.ParticipantCreateOwnGroup(plain(++bib)).value, id + 1);
    EXPECT_EQ(store_.ParticipantCreateOwnGroup(plain(++bib)).value, id + 2);
    EXPECT_EQ(sequence(), id + 2);
    store_.CommitTransaction();
  }
}

TEST_F(ParticipantsTest, CreateOwnGroupRefusesABibInUseAndWritesNothing) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (3, 30)");
  model::Participant p;
  p.Bib = 30;
  auto [id, err] = store_.ParticipantCreateOwnGroup(p);
  EXPECT_EQ(id, 0);
  EXPECT_THAT(errors::Text(err), HasSubstr("UNIQUE constraint failed: participants.Bib"));
  EXPECT_EQ(Count("participants"), 1);
  // The failure was the insert's own: the next one still takes one statement.
  p.Bib = 31;
  EXPECT_EQ(store_.ParticipantCreateOwnGroup(p).value, 4);
}

TEST(ParticipantsOwnGroupFallbackTest, AFileWithoutSequenceTableSetsTheGroupAfterwards) {
  // An event file none of whose tables counts its IDs has no sqlite_sequence,
  // so the one-statement insert cannot be prepared there.
  testing::TempDir dir;
  const std::string file = dir.File("old.ses");
  {
    std::shared_ptr<DB> raw = testing::Raw(file);
    for (std::string_view create :
         {agegroupsCreate,    contestsCreate,          bibrangesCreate, participantsCreate,
          customFields,       customFieldValuesCreate, entryFeeCreate,  exportersCreate,
          historyCreate,      overwritesCreate,        ranksCreate,     rawDataCreate,
          rawDataRulesCreate, resultsCreate,           settingsCreate,  splitsCreate,
          tableValuesCreate,  teamScoresCreate,        timesCreate,     timingPointRulesCreate,
          timingPointsCreate, vouchersCreate,          invoicesCreate,  invoiceSourceItemsCreate}) {
      std::string text(create);
      for (size_t at; (at = text.find(" AUTOINCREMENT")) != std::string::npos;) {
        text.erase(at, std::string_view(" AUTOINCREMENT").size());
      }
      MustExec(raw, text);
    }
    raw->Close();
  }
  SQLite store;
  store.filename = file;
  ASSERT_EQ(store.Open(), nullptr);
  std::shared_ptr<DB> raw = testing::Raw(file);
  ASSERT_EQ(QueryInt(raw, "SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_sequence'"), 0);

  model::Participant p;
  for (int64_t bib : {1, 2, 3}) {
    p.Bib = bib;
    auto [id, err] = store.ParticipantCreateOwnGroup(p);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(id, bib);
    EXPECT_EQ(QueryInt(raw, "SELECT GroupID FROM participants WHERE ID = " + std::to_string(id)),
              id);
  }
  // Such a table issues the largest ID again once its row is gone.
  MustExec(raw, "DELETE FROM participants WHERE ID = 3");
  p.Bib = 4;
  EXPECT_EQ(store.ParticipantCreateOwnGroup(p).value, 3);
  raw->Close();
  EXPECT_EQ(store.Close(), nullptr);
}

// ---- Partial updates ---------------------------------------------------------

TEST_F(ParticipantsTest, UpdateWritesTheFlaggedColumnsInTheirStorageForms) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib, Lastname, City) VALUES (3, 30, 'Old', 'C')");
  const datetime::DateTime modified(At(2024, 6, 1, 12, 0, 0, 250000000, 3600), true);
  ASSERT_EQ(store_.ParticipantUpdate(
                3, {dbmodel::ParticipantUpdateLastname("First"), dbmodel::ParticipantUpdateBib(31),
                    dbmodel::ParticipantUpdateLastname("New"),  // the later option wins
                    dbmodel::ParticipantUpdateDateOfBirth(date::New(1990, 1, 2)),
                    dbmodel::ParticipantUpdateModified(modified),
                    dbmodel::ParticipantUpdateCreated(datetime::ZeroDate()),
                    dbmodel::ParticipantUpdatePaidEntryFee(decimal::Decimal(35000)),
                    dbmodel::ParticipantUpdateState2("NY")}),
            nullptr);
  const std::string where = " FROM participants WHERE ID = 3";
  EXPECT_EQ(QueryInt(raw_, "SELECT Bib" + where), 31);
  EXPECT_EQ(QueryText(raw_, "SELECT Lastname" + where), "New");
  EXPECT_EQ(QueryText(raw_, "SELECT City" + where), "C") << "not flagged, not written";
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(DateOfBirth AS TEXT)" + where),
            "1990-01-02 00:00:00+00:00");
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(Modified AS TEXT)" + where),
            "2024-06-01 12:00:00.25+01:00");
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(Created AS TEXT)" + where), "0001-01-01 00:00:00+00:00");
  EXPECT_EQ(QueryInt(raw_, "SELECT PaidEntryFee" + where), 35000);
  EXPECT_EQ(QueryText(raw_, "SELECT State" + where), "NY");
}

TEST_F(ParticipantsTest, UpdateAssignsInTheColumnOrderNotTheOptionOrder) {
  std::vector<std::string_view> order;
  for (const auto& c : kParticipantUpdateColumns) order.push_back(c.column);
  EXPECT_THAT(std::vector<std::string_view>(order.begin(), order.begin() + 10),
              ElementsAre("Bib", "ForeignKey", "Transponder1", "Transponder2", "RegNo", "Title",
                          "Lastname", "Firstname", "Sex", "DateOfBirth"));
  EXPECT_THAT(std::vector<std::string_view>(order.end() - 6, order.end()),
              ElementsAre("AgeGroup3", "Password", "GroupID", "Voucher", "State", "Language"));
}

TEST_F(ParticipantsTest, UpdateEdgeCases) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (3, 30)");
  // No options: nothing is run, so even a closed store answers without error.
  ASSERT_EQ(store_.Close(), nullptr);
  EXPECT_EQ(store_.ParticipantUpdate(3, {}), nullptr);
  ASSERT_EQ(store_.Open(), nullptr);

  // Options that raise no flag of a written column leave nothing to assign.
  const dbmodel::ParticipantUpdateOption noColumn = [](dbmodel::ParticipantUpdateOptions& o) {
    o.ShowUnderscores = true;
    o.UpdateShowUnderscores = true;
  };
  EXPECT_THAT(errors::Text(store_.ParticipantUpdate(3, {noColumn})),
              StartsWith("query build failed: : "));

  // A record ID that no row has changes nothing and is no failure.
  EXPECT_EQ(store_.ParticipantUpdate(99, {dbmodel::ParticipantUpdateBib(5)}), nullptr);

  // A bib that another row has is refused by the file.
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (4, 40)");
  EXPECT_THAT(errors::Text(store_.ParticipantUpdate(4, {dbmodel::ParticipantUpdateBib(30)})),
              StartsWith("update failed: <nil>: UNIQUE constraint failed"));
}

// ---- Deletes -----------------------------------------------------------------

TEST_F(ParticipantsTest, DeleteTakesTheDependentRowsAlong) {
  for (int64_t id : {3, 7, 9}) {
    MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (" + std::to_string(id) + ", " +
                       std::to_string(id * 10) + ")");
    AddDependentRows(id);
  }
  ASSERT_EQ(store_.ParticipantDelete({3, 7}), nullptr);
  for (std::string_view table : kParticipantDependentTables) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Count(table), 1);
    EXPECT_EQ(Count(table, "PID = 9"), 1);
  }
  EXPECT_EQ(Count("participants"), 1);
  EXPECT_EQ(Count("participants", "ID = 9"), 1);
}

TEST_F(ParticipantsTest, DeleteOfAnEmptyListRemovesNothing) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (3, 30)");
  AddDependentRows(3);
  ASSERT_EQ(store_.ParticipantDelete({}), nullptr);
  EXPECT_EQ(Count("participants"), 1);
  for (std::string_view table : kParticipantDependentTables) EXPECT_EQ(Count(table), 1) << table;
}

TEST_F(ParticipantsTest, AFailingDeleteKeepsWhatTheEarlierOnesRemoved) {
  MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (3, 30), (7, 70)");
  AddDependentRows(3);
  AddDependentRows(7);
  // Without the times table its delete fails, after custom field values and
  // history went.
  MustExec(raw_, "DROP TABLE times");
  errors::Error err = store_.ParticipantDelete({3, 7});
  EXPECT_THAT(errors::Text(err), StartsWith("could not delete PID[[3 7]] <nil>: no such table"));
  EXPECT_EQ(Count("customFieldValues"), 0);
  EXPECT_EQ(Count("history"), 0);
  EXPECT_EQ(Count("rawdata"), 2);
  EXPECT_EQ(Count("overwriteValues"), 2);
  EXPECT_EQ(Count("participants"), 2);
}

TEST_F(ParticipantsTest, DeleteAllEmptiesTheSixTablesAndKeepsTheCounter) {
  for (int64_t id : {3, 7}) {
    MustExec(raw_, "INSERT INTO participants (ID, Bib) VALUES (" + std::to_string(id) + ", " +
                       std::to_string(id) + ")");
    AddDependentRows(id);
  }
  ASSERT_EQ(store_.ParticipantDeleteAll(), nullptr);
  EXPECT_EQ(Count("participants"), 0);
  for (std::string_view table : kParticipantDependentTables) EXPECT_EQ(Count(table), 0) << table;
  model::Participant p;
  p.Bib = 1;
  EXPECT_EQ(store_.ParticipantCreateOrUpdate(p).value, 8);
}

TEST_F(ParticipantsTest, DeleteOf50000Participants) {
  constexpr int kRows = 60000;
  MustExec(raw_, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(kRows) +
                     ") INSERT INTO participants (ID, Bib) SELECT i, i FROM n;"
                     "INSERT INTO history (PID, Field) SELECT ID, 1 FROM participants;"
                     "INSERT INTO rawdata (PID, Time) SELECT ID, ID FROM participants");
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 50000; ++i) ids.push_back(i);
  ASSERT_EQ(store_.ParticipantDelete(ids), nullptr);
  EXPECT_EQ(Count("participants"), kRows - 50000);
  EXPECT_EQ(Count("participants", "ID <= 50000"), 0);
  EXPECT_EQ(Count("history"), kRows - 50000);
  EXPECT_EQ(Count("rawdata", "PID <= 50000"), 0);
  EXPECT_EQ(Count("rawdata"), kRows - 50000);
}

}  // namespace
}  // namespace omnix::sqlite
