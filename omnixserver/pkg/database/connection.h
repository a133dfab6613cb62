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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/database/dbmodel/history.h"
#include "omnixserver/pkg/database/dbmodel/participant.h"
#include "omnixserver/pkg/database/dbmodel/raw_data.h"
#include "omnixserver/pkg/database/dbmodel/setting.h"

// The event records travel by reference only here; their definitions are in
// model/records/definitions.h.
namespace omnix::model {
struct Contest;
struct HistoryCount;
struct Participant;
struct RawData;
struct RawDataReduced;
struct RawDataRule;
}  // namespace omnix::model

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

// The event's participants, and the rows of other tables that hang on a
// participant's record ID.
class ParticipantsAccess {
 public:
  virtual ~ParticipantsAccess() = default;

  // ID and bib of every participant, for building the number indexes (the
  // caller keeps none of the records, so they come as values).
  virtual errors::Result<std::vector<dbmodel::ParticipantBasics>> ParticipantsLoadBasics() = 0;
  virtual errors::Result<std::vector<std::shared_ptr<model::Participant>>> ParticipantsLoad() = 0;
  // A new participant record ID that is never handed out again (until
  // ParticipantsResetIDs), without leaving a row behind.
  virtual errors::Result<int64_t> ParticipantReserveID() = 0;
  // Lets the next new participant take one more than the largest ID in the table.
  virtual errors::Error ParticipantsResetIDs() = 0;
  virtual errors::Result<int64_t> ParticipantCreateOrUpdate(const model::Participant& item) = 0;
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

// The storage contract of one event file.
class Connection : public FileLifecycle,
                   public SettingsAccess,
                   public ContestsAccess,
                   public ParticipantsAccess,
                   public HistoryAccess,
                   public RawDataAccess,
                   public RawDataRulesAccess {
 public:
  ~Connection() override = default;
};

}  // namespace omnix::database
