// Pace, speed and placing functions.
//
//   pace(time; length; unit)       seconds per kilometre, or per mile when the
//                                  event's "UnitsOfMeasurement" is not 0
//   speed(time; length; unit)      km/h, or mph likewise
//   bunchtime(ranking; result; gap) the time of the first finisher of the
//                                  bunch a participant finished in: walking
//                                  the ranking forward while each gap to the
//                                  participant before is below `gap`
//   ucisort(places; p1; p2; ...)   a sort key of the counts of first, second,
//                                  ... places, one character per place
//
// Without length and unit, pace and speed read the participant's contest
// ("Contest.Length", "Contest.Length.Unit"); a unit other than "km" and
// "miles" (any case) means metres. Both compute exactly in ten-thousandths
// and round half up on the first dropped digit (negative quotients are cut
// toward zero), so a long time over a short distance loses nothing.
#pragma once

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// The most places ucisort writes: the key has one character per place, so
// a number of places taken from a formula value must not decide how much
// memory every participant's key takes.
inline constexpr int64_t kMaxUCISortPlaces = 1000;

// pace and speed.
class FuncPace final : public NamedFunction {
 public:
  FuncPace(fields::Settings* settings, fields::Fields* registry, bool speed)
      : NamedFunction(speed ? "speed" : "pace"),
        settings_(settings),
        registry_(registry),
        speed_(speed) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  // The field's values for pids; empty values when nothing resolves it.
  variant::RList contestField(std::string_view name, const gen::PartIDList& pids,
                              gen::GetValueEnv* env) const;

  fields::Settings* settings_;  // the event's settings; may be null
  fields::Fields* registry_;    // the event's field registry; may be null
  bool speed_;                  // true: "speed"
};

// Reads the ranking's "Rank<n>.Prev.PID" and the result's "DecimalTime<r>"
// through the field registry.
class FuncBunchTime final : public NamedFunction {
 public:
  explicit FuncBunchTime(fields::Fields* registry)
      : NamedFunction("bunchtime"), registry_(registry) {}
  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  fields::Fields* registry_;  // the event's field registry; may be null
};

class FuncUCISort final : public NamedFunction {
 public:
  FuncUCISort() : NamedFunction("ucisort") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

FunctionPtr NewFuncPace(const Services& services);
FunctionPtr NewFuncSpeed(const Services& services);
FunctionPtr NewFuncBunchTime(const Services& services);
FunctionPtr NewFuncUCISort(const Services& services);

}  // namespace omnix::functions
