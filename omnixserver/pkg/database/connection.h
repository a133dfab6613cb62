// The storage contract of an event file: the one interface through which the
// event server reads and writes the file of an open event.
//
// The operations are grouped into one small interface per table family;
// Connection joins them. A family that is stored here gets its interface in
// this file and its name in the base list of Connection, so every
// implementation (the SQLite store, the reader of old Access files) learns
// about it at compile time.
//
// What every caller relies on:
//   - A load returns the table's rows as new records in the order the
//     implementation states; an empty table gives an empty list and no error.
//     The participants, the one large table loaded whole, are handed to a
//     sink one by one instead, so that each record is built only once.
//   - A create-or-update that returns an ID takes a record whose ID is 0 for a
//     new row and returns the row's ID (the new one for a new row); a record
//     whose ID names no row creates the row under that ID. The record passed
//     in is not changed; on failure the ID is 0.
//   - A delete by ID reports no failure when no row has that ID.
//   - Every operation, reads included, brackets itself with StartTransaction
//     and CommitTransaction, so it joins a transaction the caller has open
//     and becomes durable with the caller's outermost commit.
//   - A single setting that does not exist is reported with an error whose
//     text contains "setting not found" (SettingNotFound tells it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/database/dbmodel/custom_field_value.h"
#include "omnixserver/pkg/database/dbmodel/history.h"
#include "omnixserver/pkg/database/dbmodel/participant.h"
#include "omnixserver/pkg/database/dbmodel/raw_data.h"
#include "omnixserver/pkg/database/dbmodel/setting.h"
#include "omnixserver/pkg/database/dbmodel/times.h"

// The event records travel by reference only here; their definitions are in
// model/records/definitions.h.
namespace omnix::model {
struct AgeGroup;
struct BibRange;
struct Contest;
struct CustomField;
struct EntryFee;
struct Exporter;
struct Overwrite;
struct Ranking;
struct Result;
struct Split;
struct TableValue;
struct TeamScore;
struct Time;
struct TimingPoint;
struct TimingPointRule;
struct Voucher;
struct HistoryCount;
struct Participant;
struct RawData;
struct RawDataReduced;
struct RawDataRule;
}  // namespace omnix::model
namespace omnix::invoice {
struct Invoice;
struct SourceItem;
}  // namespace omnix::invoice

namespace omnix::database {

// The message part of the error of a setting that does not exist.
inline constexpr std::string_view kSettingNotFound = "setting not found";

// True when err reports a setting that does not exist, as opposed to a
// failure of the file.
inline bool SettingNotFound(const errors::Error& err) {
  return err && errors::Text(err).find(kSettingNotFound) != std::string::npos;
}

// Opening, closing and compacting the file, and the one transaction that
// every task of the event shares.
class FileLifecycle {
 public:
  virtual ~FileLifecycle() = default;

  virtual errors::Error Open() = 0;
  virtual errors::Error Close() = 0;
  virtual errors::Error Compact() = 0;
  // True when compacting would free a worthwhile part of the file.
  virtual errors::Result<bool> ShouldCompact() = 0;
  // Begins the transaction, or joins the open one. A failure to begin goes to
  // the store's error callback, not to the caller.
  virtual void StartTransaction() = 0;
  // Ends one level; only the outermost call commits. A failure to commit goes
  // to the store's error callback.
  virtual void CommitTransaction() = 0;
  // Like CommitTransaction, and also returns the failure of the commit (none
  // when this call only ended an inner level), so that a caller that answers
  // for the commit can report it. A store that cannot tell reports none.
  virtual errors::Error CommitTransactionChecked() {
    CommitTransaction();
    return nullptr;
  }
  // Runs fn so that the writes its operations make change the file together
  // or not at all: when fn fails, everything they wrote is undone and fn's
  // error returned. Statements of other tasks wait until fn returns, so fn
  // must not wait for another task that uses this connection. The caller
  // brackets it with StartTransaction and CommitTransaction like any operation.
  virtual errors::Error WithSavepoint(const std::function<errors::Error()>& fn) = 0;
};

// The event's settings: one row per name and foreign ID.
class SettingsAccess {
 public:
  virtual ~SettingsAccess() = default;

  // Every setting, by name (without regard to case), then by foreign ID.
  virtual errors::Result<std::vector<dbmodel::Setting>> SettingsLoad() = 0;
  // The setting of that name (any case) and foreign ID.
  virtual errors::Result<dbmodel::Setting> SettingLoad(std::string_view name,
                                                       int64_t foreignID) = 0;
  virtual errors::Result<int64_t> SettingCreateOrUpdate(const dbmodel::Setting& model) = 0;
  virtual errors::Error SettingDelete(int64_t id) = 0;
};

// The event's contests.
class ContestsAccess {
 public:
  virtual ~ContestsAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::Contest>>> ContestsLoad() = 0;
  // oldID is the contest's current ID when the caller changes the ID, else 0
  // or the record's own ID. After a change of ID the caller moves the age
  // groups (bib ranges follow by themselves).
  virtual errors::Result<int64_t> ContestCreateOrUpdate(int64_t oldID,
                                                        const model::Contest& model) = 0;
  virtual errors::Error ContestDelete(int64_t id) = 0;
};

// Takes one participant record of a load over (see ParticipantsLoad).
using ParticipantSink = std::function<errors::Error(model::Participant&&)>;

// The event's participants, and the rows of other tables that hang on a
// participant's record ID.
class ParticipantsAccess {
 public:
  virtual ~ParticipantsAccess() = default;

  // ID and bib of every participant, for building the number indexes (the
  // caller keeps none of the records, so they come as values).
  virtual errors::Result<std::vector<dbmodel::ParticipantBasics>> ParticipantsLoadBasics() = 0;
  // Every participant row, in the order the implementation states, as a new
  // record handed to sink, which takes it over: the record is built once and
  // moved to whoever keeps it, never copied. The first failure of a row or of
  // sink ends the load and is returned; the records handed over before it
  // stay with sink, which then drops them as the load failed.
  virtual errors::Error ParticipantsLoad(const ParticipantSink& sink) = 0;
  // A new participant record ID that is never handed out again (until
  // ParticipantsResetIDs), without leaving a row behind.
  virtual errors::Result<int64_t> ParticipantReserveID() = 0;
  // Lets the next new participant take one more than the largest ID in the table.
  virtual errors::Error ParticipantsResetIDs() = 0;
  virtual errors::Result<int64_t> ParticipantCreateOrUpdate(const model::Participant& item) = 0;
  // Inserts a new participant (the record's ID is ignored) that is its own
  // group: the row's GroupID is its new record ID. Returns that ID.
  virtual errors::Result<int64_t> ParticipantCreateOwnGroup(const model::Participant& item) = 0;
  // Writes only the columns whose options are given; no options write nothing.
  virtual errors::Error ParticipantUpdate(
      int64_t pid, const std::vector<dbmodel::ParticipantUpdateOption>& opts) = 0;
  // Deletes those participants with their custom field values, history
  // entries, times, raw data and overwrite values.
  virtual errors::Error ParticipantDelete(const std::vector<int64_t>& pids) = 0;
  virtual errors::Error ParticipantDeleteAll() = 0;
};

// The change history of participant fields.
class HistoryAccess {
 public:
  virtual ~HistoryAccess() = default;

  // Every entry, by participant, then by time.
  virtual errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> HistoryLoad() = 0;
  virtual errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> HistoryLoadByPID(
      int64_t pid) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> HistoryLoadWithOptions(
      const std::vector<dbmodel::HistoryOption>& opts) = 0;
  // The number of matching entries of each participant that has any.
  virtual errors::Result<std::vector<model::HistoryCount>> HistoryCount(
      const std::vector<dbmodel::HistoryOption>& opts) = 0;
  virtual errors::Error HistoryCreate(const dbmodel::History& item) = 0;
  virtual errors::Error HistoryDeleteAll() = 0;
  // Refuses an empty option list ("Not enough options for HistoryDelete").
  virtual errors::Error HistoryDeleteWithOptions(
      const std::vector<dbmodel::HistoryOption>& opts) = 0;
};

// The answer of RawDataFind.
struct RawDataFindResult {
  int64_t id = 0;      // the matching detection's ID; 0 when none matches
  bool found = false;  // a detection matches
  errors::Error err;   // the failure, none on success
};

// The raw detections of the timing devices.
class RawDataAccess {
 public:
  virtual ~RawDataAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::RawData>>> RawDataLoad(
      const std::vector<dbmodel::RawDataOption>& opts) = 0;
  virtual errors::Result<int64_t> RawDataCount(const std::vector<dbmodel::RawDataOption>& opts) = 0;
  virtual errors::Result<model::RawData> RawDataByID(int64_t id) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<model::RawData>>> RawDataByPID(
      int64_t pid) = 0;
  // Every detection without its passing details, by timing point,
  // participant and time. The cache copies the members into its own stores,
  // so the records come as values.
  virtual errors::Result<std::vector<model::RawDataReduced>> RawDataFillCache() = 0;
  virtual RawDataFindResult RawDataFind(std::string_view timingPoint, int64_t pid,
                                        decimal::Decimal time) = 0;
  virtual errors::Result<int64_t> RawDataMaxID() = 0;
  // Stores a detection and gives its new ID; a duplicate of a stored one
  // (same timing point, participant, transponder and time) gives 0 and no error.
  virtual errors::Result<int64_t> RawDataCreate(const model::RawData& item) = 0;
  virtual errors::Error RawDataUpdatePID(int64_t id, int64_t pid) = 0;
  virtual errors::Error RawDataUpdateResult(int64_t id, int64_t result) = 0;
  virtual errors::Error RawDataBulkUpdateInvalid(const std::vector<int64_t>& ids, bool invalid) = 0;
  virtual errors::Error RawDataBulkUpdateTimingPoint(const std::vector<int64_t>& ids,
                                                     std::string_view timingPoint) = 0;
  virtual errors::Error RawDataDeleteByID(int64_t id) = 0;
  virtual errors::Error RawDataDeleteByPID(const std::vector<int64_t>& pids) = 0;
  virtual errors::Error RawDataDeleteByTimingPoint(std::string_view timingPoint) = 0;
  // Refuses an empty option list ("Not enough options for RawDataDeleteWithOptions").
  virtual errors::Error RawDataDeleteWithOptions(
      const std::vector<dbmodel::RawDataOption>& opts) = 0;
  virtual errors::Error RawDataDeleteAll() = 0;
  virtual errors::Result<std::vector<std::string>> RawDataDistinctDeviceIDValues() = 0;
  virtual errors::Result<std::vector<int64_t>> RawDataDistinctOrderIDValues() = 0;
  virtual errors::Result<std::vector<int64_t>> RawDataDistinctRSSIValues() = 0;
  virtual errors::Result<std::vector<int64_t>> RawDataDistinctHitsValues() = 0;
  virtual errors::Result<std::vector<decimal::Decimal>> RawDataDistinctBatteryValues() = 0;
};

// The rules that pick a result's detection.
class RawDataRulesAccess {
 public:
  virtual ~RawDataRulesAccess() = default;

  // Every rule, by ID.
  virtual errors::Result<std::vector<std::shared_ptr<model::RawDataRule>>> RawDataRulesLoad() = 0;
  virtual errors::Result<int64_t> RawDataRuleCreateOrUpdate(const model::RawDataRule& model) = 0;
  virtual errors::Error RawDataRuleDelete(int64_t id) = 0;
};

// The age groups of the contests.
class AgeGroupsAccess {
 public:
  virtual ~AgeGroupsAccess() = default;

  // Every age group, by ID.
  virtual errors::Result<std::vector<std::shared_ptr<model::AgeGroup>>> AgeGroupsLoad() = 0;
  virtual errors::Result<int64_t> AgeGroupCreateOrUpdate(const model::AgeGroup& model) = 0;
  virtual errors::Error AgeGroupDelete(int64_t id) = 0;
  // Gives every age group of contest oldID the contest newID.
  virtual errors::Error AgeGroupChangeContestID(int64_t oldID, int64_t newID) = 0;
};

// The bib ranges of the contests; they follow their contest by foreign key.
class BibRangesAccess {
 public:
  virtual ~BibRangesAccess() = default;

  // Every bib range, by contest, then by ID.
  virtual errors::Result<std::vector<std::shared_ptr<model::BibRange>>> BibRangesLoad() = 0;
  virtual errors::Result<int64_t> BibRangeCreateOrUpdate(const model::BibRange& model) = 0;
  virtual errors::Error BibRangeDelete(int64_t id) = 0;
};

// The event's own participant fields and their values.
class CustomFieldsAccess {
 public:
  virtual ~CustomFieldsAccess() = default;

  // Every definition, by OrderPos.
  virtual errors::Result<std::vector<model::CustomField>> CustomFieldsLoad() = 0;
  virtual errors::Result<int64_t> CustomFieldCreateOrUpdate(const model::CustomField& model) = 0;
  // Deletes the definition with its values.
  virtual errors::Error CustomFieldDeleteByID(int64_t id) = 0;
  // Every value of every field.
  virtual errors::Result<std::vector<dbmodel::CustomFieldValue>> CustomFieldValuesLoad() = 0;
  // The values of one field; field 0 gives every value.
  virtual errors::Result<std::vector<dbmodel::CustomFieldValue>> CustomFieldValuesLoadByField(
      int64_t field) = 0;
  // Stores the value, replacing the one of the same field and participant.
  virtual errors::Error CustomFieldValueCreateOrUpdate(const dbmodel::CustomFieldValue& model) = 0;
  virtual errors::Error CustomFieldsValueDelete(int64_t fieldID, int64_t pid) = 0;
};

// The entry fees.
class EntryFeesAccess {
 public:
  virtual ~EntryFeesAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::EntryFee>>> EntryFeesLoad() = 0;
  virtual errors::Result<int64_t> EntryFeeCreateOrUpdate(const model::EntryFee& item) = 0;
  virtual errors::Error EntryFeeDelete(int64_t id) = 0;
};

// The exporters that send results to other systems.
class ExportersAccess {
 public:
  virtual ~ExportersAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::Exporter>>> ExportersLoad() = 0;
  virtual errors::Result<int64_t> ExporterCreateOrUpdate(const model::Exporter& item) = 0;
  virtual errors::Error ExporterDelete(int64_t id) = 0;
};

// The invoices and the items they are made from.
class InvoicesAccess {
 public:
  virtual ~InvoicesAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<invoice::Invoice>>> InvoicesLoad() = 0;
  virtual errors::Result<int64_t> InvoicesCreateOrUpdate(const invoice::Invoice& item) = 0;
  virtual errors::Error InvoicesDelete(const std::vector<int64_t>& ids) = 0;
  virtual errors::Error InvoicesDeleteAll() = 0;
  virtual errors::Result<std::vector<std::shared_ptr<invoice::SourceItem>>>
  InvoiceSourceItemsLoad() = 0;
  virtual errors::Result<int64_t> InvoiceSourceItemsCreateOrUpdate(
      const invoice::SourceItem& item) = 0;
  virtual errors::Error InvoiceSourceItemsDelete(int64_t id) = 0;
};

// The results (the time columns of a contest) and the values that overwrite
// a participant's result.
class ResultsAccess {
 public:
  virtual ~ResultsAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::Result>>> ResultsLoad() = 0;
  // oldID is the result's current ID when the caller changes the ID, else 0
  // or the record's own ID.
  virtual errors::Result<int64_t> ResultCreateOrUpdateWithID(int64_t oldID,
                                                             const model::Result& model) = 0;
  // Deletes the result with its times.
  virtual errors::Error ResultDelete(int64_t id) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<model::Overwrite>>> OverwritesLoad() = 0;
  virtual errors::Result<int64_t> OverwriteCreateOrUpdate(const model::Overwrite& item) = 0;
  virtual errors::Error OverwriteDeleteByID(int64_t id) = 0;
  virtual errors::Error OverwriteDeleteByPID(const std::vector<int64_t>& pids) = 0;
  virtual errors::Error OverwriteDeleteByResultID(int64_t resultID) = 0;
  virtual errors::Error OverwriteDeleteAll() = 0;
  virtual errors::Error OverwriteUpdateResultID(int64_t oldResultID, int64_t newResultID) = 0;
};

// The rankings and the splits of the contests.
class RankingsAccess {
 public:
  virtual ~RankingsAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::Ranking>>> RankingsLoad() = 0;
  virtual errors::Result<int64_t> RankingCreateOrUpdate(const model::Ranking& model) = 0;
  virtual errors::Error RankingDelete(int64_t id) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<model::Split>>> SplitsLoad() = 0;
  virtual errors::Result<int64_t> SplitCreateOrUpdate(const model::Split& model) = 0;
  virtual errors::Error SplitDelete(int64_t id) = 0;
  // Gives every split of contest oldContestID the contest newContestID.
  virtual errors::Error SplitsUpdateContest(int64_t oldContestID, int64_t newContestID) = 0;
};

// The times of the participants, one per result and participant.
class TimesAccess {
 public:
  virtual ~TimesAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::Time>>> TimesLoad() = 0;
  // Stores the time, replacing the one of the same result and participant.
  virtual errors::Error TimeCreateOrUpdate(const model::Time& model) = 0;
  virtual errors::Error TimeDelete(int64_t resultID, int64_t pid) = 0;
  virtual errors::Error TimesDeleteAll() = 0;
  virtual errors::Error TimesDeleteWithOptions(const std::vector<dbmodel::TimesOption>& opts) = 0;
};

// The timing points, keyed by name, and the rules that map detections to them.
class TimingPointsAccess {
 public:
  virtual ~TimingPointsAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::TimingPoint>>> TimingPointsLoad() = 0;
  virtual errors::Error TimingPointCreateOrUpdate(const model::TimingPoint& model) = 0;
  // Writes the point named oldName (without regard to case) with the values
  // of model, its new name included.
  virtual errors::Error TimingPointUpdate(std::string_view oldName,
                                          const model::TimingPoint& model) = 0;
  // Deletes the point of that name, without regard to case.
  virtual errors::Error TimingPointDelete(std::string_view name) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<model::TimingPointRule>>>
  TimingPointRulesLoad() = 0;
  virtual errors::Result<int64_t> TimingPointRuleCreateOrUpdate(
      const model::TimingPointRule& model) = 0;
  virtual errors::Error TimingPointRuleDelete(int64_t id) = 0;
};

// The team scores.
class TeamScoresAccess {
 public:
  virtual ~TeamScoresAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::TeamScore>>> TeamScoresLoad() = 0;
  virtual errors::Result<int64_t> TeamScoreCreateOrUpdate(const model::TeamScore& model) = 0;
  virtual errors::Error TeamScoreDelete(int64_t id) = 0;
};

// The vouchers and the values of the lookup tables.
class VouchersAccess {
 public:
  virtual ~VouchersAccess() = default;

  virtual errors::Result<std::vector<std::shared_ptr<model::Voucher>>> VouchersLoad() = 0;
  virtual errors::Result<int64_t> VoucherCreateOrUpdate(const model::Voucher& item) = 0;
  virtual errors::Error VoucherDeleteByID(int64_t id) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<model::TableValue>>> TableValuesLoad() = 0;
  virtual errors::Error TableValueCreate(const model::TableValue& model) = 0;
  virtual errors::Error TableValueRemove(int64_t id) = 0;
  virtual errors::Error TableValuesClearTable() = 0;
};

// The storage contract of one event file.
class Connection : public FileLifecycle,
                   public SettingsAccess,
                   public ContestsAccess,
                   public ParticipantsAccess,
                   public HistoryAccess,
                   public RawDataAccess,
                   public RawDataRulesAccess,
                   public AgeGroupsAccess,
                   public BibRangesAccess,
                   public CustomFieldsAccess,
                   public EntryFeesAccess,
                   public ExportersAccess,
                   public InvoicesAccess,
                   public ResultsAccess,
                   public RankingsAccess,
                   public TimesAccess,
                   public TimingPointsAccess,
                   public TeamScoresAccess,
                   public VouchersAccess {
 public:
  ~Connection() override = default;
};

}  // namespace omnix::database
