// Adding 100 000 participants through the participant table and then
// changing one field of each, beside the same statements run as bare SQLite
// calls (prepared once, bound and stepped in a loop) on an event file of the
// same layout.
//
// Per participant the table path runs what the bare path runs: adding is an
// insert of the 48 columns and the update of GroupID; changing a field is
// an update of that column with Modified and one history row. Both paths run
// inside one transaction, as a job that writes many participants does. What
// the table adds on top is the bib test, the number indexes, the in-memory
// records (a copy per change) and the store's statement building; the store's
// own share is measured on its own as well (BM_Store...).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/helpers/format/format.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/dbmodel/participant_options.h"
#include "omnixserver/pkg/database/sqlite/participants.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/memdb/customfields/customfields.h"
#include "omnixserver/pkg/events/memdb/history/history.h"
#include "omnixserver/pkg/events/memdb/participants/participants.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::participants {
namespace {

constexpr int kParticipants = 100'000;

// A new event file in a private folder, removed with the object.
class BenchFile {
 public:
  BenchFile() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir_ = tmpl;
    path_ = dir_ + "/event.ses";
    sqlite::SQLite maker;
    maker.filename = path_;
    if (maker.Create()) abort();
  }
  ~BenchFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;   // the private folder
  std::string path_;  // the event file
};

// The number space's lookup; the benchmark never asks it.
class NoLookup : public gen::Participants {
 public:
  errors::Result<int64_t> BibByPID(gen::PartID) override { return {0, nullptr}; }
  errors::Result<int64_t> IDByPID(gen::PartID) override { return {0, nullptr}; }
};

// The tables of an open event over a new file.
struct OpenEvent {
  OpenEvent() {
    store->filename = file.path();
    if (store->Open()) abort();
    auto la = gen::NewLogAugmentor();
    auto partIDs = gen::NewPartIDs(&lookup);
    auto [s, err] = settings::NewSettings(store, la);
    if (err) abort();
    auto history = std::make_shared<history::History>(store);
    auto customFields = customfields::NewCustomFields(partIDs, store, s, la);
    auto [t, tErr] = NewParticipants(partIDs, store, la, s, history, customFields);
    if (tErr) abort();
    table = t;
  }
  ~OpenEvent() {
    table.reset();
    store->Close();
  }

  BenchFile file;
  NoLookup lookup;
  std::shared_ptr<sqlite::SQLite> store = std::make_shared<sqlite::SQLite>();
  std::shared_ptr<Participants> table;
};

// The record of participant i, as a registration would fill it.
model::Participant Record(int i) {
  model::Participant p;
  p.Bib = i;
  p.Lastname = helpers::Sprintf("Lastname%d", i % 5000);
  p.Firstname = helpers::Sprintf("Firstname%d", i % 700);
  p.Sex.assign(1, i % 2 ? 'm' : 'f');
  p.DateOfBirth = date::New(1950 + i % 50, 1 + i % 12, 1 + i % 28);
  p.City = helpers::Sprintf("City%d", i % 400);
  p.Country = "DE";
  p.Club = helpers::Sprintf("Club %d", i % 900);
  p.Contest = 1 + i % 4;
  p.Email = helpers::Sprintf("runner%d@example.org", i);
  p.Created = datetime::DateTime(
      date::MakeTime(2024, 3, 1 + i % 28, i % 24, i % 60, 0, 0, date::FixedZone("", 3600)), true);
  p.Modified = p.Created;
  return p;
}

void AddAll(OpenEvent& ev) {
  ev.store->StartTransaction();
  for (int i = 1; i <= kParticipants; ++i) {
    auto [pid, err] = ev.table->Add(std::make_shared<model::Participant>(Record(i)));
    if (err) abort();
  }
  ev.store->CommitTransaction();
}

void BM_TableAdd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto ev = std::make_unique<OpenEvent>();
    state.ResumeTiming();
    AddAll(*ev);
    state.PauseTiming();
    ev.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_TableAdd)->Unit(benchmark::kMillisecond);

void BM_TableUpdateOneField(benchmark::State& state) {
  const job::OmnixJob job = [] {
    job::OmnixJob j;
    j.UserNameForHistory = "bench";
    j.ConnectionName = "bench";
    return j;
  }();
  for (auto _ : state) {
    state.PauseTiming();
    auto ev = std::make_unique<OpenEvent>();
    AddAll(*ev);
    state.ResumeTiming();
    ev->store->StartTransaction();
    for (gen::PartID pid = 1; pid <= kParticipants; ++pid) {
      auto [updated, err] = ev->table->UpdateParticipant(
          pid, {{participant::FldClub, variant::RString(helpers::Sprintf("New Club %d", pid))}},
          false, false, job);
      if (err || !updated) abort();
    }
    ev->store->CommitTransaction();
    state.PauseTiming();
    ev.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_TableUpdateOneField)->Unit(benchmark::kMillisecond);

// ---- The store alone: the same writes without the table ---------------------

void StoreAddAll(sqlite::SQLite& store) {
  store.StartTransaction();
  for (int i = 1; i <= kParticipants; ++i) {
    auto [id, err] = store.ParticipantCreateOrUpdate(Record(i));
    if (err || store.ParticipantUpdate(id, {dbmodel::ParticipantUpdateGroupID(id)})) abort();
  }
  store.CommitTransaction();
}

void BM_StoreAdd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto ev = std::make_unique<OpenEvent>();
    state.ResumeTiming();
    StoreAddAll(*ev->store);
    state.PauseTiming();
    ev.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_StoreAdd)->Unit(benchmark::kMillisecond);

void BM_StoreUpdateOneField(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto ev = std::make_unique<OpenEvent>();
    StoreAddAll(*ev->store);
    state.ResumeTiming();
    sqlite::SQLite& store = *ev->store;
    store.StartTransaction();
    const datetime::DateTime now(date::Now(), true);
    for (int64_t id = 1; id <= kParticipants; ++id) {
      const std::string club = helpers::Sprintf("New Club %d", id);
      if (store.ParticipantUpdate(id, {dbmodel::ParticipantUpdateClub(club),
                                       dbmodel::ParticipantUpdateModified(now)})) {
        abort();
      }
      dbmodel::History h;
      h.PID = id;
      h.Timestamp = now.ToTime();
      h.Field = participant::FldClub;
      h.OldValue = "Club 1";
      h.NewValue = club;
      h.User = "bench";
      h.Application = "bench";
      if (store.HistoryCreate(h)) abort();
    }
    store.CommitTransaction();
    state.PauseTiming();
    ev.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_StoreUpdateOneField)->Unit(benchmark::kMillisecond);

// ---- The baseline: the same statements through the C library -------------

// One prepared statement.
class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) abort();
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  void Text(int i, const std::string& s) {
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  void Int(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Run() {
    if (sqlite3_step(stmt_) != SQLITE_DONE) abort();
    sqlite3_reset(stmt_);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;  // the statement
};

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) abort();
}

sqlite3* OpenBare(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) abort();
  Exec(db, "PRAGMA foreign_keys = ON");
  return db;
}

// The 48 columns after ID, and an insert of all of them.
std::string InsertAllColumns() {
  std::string cols;
  std::string marks;
  for (size_t i = 1; i < sqlite::kParticipantColumns.size(); ++i) {
    if (i > 1) {
      cols += ", ";
      marks += ", ";
    }
    cols += sqlite::kParticipantColumns[i].name;
    marks += "?";
  }
  return "INSERT INTO participants (" + cols + ") VALUES (" + marks + ")";
}

// Binds what the store binds for Record(i): texts, integers and the four
// date-time columns as their text. Column order as kParticipantColumns.
void BareAddAll(sqlite3* db) {
  Stmt insert(db, InsertAllColumns());
  Stmt group(db, "UPDATE participants SET GroupID = ? WHERE ID = ?");
  Exec(db, "BEGIN IMMEDIATE");
  for (int i = 1; i <= kParticipants; ++i) {
    const model::Participant p = Record(i);
    for (size_t c = 1; c < sqlite::kParticipantColumns.size(); ++c) {
      const std::string_view name = sqlite::kParticipantColumns[c].name;
      const int at = static_cast<int>(c);
      if (name == "Bib") {
        insert.Int(at, p.Bib);
      } else if (name == "Lastname") {
        insert.Text(at, p.Lastname);
      } else if (name == "Firstname") {
        insert.Text(at, p.Firstname);
      } else if (name == "Sex") {
        insert.Text(at, p.Sex);
      } else if (name == "City") {
        insert.Text(at, p.City);
      } else if (name == "Country") {
        insert.Text(at, p.Country);
      } else if (name == "Club") {
        insert.Text(at, p.Club);
      } else if (name == "Email") {
        insert.Text(at, p.Email);
      } else if (name == "Contest") {
        insert.Int(at, p.Contest);
      } else if (name == "DateOfBirth") {
        insert.Text(at, p.DateOfBirth.String() + " 00:00:00+00:00");
      } else if (name == "Created" || name == "Modified") {
        insert.Text(at, p.Created.Format("2006-01-02 15:04:05-07:00"));
      } else if (name == "Uploaded") {
        insert.Text(at, "0001-01-01 00:00:00+00:00");
      } else if (name == "AgeGroup1" || name == "AgeGroup2" || name == "AgeGroup3" ||
                 name == "Status" || name == "Booleans" || name == "PaidEntryFee" ||
                 name == "SendSMS" || name == "ForeignID" || name == "GroupRegPos" ||
                 name == "GroupID") {
        insert.Int(at, 0);
      } else {
        insert.Text(at, "");
      }
    }
    insert.Run();
    const int64_t id = sqlite3_last_insert_rowid(db);
    group.Int(1, id);
    group.Int(2, id);
    group.Run();
  }
  Exec(db, "COMMIT");
}

void BM_BareSqliteInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<BenchFile>();
    sqlite3* db = OpenBare(file->path());
    state.ResumeTiming();
    BareAddAll(db);
    state.PauseTiming();
    sqlite3_close(db);
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_BareSqliteInsert)->Unit(benchmark::kMillisecond);

void BM_BareSqliteUpdateOneField(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<BenchFile>();
    sqlite3* db = OpenBare(file->path());
    BareAddAll(db);
    state.ResumeTiming();
    {
      Stmt update(db, "UPDATE participants SET Club = ?, Modified = ? WHERE ID = ?");
      Stmt hist(db,
                "INSERT INTO history (PID, Timestamp, Field, OldValue, NewValue, User, "
                "Application) VALUES (?, ?, ?, ?, ?, ?, ?)");
      Exec(db, "BEGIN IMMEDIATE");
      for (int64_t id = 1; id <= kParticipants; ++id) {
        const std::string club = helpers::Sprintf("New Club %d", id);
        const std::string now = "2024-05-01 10:00:00.123+02:00";
        update.Text(1, club);
        update.Text(2, now);
        update.Int(3, id);
        update.Run();
        hist.Int(1, id);
        hist.Text(2, now);
        hist.Int(3, participant::FldClub);
        hist.Text(4, "Club 1");
        hist.Text(5, club);
        hist.Text(6, "bench");
        hist.Text(7, "bench");
        hist.Run();
      }
      Exec(db, "COMMIT");
    }
    state.PauseTiming();
    sqlite3_close(db);
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK(BM_BareSqliteUpdateOneField)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::participants
