// TeamScore: the calculator of one team score of an open event.
//
// A team score forms teams out of the participants that pass its filter: the
// participants whose assigning values are equal form a pool (a club), the
// club's members are ordered by up to four result values, and teams of
// MinTotal to MaxTotal members (with a quota of women) are taken from the top
// of that order. Up to four team values are combined from the members'
// rounded times by the result modes; complete teams are ranked within the
// groups of their grouping values. In lap mode the team's first two values
// become its number of laps and its total time, with lap statistics per team
// and member (laps.cpp).
//
//   auto ts = calculator::NewTeamScoreFromModel(def, services);
//   int64_t rank = ts->GetRank(pid, env);          // calculates on first use
//   variant::RList t = ts->GetValueMultiDecimalTime(pids, 0, env);
//
// The first read calculates everything under the calculate-once guard; a
// calculation builds its clubs, teams and groups aside and installs them at
// the end, so that a read from inside the calculation (which runs without
// the lock) sees the state before it. It builds them in the objects of the
// model before that one, so that a recalculation allocates little. The
// texts of the team values are made when read. Afterwards the dependency solver hands
// over changed participants (Update); a real-time team score that was read
// within kIdleResetAfter re-forms only the clubs concerned, any other change
// marks it not calculated and the next read calculates afresh.
//
// Reads report no errors: a participant without a complete team gets 0, the
// empty text, false or the empty value.
//
// Files: team_score.cpp (life cycle, full calculation, updates,
// dependencies), clubs.cpp (members and team formation), groups.cpp (team
// ranking), laps.cpp (lap statistics and texts), values.cpp and
// lap_functions.cpp (the column-wise reads).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "model/variant/collator.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/calc_mux.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::engine {
class Results;
class TimingPoints;
}  // namespace omnix::engine
namespace omnix::rawdata {
class RawData;
}  // namespace omnix::rawdata
namespace omnix::times {
class TimeFormat;
}  // namespace omnix::times

namespace omnix::teamscores::calculator {

// A team score not read for longer than this is reset instead of maintained.
inline constexpr std::chrono::seconds kIdleResetAfter{300};
// Spare participant entries beyond the highest number of a full calculation,
// and the step by which the entries grow beyond a larger number.
inline constexpr size_t kParticipantsSpareAtCalc = 10;
inline constexpr size_t kParticipantsGrowStep = 100;
// The setting that cuts laps at the finish time limit (1: drop later
// detections, 2: keep the first one after the limit).
inline constexpr std::string_view kSettingIgnoreAfterFinishLimit = "TimingIgnoreAfterFinishLimit2";
// Timing points of this type hold raw detections.
inline constexpr int64_t kRawDataTimingPointType = 9;

using Clock = std::chrono::system_clock;
// The source of "now" for the idle rule; null means Clock::now.
using ClockFn = Clock::time_point (*)();
using DefinitionPtr = std::shared_ptr<const model::TeamScore>;

// The form of a lap value; ToString gives the suffix of its field text.
enum LapFieldType : int64_t {
  kLapDecimal = 1,      // lap time, decimal
  kLapText = 2,         // lap time, formatted
  kLapGunDecimal = 3,   // time since the member's T0, decimal
  kLapGun = 4,          // the same, formatted
  kLapTODDecimal = 5,   // raw time of day, decimal
  kLapTOD = 6,          // the same, formatted
  kLapAbsDecimal = 7,   // raw time (less T0 when subtracted), decimal
  kLapAbs = 8,          // the same, formatted
  kLapParticipant = 9,  // a field of the participant who ran the lap
};
std::string ToString(LapFieldType t);

// The engine services a calculator reads; any may be null (tests), which
// then reads as "nothing there". The engine owns them and outlives the
// calculators.
struct Services {
  fields::Fields* fields = nullptr;                 // field registry, queries
  dependencies::Dependencies* deps = nullptr;       // dependency registry and listeners
  std::shared_ptr<gen::LogAugmentor> logAugmentor;  // adds the event to log records
  engine::Results* results = nullptr;               // result calculators and definitions
  engine::TimingPoints* timingPoints = nullptr;     // timing point definitions and options
  rawdata::RawData* rawData = nullptr;              // raw detections
  fields::Settings* settings = nullptr;             // collation and event settings
  std::shared_ptr<fields::DeadlockMap> dlm;         // the event's wait map (null: a new one)
  ClockFn clock = nullptr;                          // now for the idle rule; null: Clock::now
};

// One accepted lap, shared by the team's and the member's list.
struct lapDetail {
  gen::PartID PID = 0;       // participant credited
  decimal::Decimal tod;      // raw time of the detection that ends the lap
  decimal::Decimal gunTime;  // raw time less the member's T0
  decimal::Decimal absTime;  // raw time, less T0 when T0 is subtracted
  decimal::Decimal lapTime;  // absTime less the previous accepted absTime
};
using LapPtr = std::shared_ptr<const lapDetail>;

// The lap statistics of one member (lap mode).
struct memberLaps {
  decimal::Decimal lapsMin, lapsMax, lapsAvg, lapsSum, lapsLast;  // own laps, seconds
  int64_t lapsMinLap = 0;           // own lap number of the shortest lap, 1-based
  int64_t lapsMaxLap = 0;           // own lap number of the longest lap
  int64_t lapsCount = 0;            // own laps
  int64_t lapsStages = 0;           // own stints
  std::vector<LapPtr> lapsDetails;  // own laps in time order
};

// No row of the value table.
inline constexpr uint32_t kNoRow = 0xFFFFFFFF;

// A participant's place in the team score. Kept small, as a full calculation
// makes one per participant number: its values live in the state's value
// table and its lap statistics in the state's member laps.
struct participant {
  int32_t clubIndex = -1;  // -1: none
  int32_t teamIndex = -1;  // position in the club's teams; -1 none
  uint32_t row = kNoRow;   // its row of the value table, kept for reuse when cleared
  int32_t laps = -1;       // its entry of the member laps; -1 none (all zero)
  bool used = false;       // the slot holds a participant seen
  bool female = false;     // sex text "f"
  bool hasValues = false;  // the row holds its values; otherwise they are all empty
};

// The four exact result values (member order) and the four rounded ones
// (team values) of the participants, by row. A column whose result has no ID
// is a constant, held once.
struct valueTable {
  static constexpr int kColumns = 8;  // exact values of results 1-4, then rounded ones
  std::array<std::vector<variant::Variant>, kColumns> rows;  // by row; unused when shared
  std::array<bool, kColumns> shared{};                       // the column is one value
  std::array<bool, kColumns> known{};                        // the shared value was read
  std::array<variant::Variant, kColumns> one;                // the shared value
  uint32_t count = 0;                                        // rows in use

  // Column c of the participant: exact value of result c + 1 (c < 4) or
  // rounded value of result c - 3.
  const variant::Variant& at(const participant& p, int c) const {
    static const variant::Variant kEmpty;
    if (!p.hasValues) return kEmpty;
    const auto i = static_cast<size_t>(c);
    return shared[i] ? one[i] : rows[i][p.row];
  }
  // A new row of empty values.
  uint32_t add() {
    for (size_t c = 0; c < rows.size(); ++c) {
      if (!shared[c]) rows[c].emplace_back();
    }
    return count++;
  }
};

// One team value: the value and, in mode 11, the further values ascending.
struct teamTime {
  decimal::Decimal time;                    // the team value
  std::vector<decimal::Decimal> xcPushers;  // pushers (mode 11)
};
using teamTimes = std::array<teamTime, 4>;

// One team of a club.
struct team {
  int32_t indStartM = 0, indEndM = -1;         // scored men: membersM[indStartM..indEndM]
  int32_t indStartF = 0, indEndF = -1;         // scored women: membersF[indStartF..indEndF]
  int32_t indEndMAdd = -1, indEndFAdd = -1;    // last additional man / woman (negative MaxTeams)
  std::vector<gen::PartID> membersAll;         // every member, in team member order
  std::vector<gen::PartID> membersScored;      // the scored members in taking order
  int32_t sexScored = 0, sexAll = 0;           // 0 none, 1 men, 2 women, 3 mixed
  bool complete = false;                       // reaches the quotas; only then ranked
  int64_t rank = 0;                            // 1-based position in its group; 0 none
  int64_t displayRank = 0;                     // the rank shown
  int64_t teamNumber = 0;                      // position in the club + 1
  teamTimes times;                             // the four team values
  int32_t formats = -1;                        // the formats of its texts in the state; -1 none
  bool lapValues = false;                      // values 1 and 2 were replaced by the laps
  std::array<decimal::Decimal, 2> textValues;  // values 1 and 2 before that, for their texts
  int64_t numberOfMembersScored = 0, numberOfMembers = 0;
  int64_t numberOfWomenScored = 0, numberOfWomen = 0;
  int32_t groupIndex = -1;  // -1: none
  // Laps of the team (lap mode).
  decimal::Decimal lapsMin, lapsMax, lapsAvg, lapsSum, lapsLast, lapsTotal;
  int64_t lapsMinLap = 0, lapsMaxLap = 0;  // team lap numbers of the shortest / longest lap
  int64_t lapsCount = 0;                   // laps, counted Le Mans run and penalty laps
  int64_t lapsCountWomen = 0;              // laps credited to women
  decimal::Decimal lapsLemansTime;         // the Le Mans run
  gen::PartID lapsLemansPID = 0;           // its runner
  gen::PartID lapsActivePID = 0;           // participant of the last accepted detection
  decimal::Decimal lapsPenaltyTime;        // penalty time, seconds
  int64_t lapsPenaltyLaps = 0;             // penalty laps
  std::string lapsPenaltyTimeText, lapsPenaltyLapsText;  // their texts
  int64_t lapsEtaps = 0;                                 // stints of the team
  std::vector<LapPtr> lapsDetails;                       // accepted laps in time order
};

// A pool of participants that share their assigning values.
struct club {
  std::vector<variant::Variant> assignValues;  // one per non-empty assigning field
  // Men / women; the first countWithTimeM / countWithTimeF have a value in
  // result 1, in member order; the others follow.
  std::vector<gen::PartID> membersM, membersF;
  int32_t countWithTimeM = 0, countWithTimeF = 0;
  int32_t membersUsedM = 0, membersUsedF = 0;  // entries the teams use
  std::vector<std::unique_ptr<team>> teams;    // team i has number i + 1
};

// A ranked team within its group.
struct groupItem {
  int32_t clubIndex = -1;    // the team's club
  int32_t teamIndex = -1;    // the team's position in the club
  teamTimes times;           // copy of the team values when placed
  gen::PartID firstPID = 0;  // highest scored member; last tie-break
};

// The teams with equal grouping values, in rank order.
struct group {
  std::vector<variant::Variant> groupValues;  // one per non-empty grouping field
  std::vector<groupItem> items;               // position p holds rank p + 1
};

class TeamScore final : public dependencies::DependencyEntity,
                        public dependencies::ListenerParticipantAdded,
                        public dependencies::ListenerParticipantDeleted,
                        public std::enable_shared_from_this<TeamScore> {
 public:
  // Use NewTeamScoreFromModel.
  TeamScore(DefinitionPtr data, Services services);
  TeamScore(const TeamScore&) = delete;
  TeamScore& operator=(const TeamScore&) = delete;

  // ---- Life cycle ----

  // Marks the team score used, calculates it when needed and runs read under
  // the guard's shared side (or without it, see the file comment).
  void Calculate(gen::GetValueEnv* env, const std::function<void()>& read);
  // Replaces the definition; the next read calculates afresh.
  void UpdateModel(DefinitionPtr model);
  // The next read calculates afresh; dependents hear of it.
  void Rescore();
  // Drops the calculated state and leaves the dependency registry.
  void Destroy();
  // Waits while a calculation runs; whether the team score is calculated.
  bool IsCalculated() const;
  // Whether single changes are applied (asks the inputs first when unknown).
  bool IsRealTime();
  Clock::time_point LastUse() const;
  int64_t EntityID() const { return entityID_; }
  int64_t ID() const { return definition()->ID; }
  std::string Name() const { return definition()->Name; }
  DefinitionPtr Definition() const { return definition(); }

  // ---- The dependency entity and listeners ----
  std::shared_ptr<const dependency::Dependency> GetDependency() override;
  void InfluentialsChangedConfigNotification() override;
  void Update(gen::PartIDList pids) override;
  errors::Error OnParticipantAdded(gen::PartID pid) override;
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override;

  // ---- Ranks (env may be null) ----
  int64_t GetRank(gen::PartID pid, gen::GetValueEnv* env);
  int64_t GetMaxRank(gen::PartID pid, gen::GetValueEnv* env);
  // Members of the teams ranked rankFrom .. rankTo (0: open) in every group;
  // position 0 all members, n > 0 the n-th member of each team.
  gen::PartIDList GetPIDArray(int64_t rankFrom, int64_t rankTo, int64_t position,
                              gen::GetValueEnv* env);

  // ---- Team score values, one per participant (values.cpp) ----
  variant::RList GetValueMultiPosition(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiRank(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiRankP(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiRankTH(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiSex(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiSexAll(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiNumberOfMembers(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiNumberOfMembersScored(const gen::PartIDList& pids,
                                                    gen::GetValueEnv* env);
  variant::RList GetValueMultiNumberOfWomen(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiNumberOfWomenScored(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env);
  variant::RList GetValueMultiTimeText(const gen::PartIDList& pids, int index0To3,
                                       gen::GetValueEnv* env);
  variant::RList GetValueMultiDecimalTime(const gen::PartIDList& pids, int index0To3,
                                          gen::GetValueEnv* env);
  variant::RList GetValueMultiScored(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiDecimalTimePrev(const gen::PartIDList& pids, int index0To3,
                                              gen::GetValueEnv* env);
  variant::RList GetValueMultiTimeTextPrev(const gen::PartIDList& pids, int index0To3,
                                           gen::GetValueEnv* env);
  variant::RList GetValueMultiDecimalTimeTop(const gen::PartIDList& pids, int index0To3,
                                             gen::GetValueEnv* env);
  variant::RList GetValueMultiTimeTextTop(const gen::PartIDList& pids, int index0To3,
                                          gen::GetValueEnv* env);
  variant::RList GetValueMultiTeamValues(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiGroupValues(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiTeamID(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiRankMax(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiTeamNumber(const gen::PartIDList& pids, gen::GetValueEnv* env);
  // Laps of the team.
  variant::RList GetValueMultiLapTimeTeamMax(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamMin(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamAvg(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamSum(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamLastLap(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamTotal(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamMaxText(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamMinText(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamAvgText(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamSumText(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamLastLapText(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamTotalText(const gen::PartIDList& pids,
                                                   gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamMaxLap(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamMinLap(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamNumber(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamNumberWomen(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamLemans(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamLemansText(const gen::PartIDList& pids,
                                                    gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamLemansBib(const gen::PartIDList& pids,
                                                   gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamPenaltyTime(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamPenaltyLaps(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamPenaltyTimeText(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeTeamStages(const gen::PartIDList& pids, gen::GetValueEnv* env);
  // Laps of the member.
  variant::RList GetValueMultiLapTimeLemans(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeLemansText(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeActive(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeMax(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeMin(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeAvg(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeSum(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeLastLap(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeMaxText(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeMinText(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeAvgText(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeSumText(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeLastLapText(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeMaxLap(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeMinLap(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeNumber(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetValueMultiLapTimeStages(const gen::PartIDList& pids, gen::GetValueEnv* env);
  // The value of forwardField for the team member at the position that
  // indexField gives (1-based).
  variant::RList GetValueMultiParticipantField(const gen::PartIDList& pids,
                                               const fields::Field& indexField,
                                               const std::string& forwardField,
                                               gen::GetValueEnv* env);

  // ---- Lap functions (lap_functions.cpp) ----
  // Per participant one value of lap k of its team (k from indexField).
  variant::RList GetValueMultiTeamLapFct(const gen::PartIDList& pids,
                                         const fields::Field& indexField, LapFieldType lapField,
                                         const std::string& forwardField, gen::GetValueEnv* env);
  // Per participant one value of its own lap k.
  variant::RList GetValueMultiLapFct(const gen::PartIDList& pids, const fields::Field& indexField,
                                     LapFieldType lapField, const std::string& forwardField,
                                     gen::GetValueEnv* env);

  // Registers with the dependency registry and the listener lists (the
  // factory calls it once the calculator is owned by a shared pointer).
  void registerDependencies();
  void unregisterDependencies();

 private:
  friend struct TeamScoreProbe;  // tests look at the state

  // The definition's texts, resolved once per definition.
  struct resolvedFields {
    fields::FieldPtr filter;                        // null without a filter
    std::vector<fields::FieldPtr> assignFields;     // non-empty assigning texts
    std::vector<fields::FieldPtr> groupFields;      // non-empty grouping texts
    std::array<fields::FieldPtr, 4> resultDecimal;  // exact values of the four results
    std::array<fields::FieldPtr, 4> resultRounded;  // rounded values
    std::vector<fields::FieldPtr> teamSortFields;   // order of a team's members
    std::vector<bool> teamSortDesc;                 // one per team sort field
    fields::FieldPtr sex;                           // "Sex"
  };
  using resolvedPtr = std::shared_ptr<const resolvedFields>;

  // The time formats of the four team values as one calculation step
  // resolved them; the texts are made from them when read.
  struct textFormats {
    std::array<std::string, 4> texts;                                // the format texts
    std::array<std::shared_ptr<const times::TimeFormat>, 4> parsed;  // never null
  };

  // The calculated model, replaced whole by a full calculation. The objects
  // of an earlier model are kept as spares, so that a recalculation reuses
  // their buffers instead of allocating them again.
  struct state {
    std::vector<std::unique_ptr<club>> clubs;    // creation order
    std::vector<std::unique_ptr<group>> groups;  // creation order
    // By participant number, held in place (one allocation for all). Only
    // getOrCreateParticipant grows the list, which moves the entries: no
    // pointer into it is kept across a call that may meet a new number.
    std::vector<participant> participants;
    valueTable values;                 // the participants' result values
    std::vector<memberLaps> laps;      // lap statistics of members, by participant's laps
    std::vector<textFormats> formats;  // text formats of teams; a team holds its index
    std::vector<std::unique_ptr<club>> spareClubs;    // emptied clubs, buffers kept
    std::vector<std::unique_ptr<team>> spareTeams;    // emptied teams, buffers kept
    std::vector<std::unique_ptr<group>> spareGroups;  // emptied groups, buffers kept

    // Empties the model; its objects become spares.
    void clear();
    // A new empty club, team or group, from the spares when there are any.
    std::unique_ptr<club> newClub();
    std::unique_ptr<team> newTeam();
    std::unique_ptr<group> newGroup();
    // The lap statistics of a participant (all zero when it has none); the
    // participant's own entry, made when missing.
    const memberLaps& lapsOf(const participant& p) const;
    memberLaps& ownLaps(participant& p);
  };

  // What one calculation step works with.
  struct work {
    state& st;                       // the model being built or changed
    const model::TeamScore& def;     // dataCopyForCalc
    const resolvedFields& rf;        // the parsed texts
    gen::GetValueEnv* env;           // the calculation context
    bool initial;                    // full calculation (not an incremental update)
    int32_t formats = -1;            // the step's entry of st.formats; -1 not resolved yet
    std::vector<gen::PartID> taken;  // buffer of the team formation
  };

  DefinitionPtr definition() const;
  DefinitionPtr copyForCalc();
  resolvedPtr setFields();
  Clock::time_point now() const { return clock_ != nullptr ? clock_() : Clock::now(); }
  void markUsed();
  bool maintainable();
  void reset();
  void calculate(gen::GetValueEnv* env);
  bool updateOne(work& w, gen::PartID pid, bool passes);
  bool removeOne(work& w, gen::PartID pid);
  // Runs fn under Calculate with a context of its own when env is null.
  void read(gen::GetValueEnv* env, const std::function<void()>& fn);

  // ---- Participants and clubs (clubs.cpp) ----
  static participant* getParticipant(state& st, gen::PartID pid);
  static const participant* getParticipant(const state& st, gen::PartID pid);
  static participant* getOrCreateParticipant(state& st, gen::PartID pid);
  static team* getTeam(const state& st, gen::PartID pid);
  static const participant* getMember(const state& st, gen::PartID pid);
  static bool matchValues(const std::vector<variant::Variant>& have,
                          const std::vector<variant::Variant>& want);
  // Orders two values of result k of the member order; 0: equal, the next
  // result decides.
  int compareValues(const variant::Variant& va, const variant::Variant& vb, bool desc) const;
  // Reads the participant's result values into its row.
  void readValues(work& w, participant& p, gen::PartID pid);
  // Orders the members of a full calculation at once (see calculate).
  void orderMembers(work& w, std::vector<gen::PartID>& members, int32_t withTime);
  int32_t getOrCreateClub(state& st, const std::vector<variant::Variant>& values, int32_t current);
  bool sortsDesc(const model::TeamScore& def, int k) const;
  int compare(const work& w, gen::PartID a, gen::PartID b) const;
  void insertInitial(work& w, int32_t clubIndex, gen::PartID pid, bool female, bool hasValue);
  void insertChange(work& w, int32_t clubIndex, gen::PartID pid);
  void removeFromMembers(work& w, club& c, gen::PartID pid);
  void remove(work& w, int32_t clubIndex, gen::PartID pid);
  void checkTeams(work& w, int32_t clubIndex);
  void computeTeamValues(work& w, club& c, team& t, int32_t m, int32_t f);
  void sortTeamMembers(work& w, club& c, team& t);
  int32_t insertChangeTeam(work& w, int32_t clubIndex, int32_t teamIndex);

  // ---- Groups (groups.cpp) ----
  int32_t getOrCreateGroup(state& st, const std::vector<variant::Variant>& values);
  int compareItems(const model::TeamScore& def, const groupItem& a, const groupItem& b) const;
  int64_t calcDisplayRank(const model::TeamScore& def, const group& g, size_t p) const;
  void setTeamRank(const model::TeamScore& def, state& st, group& g, size_t p);
  void sortAndRank(const model::TeamScore& def, state& st, group& g);
  void insertChangeTeamInGroup(const model::TeamScore& def, state& st, group& g,
                               gen::PartID firstPID, int32_t clubIndex, int64_t oldRank,
                               int32_t teamIndex, const teamTimes& times);
  void deleteTeam(const model::TeamScore& def, state& st, group& g, int64_t rank);
  static team* getPrevTeam(const state& st, gen::PartID pid);
  static team* getTopTeam(const state& st, gen::PartID pid);

  // ---- Laps (laps.cpp) ----
  void computeLapTimes(work& w, club& c, team& t);
  // The format text of team value k: the definition's, else result k's.
  std::string formatText(const model::TeamScore& def, int k) const;
  // The step's formats of the team values (resolved on first use).
  int32_t stepFormats(work& w);
  // Team value k of t as text.
  static std::string timeText(const state& st, const team& t, int index0To3);

  // ---- Reading frames (values.cpp) ----
  // The contest time format of each participant ("Contest.TimeFormat").
  variant::StringList contestFormats(const gen::PartIDList& pids, gen::GetValueEnv* env);
  // The values of field for the substitute numbers (empty below 1).
  variant::RList getValueMultiPIDGaps(const gen::PartIDList& pids, const fields::Field& field,
                                      gen::GetValueEnv* env);
  template <class L, class F>
  variant::RList teamRead(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  template <class L, class F>
  variant::RList memberRead(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  template <class F>
  variant::RList teamDecimal(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  template <class F>
  variant::RList teamInt(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  template <class F>
  variant::RList teamFormatted(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  template <class F>
  variant::RList memberDecimal(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  template <class F>
  variant::RList memberInt(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  template <class F>
  variant::RList memberFormatted(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn);
  variant::RList lapFct(const gen::PartIDList& pids, const fields::Field& indexField,
                        LapFieldType lapField, const std::string& forwardField, bool ofTeam,
                        gen::GetValueEnv* env);

  DefinitionPtr data_;                                  // the definition
  mutable helpers::RWLock dataMux_;                     // guards data_ and dataCopyForCalc_
  DefinitionPtr dataCopyForCalc_;                       // the copy the calculation reads
  Services services_;                                   // the engine's services
  ClockFn clock_;                                       // now for the idle rule
  Clock::time_point lastUse_;                           // last read
  mutable helpers::RWLock lastUseMux_;                  // guards lastUse_
  int64_t entityID_ = -1;                               // number in the dependency registry
  std::unique_ptr<fields::CalcMux> calcMux_;            // calculate-once guard
  std::atomic<int32_t> realTimeCalc_{0};                // 0 unknown, 1 real time, -1 not
  std::unique_ptr<variant::Collator> collator_;         // the event's collation; null: bytes
  std::atomic<int64_t> ignoreAfterFinishTimeLimit_{0};  // read at each full calculation
  resolvedPtr resolved_;                                // null until setFields
  std::mutex fieldsSetMux_;                             // guards resolved_
  std::unique_ptr<state> state_;                        // guarded by calcMux_
  std::unique_ptr<state> spare_;  // the model before state_, reused by the next calculation
};

// A new calculator, registered with the dependency registry; not calculated.
std::shared_ptr<TeamScore> NewTeamScoreFromModel(DefinitionPtr data, const Services& services);

}  // namespace omnix::teamscores::calculator
