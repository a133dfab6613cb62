// AgeGroups: the age group definitions of an open event, and the search for
// the age group a participant falls into by sex, date of birth, contest and
// age group set.
//
// An event defines its age groups either as ranges of birth dates or as
// ranges of ages at a reference date (setting "InputAgeGroupsBasedOn": 0 or
// less = dates; above 0 = ages, the value choosing the reference date), and
// either once for all contests (Contest 0) or per contest (setting
// "contestAgeGroups"). The missing half of each definition is derived from the
// reference date of the age group's contest: dates from ages, or ages from
// dates. The settings are read at each use, never kept here.
//
// Reference date of a contest, from B = "EventDate" plus the contest's day
// offset (its Day minus 1; contest 0 or an unknown contest: no offset):
//   mode 2: 31 December of B's year      mode 4: 31 December of the year before
//   mode 3: "AgeGroupsReferenceDate"     mode 5: "EventDate"
//   any other mode: B
//
// The table order (Contest, AGSet, OrderPos, ID) decides between age groups
// that both match: the first one wins.
//
// Lock order: this table's lock before the settings' and contests' locks.
// Find and Get read those tables outside this table's lock; InsertChange reads
// them while it holds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/contests/contests.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::agegroups {

// An age group as the table holds it; never changed once stored.
using AgeGroupPtr = std::shared_ptr<const model::AgeGroup>;
using Container = locked::List<AgeGroupPtr, int64_t>;

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// The answer of Find.
struct FindResult {
  int64_t ID = 0;      // the age group's ID; 0 when none matches
  bool found = false;  // an age group matches
  errors::Error err;   // a load failure
};

// The age groups keyed by ID, in table order.
class AgeGroups : public gen::ListTable<AgeGroupPtr, int64_t> {
 public:
  AgeGroups(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la,
            std::shared_ptr<settings::Settings> settings,
            std::shared_ptr<contests::Contests> contests);

  // ---- Reads ----

  // The first age group (in table order) of the set (0: any set) for the
  // contest whose sex and range hold the participant. No date of birth
  // (unset, 0001-01-01 or 1899-12-30) finds nothing without touching the
  // table; finding nothing is no error.
  FindResult Find(std::string_view sex, date::Date dateOfBirth, int64_t contestID, int64_t agSet);
  // The first age group whose name or short name equals name, ignoring case,
  // of the contest (0 or less: any contest). With contest age groups on, a
  // contest of 0 is refused (-400); nothing found is -404.
  errors::Result<AgeGroupPtr> FindByName(std::string_view name, int64_t contest);
  // "age group <id> not found" (-404) when the ID is not held.
  errors::Result<AgeGroupPtr> GetByID(int64_t id);
  // One entry per ID, in the same order; an empty entry where no age group
  // has the ID.
  errors::Result<std::vector<AgeGroupPtr>> GetByIDs(const std::vector<int64_t>& ids);
  // The age groups matching contest, set and name, in table order; in age mode
  // with their birth dates derived for their contest. With generatePerContest,
  // age groups for all contests, and a reference date that depends on the
  // contest's day, an event with a contest on day 2 or later gets one copy of
  // every age group per contest.
  errors::Result<std::vector<AgeGroupPtr>> Get(int64_t contestID, int64_t agSet,
                                               std::string_view name, bool generatePerContest);

  // ---- Writes ----

  // Saves the age groups in order, completing each from the half that is
  // given (ages or dates), and returns their IDs. A refused one ends the run
  // with the IDs saved before it ("could not save age group").
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::AgeGroup>& groups);
  // Deletes every age group of that ID, contest and set (each 0 or less:
  // any); all three 0 deletes every age group.
  errors::Error Delete(int64_t id, int64_t contest, int64_t agSet);

  // ---- Contest listeners (file first, then memory) ----
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID);
  errors::Error OnContestDeleted(int64_t contestID);

 private:
  // The settings one operation works with, read once at its start.
  struct modeSettings {
    int64_t mode = 0;               // "InputAgeGroupsBasedOn"
    bool contestAgeGroups = false;  // "contestAgeGroups"
    date::Date eventDate;           // "EventDate"
    date::Date fixedRefDate;        // "AgeGroupsReferenceDate"

    bool ageMode() const { return mode > 0; }
    // Whether the reference date moves with the contest's day.
    bool contestDateDependent() const { return mode != 3 && mode != 5; }
  };
  modeSettings readSettings() const;
  // The contest's day minus 1 (at least 0); 0 for contest 0 or less or an
  // unknown contest.
  int64_t contestDateOffset(int64_t contestID) const;
  date::Date refDate(const modeSettings& s, int64_t contestID) const;

  std::shared_ptr<database::Connection> db_;      // the event file
  std::shared_ptr<gen::LogAugmentor> la_;         // tags log lines and errors with the event ID
  std::shared_ptr<settings::Settings> settings_;  // read only
  std::shared_ptr<contests::Contests> contests_;  // read only
};

std::shared_ptr<AgeGroups> NewAgeGroups(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la,
                                        std::shared_ptr<settings::Settings> settings,
                                        std::shared_ptr<contests::Contests> contests);

// Dates from ages: DateEnd is the day a person turns AgeFrom on the reference
// date, DateStart the day after the last birthday at which a person is still
// AgeTo on it. The ages stay.
void SetDatesFromAges(model::AgeGroup& g, date::Date refDate);
// Ages from dates: the ages on the reference date of people born on DateStart
// (AgeTo) and on DateEnd (AgeFrom). The dates stay.
void SetAgesFromDates(model::AgeGroup& g, date::Date refDate);

}  // namespace omnix::agegroups
