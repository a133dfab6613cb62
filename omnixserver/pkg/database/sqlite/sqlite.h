// The store of one event file: the event server's handle on a SQLite
// database, with its lock file, its one shared transaction and the statement
// entry points of the table accessors.
//
// A store has no constructor of its own: the caller fills in `filename` and,
// where it wants them, the callbacks, and calls Create or Open.
//
//   SQLite s;
//   s.filename = "/events/2024-city-run.ses";
//   s.errorCallback = [](const errors::Error& err) { ... close the event ... };
//   if (auto err = s.Open()) { s.Close(); ... }
//
// Transactions. Every task of the event shares one transaction. Each
// accessor begins or joins it with StartTransaction and ends its level with
// CommitTransaction on every way out; only the outermost CommitTransaction,
// whoever calls it, commits. While it is open, every statement of every task
// runs inside it. Nesting is one counter for the whole store. A transaction
// begins with BEGIN IMMEDIATE and is rolled back by the store when its
// outermost commit has not come timing.txDeadline (300 s) after it began;
// from then on every statement routed into it fails, and so does every
// outermost commit, until the store is closed. A begin or commit that fails
// is not returned: it goes to errorCallback (when there is one), and a commit
// that fails leaves the transaction rolled back.
//
// Several statements that must change the file together go through
// WithSavepoint: a failure inside undoes all of them and leaves the shared
// transaction as it was before, which plain statements inside the shared
// transaction cannot promise (it commits whatever succeeded).
//
// Lock order: gate_ (recursive) before txMux before the transaction's and the
// connection's own locks. errorCallback is called with gate_ and txMux held
// and must not call back into the store.
//
// Open, Create, Close, Compact and ShouldCompact take no lock: the owner calls
// them while no statements run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/database/dbmodel/setting.h"
#include "omnixserver/pkg/database/sqlite/driver.h"
#include "omnixserver/pkg/database/sqlite/lock_file.h"
#include "omnixserver/pkg/database/sqlite/timer.h"
#include "omnixserver/pkg/database/sqlite/value.h"

namespace omnix::sqlite {

// Attempts at beginning a transaction before the failure is reported.
inline constexpr int kBeginAttempts = 3;

// The waits of a store. Programs keep the defaults; tests shorten them.
struct Timing {
  // Life of a transaction begun at the first attempt before the store rolls
  // it back: long enough for any write job, short enough that a job that
  // never commits does not keep the file locked for ever.
  std::chrono::milliseconds txDeadline{std::chrono::seconds(300)};
  // Pause before each further attempt at beginning a transaction.
  std::chrono::milliseconds beginRetryPause{std::chrono::seconds(1)};
  // Wait of a statement for a lock that another connection holds.
  std::chrono::milliseconds busyTimeout{std::chrono::seconds(5)};
};

// Whether a file of `pages` pages of which `freePages` are free is worth
// compacting: more than 100 free pages, and more than a tenth of the file.
bool ShouldCompactPages(int64_t pages, int64_t freePages);

class SQLite : public database::Connection {
 public:
  SQLite() = default;
  SQLite(const SQLite&) = delete;
  SQLite& operator=(const SQLite&) = delete;
  // Closes the store when it is still open.
  ~SQLite() override;

  // ---- Fields filled in by the caller ----
  std::string filename;  // the event file; also the base of the lock file's name
  // Called when a transaction cannot be begun or committed; optional.
  std::function<void(const errors::Error&)> errorCallback;
  // Filled in by the opener together with errorCallback; the store never calls it.
  std::function<void(const errors::Error&)> panicCallback;

 private:
  std::shared_ptr<DB> db;             // the connection; absent while closed
  std::unique_ptr<LockFile> ldbFile;  // the held lock file; absent when none is held
  std::shared_ptr<Tx> tx;             // the shared transaction; absent when none is open
  helpers::RWLock txMux;              // guards tx, txCount and txCtxCancel
  int64_t txCount = 0;                // nesting depth of the open transaction
  uint64_t txGeneration_ = 0;         // transactions begun so far; names the open one
  std::function<void()> txCtxCancel;  // releases the deadline of the open transaction

 public:
  // Counter from which placeholder bibs of reserved participant rows are
  // drawn: each reservation increments it and uses minus its new value.
  std::atomic<int32_t> maxBibForReservedID{0};
  // The waits; set before Open or Create.
  Timing timing;

  // ---- Lifecycle ----

  // Opens an existing event file: connects, takes the lock file and brings
  // the layout up to date. After a failure the caller calls Close.
  errors::Error Open() override;
  // Makes a new event file with every table and closes it again; the caller
  // opens it afterwards. Fails when the file exists.
  errors::Error Create();
  // Closes the connection, ends the transaction (a commit that did not
  // happen is lost) and deletes the lock file. A second Close does nothing.
  errors::Error Close() override;
  // Rebuilds the file without its free pages; nothing when the store is closed.
  errors::Error Compact() override;
  // Whether more than 100 pages and more than a tenth of the file are free.
  errors::Result<bool> ShouldCompact() override;

  // ---- The shared transaction ----
  void StartTransaction() override;
  void CommitTransaction() override;
  errors::Error CommitTransactionChecked() override;

  // ---- Statements (for the table accessors) ----
  //
  // Each runs inside the shared transaction when one is open, otherwise on
  // the connection by itself. Parameters are "?" placeholders bound in order.
  // Exec logs a failure as the warning "SQLite Exec error" (except UNIQUE
  // constraint and duplicate column failures), Query as "SQLite Query
  // error"; QueryRow logs nothing.
  errors::Result<ExecResultRef> Exec(std::string_view query, std::span<const Arg> args);
  errors::Result<ExecResultRef> Exec(std::string_view query, std::initializer_list<Arg> args = {}) {
    return Exec(query, std::span<const Arg>(args.begin(), args.size()));
  }
  // The caller closes the rows (reads them all) before its next statement.
  errors::Result<Rows> Query(std::string_view query, std::span<const Arg> args);
  errors::Result<Rows> Query(std::string_view query, std::initializer_list<Arg> args = {}) {
    return Query(query, std::span<const Arg>(args.begin(), args.size()));
  }
  Row QueryRow(std::string_view query, std::span<const Arg> args);
  Row QueryRow(std::string_view query, std::initializer_list<Arg> args = {}) {
    return QueryRow(query, std::span<const Arg>(args.begin(), args.size()));
  }

  // Runs fn inside a savepoint: when fn fails, everything its statements
  // changed is undone and fn's error returned; otherwise the changes stay in
  // the shared transaction (or are committed, when none is open). Statements
  // of other threads wait meanwhile, so none of theirs is undone with fn's.
  // The caller brackets it with StartTransaction/CommitTransaction like any
  // accessor.
  errors::Error WithSavepoint(const std::function<errors::Error()>& fn) override;

  // Writes one row: with an id other than 0 updates that row, or inserts it
  // under that id when there is none; with id 0 inserts a new row. Returns
  // the row's id. columns and values pair up by position; table and column
  // names must be plain identifiers (or bracketed ones such as "[Group]").
  // Neither begins nor commits a transaction.
  errors::Result<int64_t> insertOrUpdate(std::string_view tableName, std::string_view idColName,
                                         int64_t id, std::span<const std::string_view> columns,
                                         std::span<const Arg> values);
  errors::Result<int64_t> insertOrUpdate(std::string_view tableName, std::string_view idColName,
                                         int64_t id, std::span<const std::string> columns,
                                         std::span<const Arg> values);

  // ---- Table accessors (one *_queries.cpp per table) ----

  // settings_queries.cpp
  errors::Result<std::vector<dbmodel::Setting>> SettingsLoad() override;
  errors::Result<dbmodel::Setting> SettingLoad(std::string_view name, int64_t foreignID) override;
  errors::Result<int64_t> SettingCreateOrUpdate(const dbmodel::Setting& model) override;
  errors::Error SettingDelete(int64_t id) override;

  // contests_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::Contest>>> ContestsLoad() override;
  errors::Result<int64_t> ContestCreateOrUpdate(int64_t oldID,
                                                const model::Contest& model) override;
  errors::Error ContestDelete(int64_t id) override;

  // participants_queries.cpp
  errors::Result<std::vector<dbmodel::ParticipantBasics>> ParticipantsLoadBasics() override;
  // In the order of the table (rowid order).
  errors::Error ParticipantsLoad(const database::ParticipantSink& sink) override;
  errors::Result<int64_t> ParticipantReserveID() override;
  errors::Error ParticipantsResetIDs() override;
  errors::Result<int64_t> ParticipantCreateOrUpdate(const model::Participant& item) override;
  // One INSERT that gives the row the ID the table would issue and the same
  // value as GroupID. In a file without sqlite_sequence (no table of it
  // counts its IDs) the row is inserted as by ParticipantCreateOrUpdate and
  // its GroupID set by a second statement.
  errors::Result<int64_t> ParticipantCreateOwnGroup(const model::Participant& item) override;
  errors::Error ParticipantUpdate(
      int64_t pid, const std::vector<dbmodel::ParticipantUpdateOption>& opts) override;
  errors::Error ParticipantDelete(const std::vector<int64_t>& pids) override;
  errors::Error ParticipantDeleteAll() override;

  // history_queries.cpp
  errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> HistoryLoad() override;
  errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> HistoryLoadByPID(
      int64_t pid) override;
  errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> HistoryLoadWithOptions(
      const std::vector<dbmodel::HistoryOption>& opts) override;
  errors::Result<std::vector<model::HistoryCount>> HistoryCount(
      const std::vector<dbmodel::HistoryOption>& opts) override;
  errors::Error HistoryCreate(const dbmodel::History& item) override;
  errors::Error HistoryDeleteAll() override;
  errors::Error HistoryDeleteWithOptions(const std::vector<dbmodel::HistoryOption>& opts) override;

  // rawdata_queries.cpp
  using RawDataFindResult = database::RawDataFindResult;
  errors::Result<std::vector<std::shared_ptr<model::RawData>>> RawDataLoad(
      const std::vector<dbmodel::RawDataOption>& opts) override;
  errors::Result<int64_t> RawDataCount(const std::vector<dbmodel::RawDataOption>& opts) override;
  errors::Result<model::RawData> RawDataByID(int64_t id) override;
  errors::Result<std::vector<std::shared_ptr<model::RawData>>> RawDataByPID(int64_t pid) override;
  errors::Result<std::vector<model::RawDataReduced>> RawDataFillCache() override;
  RawDataFindResult RawDataFind(std::string_view timingPoint, int64_t pid,
                                decimal::Decimal time) override;
  errors::Result<int64_t> RawDataMaxID() override;
  errors::Result<int64_t> RawDataCreate(const model::RawData& item) override;
  errors::Error RawDataUpdatePID(int64_t id, int64_t pid) override;
  errors::Error RawDataUpdateResult(int64_t id, int64_t result) override;
  errors::Error RawDataBulkUpdateInvalid(const std::vector<int64_t>& ids, bool invalid) override;
  errors::Error RawDataBulkUpdateTimingPoint(const std::vector<int64_t>& ids,
                                             std::string_view timingPoint) override;
  errors::Error RawDataDeleteByID(int64_t id) override;
  errors::Error RawDataDeleteByPID(const std::vector<int64_t>& pids) override;
  errors::Error RawDataDeleteByTimingPoint(std::string_view timingPoint) override;
  errors::Error RawDataDeleteWithOptions(const std::vector<dbmodel::RawDataOption>& opts) override;
  errors::Error RawDataDeleteAll() override;
  errors::Result<std::vector<std::string>> RawDataDistinctDeviceIDValues() override;
  errors::Result<std::vector<int64_t>> RawDataDistinctOrderIDValues() override;
  errors::Result<std::vector<int64_t>> RawDataDistinctRSSIValues() override;
  errors::Result<std::vector<int64_t>> RawDataDistinctHitsValues() override;
  errors::Result<std::vector<decimal::Decimal>> RawDataDistinctBatteryValues() override;

  // rawdatarules_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::RawDataRule>>> RawDataRulesLoad() override;
  errors::Result<int64_t> RawDataRuleCreateOrUpdate(const model::RawDataRule& model) override;
  errors::Error RawDataRuleDelete(int64_t id) override;

  // agegroups_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::AgeGroup>>> AgeGroupsLoad() override;
  errors::Result<int64_t> AgeGroupCreateOrUpdate(const model::AgeGroup& model) override;
  errors::Error AgeGroupDelete(int64_t id) override;
  errors::Error AgeGroupChangeContestID(int64_t oldID, int64_t newID) override;
  // bibranges_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::BibRange>>> BibRangesLoad() override;
  errors::Result<int64_t> BibRangeCreateOrUpdate(const model::BibRange& model) override;
  errors::Error BibRangeDelete(int64_t id) override;
  // customfields_queries.cpp, customfieldvalues_queries.cpp
  errors::Result<std::vector<model::CustomField>> CustomFieldsLoad() override;
  errors::Result<int64_t> CustomFieldCreateOrUpdate(const model::CustomField& model) override;
  errors::Error CustomFieldDeleteByID(int64_t id) override;
  errors::Result<std::vector<dbmodel::CustomFieldValue>> CustomFieldValuesLoad() override;
  errors::Result<std::vector<dbmodel::CustomFieldValue>> CustomFieldValuesLoadByField(
      int64_t field) override;
  errors::Error CustomFieldValueCreateOrUpdate(const dbmodel::CustomFieldValue& model) override;
  errors::Error CustomFieldsValueDelete(int64_t fieldID, int64_t pid) override;
  // entryfees_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::EntryFee>>> EntryFeesLoad() override;
  errors::Result<int64_t> EntryFeeCreateOrUpdate(const model::EntryFee& item) override;
  errors::Error EntryFeeDelete(int64_t id) override;
  // exporters_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::Exporter>>> ExportersLoad() override;
  errors::Result<int64_t> ExporterCreateOrUpdate(const model::Exporter& item) override;
  errors::Error ExporterDelete(int64_t id) override;
  // invoices_queries.cpp
  errors::Result<std::vector<std::shared_ptr<invoice::Invoice>>> InvoicesLoad() override;
  errors::Result<int64_t> InvoicesCreateOrUpdate(const invoice::Invoice& item) override;
  errors::Error InvoicesDelete(const std::vector<int64_t>& ids) override;
  errors::Error InvoicesDeleteAll() override;
  errors::Result<std::vector<std::shared_ptr<invoice::SourceItem>>> InvoiceSourceItemsLoad()
      override;
  errors::Result<int64_t> InvoiceSourceItemsCreateOrUpdate(
      const invoice::SourceItem& item) override;
  errors::Error InvoiceSourceItemsDelete(int64_t id) override;
  // results_queries.cpp, overwrites_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::Result>>> ResultsLoad() override;
  errors::Result<int64_t> ResultCreateOrUpdateWithID(int64_t oldID,
                                                     const model::Result& model) override;
  errors::Error ResultDelete(int64_t id) override;
  errors::Result<std::vector<std::shared_ptr<model::Overwrite>>> OverwritesLoad() override;
  errors::Result<int64_t> OverwriteCreateOrUpdate(const model::Overwrite& item) override;
  errors::Error OverwriteDeleteByID(int64_t id) override;
  errors::Error OverwriteDeleteByPID(const std::vector<int64_t>& pids) override;
  errors::Error OverwriteDeleteByResultID(int64_t resultID) override;
  errors::Error OverwriteDeleteAll() override;
  errors::Error OverwriteUpdateResultID(int64_t oldResultID, int64_t newResultID) override;
  // rankings_queries.cpp, splits_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::Ranking>>> RankingsLoad() override;
  errors::Result<int64_t> RankingCreateOrUpdate(const model::Ranking& model) override;
  errors::Error RankingDelete(int64_t id) override;
  errors::Result<std::vector<std::shared_ptr<model::Split>>> SplitsLoad() override;
  errors::Result<int64_t> SplitCreateOrUpdate(const model::Split& model) override;
  errors::Error SplitDelete(int64_t id) override;
  errors::Error SplitsUpdateContest(int64_t oldContestID, int64_t newContestID) override;
  // times_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::Time>>> TimesLoad() override;
  errors::Error TimeCreateOrUpdate(const model::Time& model) override;
  errors::Error TimeDelete(int64_t resultID, int64_t pid) override;
  errors::Error TimesDeleteAll() override;
  errors::Error TimesDeleteWithOptions(const std::vector<dbmodel::TimesOption>& opts) override;
  // timingpoints_queries.cpp, timingpointrules_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::TimingPoint>>> TimingPointsLoad() override;
  errors::Error TimingPointCreateOrUpdate(const model::TimingPoint& model) override;
  errors::Error TimingPointUpdate(std::string_view oldName,
                                  const model::TimingPoint& model) override;
  errors::Error TimingPointDelete(std::string_view name) override;
  errors::Result<std::vector<std::shared_ptr<model::TimingPointRule>>> TimingPointRulesLoad()
      override;
  errors::Result<int64_t> TimingPointRuleCreateOrUpdate(
      const model::TimingPointRule& model) override;
  errors::Error TimingPointRuleDelete(int64_t id) override;
  // teamscores_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::TeamScore>>> TeamScoresLoad() override;
  errors::Result<int64_t> TeamScoreCreateOrUpdate(const model::TeamScore& model) override;
  errors::Error TeamScoreDelete(int64_t id) override;
  // vouchers_queries.cpp, tablevalues_queries.cpp
  errors::Result<std::vector<std::shared_ptr<model::Voucher>>> VouchersLoad() override;
  errors::Result<int64_t> VoucherCreateOrUpdate(const model::Voucher& item) override;
  errors::Error VoucherDeleteByID(int64_t id) override;
  errors::Result<std::vector<std::shared_ptr<model::TableValue>>> TableValuesLoad() override;
  errors::Error TableValueCreate(const model::TableValue& model) override;
  errors::Error TableValueRemove(int64_t id) override;
  errors::Error TableValuesClearTable() override;

  // ---- Layout (schema.cpp) ----

  // Creates every table of a new file, in order; the first failure ends it.
  errors::Error initDBTables();
  errors::Error initAgeGroupsTable();
  errors::Error initContestsTable();
  errors::Error initBibRangesTable();
  errors::Error initParticipantsTable();
  errors::Error initCustomFieldsTable();
  errors::Error initCustomFieldValuesTable();
  errors::Error initEntryFeeTable();
  errors::Error initExportersTable();
  errors::Error initHistoryTable();
  errors::Error initOverwritesTable();
  errors::Error initRanksTable();
  errors::Error initRawDataTable();
  errors::Error initRawDataRulesTable();
  errors::Error initResultsTable();
  errors::Error initSettingsTable();
  errors::Error initSplitsTable();
  errors::Error initTableValuesTable();
  errors::Error initTeamScoresTable();
  errors::Error initTimesTable();
  errors::Error initTimingPointRulesTable();
  errors::Error initTimingPointsTable();
  errors::Error initVouchersTable();
  errors::Error initInvoicesTable();
  errors::Error initInvoiceSourceItemsTable();

  // ---- Migration of older files (migrate.cpp) ----

  // Brings the layout of an older file up to date in place; on a current
  // file it changes nothing. Every step tests for its own need.
  errors::Error convert();
  errors::Error migrateContestColorFromAttributes();
  errors::Error migrateTableValuesToText();

 private:
  errors::Error connect();
  errors::Error enableForeignKeys();
  // Runs one table text directly on the connection; logs msg on failure.
  errors::Error initTable(std::string_view text, const char* msg);
  // A statement without logging, routed like Exec (for savepoints).
  errors::Error execQuiet(const std::string& query);
  template <class Name>
  errors::Result<int64_t> upsert(std::string_view tableName, std::string_view idColName, int64_t id,
                                 std::span<const Name> columns, std::span<const Arg> values);

  std::recursive_mutex gate_;  // held by WithSavepoint throughout, by statements while issued
  int savepointDepth_ = 0;     // savepoints open inside each other (guarded by gate_)
  // ParticipantCreateOwnGroup's one-statement insert could not be prepared
  // on this file (it has no sqlite_sequence); the two-statement form is used.
  std::atomic<bool> ownGroupInsertUnusable_{false};
  // The participant ID the table issues next, as the last participant insert
  // of this store left it: valid only in the transaction it ran in, while the
  // connection's count of changed rows has not moved (any other write, or a
  // savepoint rolled back, may have changed the table or its sequence).
  // Guarded by gate_.
  struct NextParticipantID {
    uint64_t txGeneration = 0;  // the transaction of the insert
    int64_t totalChanges = -1;  // DB::TotalChanges right after it
    int64_t id = 0;             // its ID plus one; 0: nothing known
  };
  NextParticipantID nextParticipantID_;
  // nextParticipantID_.id when it still holds, otherwise 0. Expects gate_ held.
  int64_t knownNextParticipantID();
  Timer timer_;  // runs the deadlines of transactions
};

}  // namespace omnix::sqlite
