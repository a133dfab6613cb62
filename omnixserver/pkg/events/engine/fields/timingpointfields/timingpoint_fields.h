// Timing point fields: a formula reads the raw detections of a participant
// at one timing point directly, without a result defined for them: the n-th
// counted read (Finish.Read2, also Finish.2) or the end of the n-th lap
// (Finish.Lap3), as Decimal seconds or as a text formatted like the
// participant's contest times (Finish.Lap3.Text, Finish.2Text).
//
// Counting (the window, the minimum lap time, the finish time limit) belongs
// to the timing point's raw data store; this kind supplies the participant's
// T0, contest settings and the event's timing options, and formats the
// result. A participant whose contest has fewer laps than n reads empty.
//
// The engine registers the handler once, mode 0, containerised (timing points
// are renamed), after the result, ranking and team score names and before the
// selector names. It hands over eight fields it resolved beforehand: the
// contest's time format, rounding, minimum lap time and laps, T0 and the
// finish time limit as unrounded decimals, and bib and contest (for the
// dependencies only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::timingpointfields {

// Names outside these lengths are no timing point names.
inline constexpr size_t kMinNameLen = 6;
inline constexpr size_t kMaxNameLen = 100;

// The fields the handler evaluates per participant, resolved by the engine.
struct BaseFields {
  fields::FieldPtr ContestTimeFormat;    // the contest's time format text
  fields::FieldPtr ContestTimeRounding;  // the contest's rounding code
  fields::FieldPtr ContestMinLapTime;    // the contest's minimum lap time (Decimal seconds)
  fields::FieldPtr ContestLaps;          // the contest's number of laps (0 without contest)
  fields::FieldPtr T0;                   // T0 (Decimal seconds)
  fields::FieldPtr FinishTimeLimit;      // the finish time limit (Decimal seconds)
  fields::FieldPtr Bib;                  // the bib; dependencies only
  fields::FieldPtr Contest;              // the contest; dependencies only
};

class TimingPointFields;

class Field final : public fields::LeafField {
 public:
  // Use TimingPointFields::newField.
  Field(std::string tpName, int64_t number, bool asLap, bool asText,
        const TimingPointFields* handler);

  const std::string& TimingPoint() const { return tpName_; }
  int64_t Number() const { return number_; }
  bool AsLap() const { return asLap_; }
  bool AsText() const { return asText_; }

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

 private:
  std::string tpName_;                          // the timing point's name as stored
  int64_t number_;                              // n, 1 or more
  bool asLap_;                                  // the end of lap n instead of read n
  bool asText_;                                 // formatted text instead of Decimal seconds
  const TimingPointFields* timingPointFields_;  // the handler; owned by the engine
  std::string fieldName_;                       // the text form
};

class TimingPointFields final : public fields::Handler {
 public:
  TimingPointFields(std::shared_ptr<engine::TimingPoints> timingPoints,
                    std::shared_ptr<rawdata::RawData> rawData, BaseFields base)
      : TimingPoints(std::move(timingPoints)), RawData(std::move(rawData)), Base(std::move(base)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  fields::FieldPtr newField(std::string tpName, int64_t number, bool asLap, bool asText) const;

  const std::shared_ptr<engine::TimingPoints> TimingPoints;  // T0 rule, options, names
  const std::shared_ptr<rawdata::RawData> RawData;           // the raw data stores
  const BaseFields Base;                                     // per-participant inputs
};

}  // namespace omnix::timingpointfields
