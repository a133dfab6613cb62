// Contests: the contests of one open event, held in memory.
//
// The table loads on first use, sorted by OrderPos and then ID, and unloads
// after kCacheTTL without use. Every write goes to the event file first and
// changes memory only when the file took it. Items are never changed in place:
// a change builds a new Contest and puts it where the old one was, so a
// Contest handed to a reader never changes under it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::contests {

// Idle time after which ReduceMem unloads the table.
inline constexpr std::chrono::seconds kCacheTTL{1200};

// Bits of Contest::Eligible; 0 means eligible.
inline constexpr int64_t kTooOld = 1;    // born before AgeStart
inline constexpr int64_t kTooYoung = 2;  // born after AgeEnd
inline constexpr int64_t kWrongSex = 4;  // sex not admitted

// One contest: its record and its attributes.
class Contest {
 public:
  // Use NewContestFromModel.
  explicit Contest(model::Contest data);

  int64_t ID() const { return data_.ID; }
  const std::string& Name() const { return data_.Name; }
  const std::string& NameShort() const { return data_.NameShort; }
  const std::string& Color() const { return data_.Color; }
  const std::string& Sex() const { return data_.Sex; }
  date::Date AgeStart() const { return data_.AgeStart; }
  date::Date AgeEnd() const { return data_.AgeEnd; }
  const std::string& TimeFormat() const { return data_.TimeFormat; }
  double OrderPos() const { return data_.OrderPos; }
  int64_t TimeRounding() const { return data_.TimeRounding; }
  int64_t TimingMode() const { return data_.TimingMode; }
  const std::string& TimingModeFilter() const { return data_.TimingModeFilter; }
  decimal::Decimal StartTime() const { return data_.StartTime; }
  decimal::Decimal FinishTimeLimit() const { return data_.FinishTimeLimit; }
  decimal::Decimal TimeDifference() const { return data_.TimeDifference; }
  decimal::Decimal Length() const { return data_.Length; }
  const std::string& LengthUnit() const { return data_.LengthUnit; }
  int64_t Laps() const { return data_.Laps; }
  int64_t Day() const { return data_.Day; }
  decimal::Decimal MinLapTime() const { return data_.MinLapTime; }
  int64_t StartResult() const { return data_.StartResult; }
  int64_t FinishResult() const { return data_.FinishResult; }
  int64_t MinResultID() const { return data_.MinResultID; }
  int64_t StartTransponder() const { return data_.StartTransponder; }

  // A copy of the record.
  model::Contest Model() const { return data_; }
  // The JSON form of the record, so a Contest serialises exactly like it.
  errors::Result<std::string> MarshalJSON() const;

  // The contest's time format for times of day with days: "D:hh:mm:ss" (or
  // "%hh:mm:ss" when TimeFormat begins with "%") followed by whatever
  // TimeFormat has after its last "s" ("hh:mm:ss.k" -> "D:hh:mm:ss.k").
  std::string DayTimeFormat() const;
  // The non-empty ones of Sort1 to Sort4, in order.
  std::vector<std::string> SortFields() const;
  // SortDesc1 to SortDesc4 of exactly the fields SortFields gives.
  std::vector<bool> SortDesc() const;
  // The attribute of that name (without regard to case), or the empty value.
  variant::Variant GetAttribute(std::string_view name) const;
  // 0 when a participant born on dob with that sex may take part, else the
  // kTooOld, kTooYoung and kWrongSex bits. Only the day numbers of the dates
  // count; an empty sex is always admitted.
  int64_t Eligible(date::Date dob, std::string_view sex) const;

 private:
  model::Contest data_;  // the record
  // Members of the record's Attributes JSON object by upper-case name; empty
  // when Attributes is not a JSON object.
  std::unordered_map<std::string, variant::Variant> attributes_;
};
using ContestPtr = std::shared_ptr<const Contest>;

// A contest item of the record.
ContestPtr NewContestFromModel(model::Contest data);

// The container of the contests.
using ContestList = locked::List<ContestPtr, int64_t>;

// The result of GetIDByName.
struct IDByName {
  int64_t ID = 0;      // the contest's ID, 0 when none
  bool found = false;  // ID above 0
  errors::Error err;   // loading the table failed
};

// The contests keyed by ID, in sort order.
class Contests : public gen::ListTable<ContestPtr, int64_t> {
 public:
  // Use NewContests; nothing is read before the first use.
  Contests(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All contests in sort order.
  errors::Result<std::vector<ContestPtr>> Get();
  // The IDs of all contests in sort order.
  errors::Result<std::vector<int64_t>> ExistingIDs();
  // The contest with the ID, or "contest <id> not found" (-404).
  errors::Result<ContestPtr> GetByID(int64_t id);
  // One entry per ID, in the same order; an empty entry where no contest has
  // the ID.
  errors::Result<std::vector<ContestPtr>> GetByIDs(const std::vector<int64_t>& ids);
  // The first contest in sort order whose name, trimmed, equals the trimmed
  // name without regard to case.
  IDByName GetIDByName(std::string_view name);
  // The contests started by that transponder number, in sort order.
  errors::Result<std::vector<ContestPtr>> GetByStartTransponder(int64_t number);
  // Creates a contest (oldID 0) or changes the contest with oldID, its ID
  // included. A contest with OrderPos 0 goes behind all others. Returns the
  // contest's ID; on failure the record's ID and the error.
  errors::Result<int64_t> InsertChange(int64_t oldID, const model::Contest& record);
  // Deletes the contest; "contest <id> not found" (-400) when there is none,
  // and then the event file is not touched.
  errors::Error Delete(int64_t id);
  // The distinct StartResult (FinishResult) values of all contests, 0
  // included when a contest has none; ascending.
  errors::Result<std::vector<int64_t>> StartResultIDs();
  errors::Result<std::vector<int64_t>> FinishResultIDs();

 private:
  errors::Result<std::vector<ContestPtr>> loader();
  errors::Result<std::vector<int64_t>> distinctResults(int64_t (Contest::*field)() const);

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to log lines and errors
};

std::shared_ptr<Contests> NewContests(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::contests
