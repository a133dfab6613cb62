// Contest fields: "Contest." (or "Contest" without the point) followed by a
// property gives, for each participant, that property of the participant's
// contest, found by the contest ID of the participant's CONTEST column:
// Contest.Name, Contest.Length.Meters, ContestDateX.UTC, Contest.InfoText1,
// and any other dotted name as an attribute of the contest's attribute map.
//
// Chain order: the engine registers this handler directly after the literal
// values and before the bib-range handler (mode 0, without the registry's
// container). It also calls parseField itself for CONTEST.TIMEFORMAT,
// CONTEST.TIMEROUNDING, CONTEST.MINLAPTIME and CONTEST.LAPS and hands the
// fields to the timing-point kind, past the registry.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::contestfields {

// Names outside 8 to 100 bytes are no contest names.
inline constexpr size_t kMinNameLen = 8;
inline constexpr size_t kMaxNameLen = 100;

// The property a contest field reads.
enum subFieldContest : int {
  scID = 0,
  scName,
  scNameShort,
  scColor,
  scStartDecimal,
  scStart,
  scFinishTimeLimitDecimal,
  scFinishTimeLimit,
  scTimeDifference,
  scLength,
  scLengthUnit,
  scLengthMeters,
  scMinLapTime,
  scStartResult,
  scFinishResult,
  scLaps,
  scLapsDefault1,
  scDate,
  scDateX,
  scDateUTC,
  scDateXUTC,
  scTimeRounding,
  scTimeFormat,
  scTimeFormatWithDefault,
  scDayTimeFormat,
  scOrderPos,
  scAttribute,
};

class Field final : public kindframe::KindField {
 public:
  using valueFct = variant::RList (Field::*)(const gen::PartIDList&, gen::GetValueEnv*) const;

  // Use ContestFields::newField.
  Field(subFieldContest subField, std::string attributeName,
        std::shared_ptr<engine::Contests> contests, fields::FieldPtr fieldContest,
        std::shared_ptr<engine::Settings> settings, valueFct fct, std::string subFieldName);

  const subFieldContest subField;   // the property
  const std::string attributeName;  // the upper-case attribute name (attribute kind only)

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // "Contest." and the canonical property name.
  std::string ToString(bool returnTree, int offset) const override;

  // The contest of each participant, in input order; null where there is none.
  std::vector<contests::ContestPtr> getContests(const gen::PartIDList& pids,
                                                gen::GetValueEnv* env) const;

  // ---- Value routines ----
  variant::RList getValueMultiID(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  template <class T, auto Get>
  variant::RList getValueMultiMember(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiStartText(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiFinishTimeLimitText(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) const;
  variant::RList getValueMultiLengthMeters(const gen::PartIDList& pids,
                                           gen::GetValueEnv* env) const;
  variant::RList getValueMultiLapsDefault1(const gen::PartIDList& pids,
                                           gen::GetValueEnv* env) const;
  variant::RList getValueMultiDate(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiDateX(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiDateUTC(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiDateXUTC(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiTimeFormatWithDefault(const gen::PartIDList& pids,
                                                    gen::GetValueEnv* env) const;
  variant::RList getValueMultiDayTimeFormat(const gen::PartIDList& pids,
                                            gen::GetValueEnv* env) const;
  variant::RList getValueMultiOrderPos(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiAttribute(const gen::PartIDList& pids, gen::GetValueEnv* env) const;

 private:
  // The event date ("EventDate"; 1899-12-30 when it has no value).
  date::Date eventDate() const;
  // The contest's date: the event date plus (Day - 1) days, Day below 1 as 1.
  date::Date contestDate(const contests::Contest& c, date::Date event) const;
  // A date list as date-times at midnight, moved back by the event's UTC
  // offset.
  variant::RList toUTC(const variant::RList& dates) const;

  std::shared_ptr<engine::Contests> contests_;  // the contest entity
  fields::FieldPtr fieldContest_;               // the participant's CONTEST column
  std::shared_ptr<engine::Settings> settings_;  // event date and UTC offset
  valueFct fctGetValueMulti_;                   // the property's value routine
  std::string subFieldName_;                    // the canonical property name
};

// A contest length in metres: "km" (any case) times 1000, "miles" times
// 1609.34 cut toward zero in ten-thousandths, any other unit unchanged.
decimal::Decimal LengthInMeters(decimal::Decimal length, std::string_view unit);

class ContestFields final : public fields::Handler {
 public:
  // contests: the engine's contest entity; fieldContest: the participant
  // field "CONTEST"; settings: the event's settings.
  ContestFields(std::shared_ptr<engine::Contests> contests, fields::FieldPtr fieldContest,
                std::shared_ptr<engine::Settings> settings)
      : contests_(std::move(contests)),
        fieldContest_(std::move(fieldContest)),
        settings_(std::move(settings)) {}

  // parseField of the name, dotted.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  // A new field for the name, or none; noDot is set only for the undotted
  // form that parseField rewrites itself.
  fields::HandlerResult parseField(std::string_view name, bool noDot) const;
  // The field of the property (attributeName for the attribute kind).
  fields::FieldPtr newField(subFieldContest kind, std::string attributeName) const;

 private:
  std::shared_ptr<engine::Contests> contests_;
  fields::FieldPtr fieldContest_;
  std::shared_ptr<engine::Settings> settings_;
};

}  // namespace omnix::contestfields
