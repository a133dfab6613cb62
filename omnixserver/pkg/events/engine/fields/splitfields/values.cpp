// The readers of split times, distances, speeds and paces.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "omnixserver/pkg/events/engine/fields/splitfields/split_fields.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::splitfields {
namespace {

using decimal::Decimal;

// The value's decimal; none when it is empty.
std::optional<Decimal> decimalOf(const variant::Variant& v) {
  if (v.IsEmpty()) return std::nullopt;
  return v.toDecimal();
}

// Integer arithmetic on the scaled value: the product and quotient are cut.
Decimal scaled(Decimal d, int64_t mult, int64_t div) {
  return Decimal(decimal::detail::WrapMul(d.raw, mult) / div);
}

// Speed over distance in metres and time in seconds: km/h, or mph.
Decimal speedOf(Decimal distance, Decimal time, bool imperial) {
  return imperial ? scaled(distance, 223694, 100000).DivDecimal(time)
                  : scaled(distance, 36, 10).DivDecimal(time);
}

// Pace: seconds per kilometre, or per mile.
Decimal paceOf(Decimal distance, Decimal time, bool imperial) {
  return imperial ? scaled(time, 160934, 100).DivDecimal(distance)
                  : scaled(time, 1000, 1).DivDecimal(distance);
}

// The speed or pace text in a split's unit; empty for no or an unknown unit
// and for a distance or time that is not positive.
std::string formatSpeedOrPace(int64_t unit, Decimal distance, Decimal time) {
  if (distance.raw <= 0 || time.raw <= 0) return "";
  switch (unit) {
    case 1:
      return times::FormatTime(scaled(time, 1000, 1).DivDecimal(distance), "m:ss") + " min/km";
    case 2:
      return times::FormatTime(scaled(time, 160934, 100).DivDecimal(distance), "m:ss") +
             " min/mile";
    case 3:
      return times::FormatTime(scaled(time, 100, 1).DivDecimal(distance), "m:ss") + " min/100m";
    case 4:
      return times::FormatTime(scaled(distance, 36, 10).DivDecimal(time), "s.k") + " km/h";
    case 5:
      return times::FormatTime(scaled(distance, 223694, 100000).DivDecimal(time), "s.k") + " mph";
    case 6:
      return times::FormatTime(distance.DivDecimal(time), "s.k") + " m/s";
    default:
      return "";
  }
}

}  // namespace

int64_t Field::speedTimeType() const {
  switch (SubField) {
    case 10:
    case 13:
    case 16:
      return kGun;
    case 11:
    case 14:
    case 17:
      return kChip;
    case 18:
    case 19:
    case 20:
      return kSector;
    default:
      return kAuto;
  }
}

bool Field::sectorDistance() const { return SubField >= 18 && SubField <= 20; }

variant::RList Field::getValueMultiTimeDecimal(const gen::PartIDList& pids, const std::string& name,
                                               int64_t prevNext, gen::GetValueEnv* env) const {
  return splitfields_->Splits->GetValueMultiTimeDecimal(pids, name, prevNext, SubField, Predicted,
                                                        env);
}

variant::RList Field::getValueMultiTimeRounded(const gen::PartIDList& pids, const std::string& name,
                                               int64_t prevNext, gen::GetValueEnv* env) const {
  return splitfields_->Splits->GetValueMultiTimeRounded(pids, name, prevNext, SubField, Predicted,
                                                        env);
}

variant::RList Field::getValueMultiTimeText(const gen::PartIDList& pids, const std::string& name,
                                            int64_t prevNext, gen::GetValueEnv* env) const {
  return splitfields_->Splits->GetValueMultiTimeText(pids, name, prevNext, SubField, Predicted,
                                                     env);
}

variant::RList Field::getValueMultiTimeSet(const gen::PartIDList& pids, const std::string& name,
                                           int64_t prevNext, gen::GetValueEnv* env) const {
  return splitfields_->Splits->GetValueMultiTimeSet(pids, name, prevNext, Predicted, env);
}

namespace {

// Metres in the format's unit: kilometres and miles cut at the fourth decimal.
variant::RList inUnit(variant::DecimalList metres, SubFieldFormat format) {
  if (format == kMeter) return metres;
  for (Decimal& d : metres) d = format == kKM ? scaled(d, 1, 1000) : scaled(d, 100, 160934);
  return metres;
}

}  // namespace

variant::RList Field::getValueMultiDistance(const gen::PartIDList& pids, const std::string& name,
                                            int64_t prevNext, gen::GetValueEnv* env) const {
  return inUnit(splitfields_->Splits->GetValueMultiDistance(pids, name, prevNext, env),
                SubFieldFormat);
}

variant::RList Field::getValueMultiDistanceSector(const gen::PartIDList& pids,
                                                  const std::string& name, int64_t prevNext,
                                                  gen::GetValueEnv* env) const {
  return inUnit(splitfields_->Splits->GetValueMultiDistanceSector(pids, name, prevNext, env),
                SubFieldFormat);
}

variant::RList Field::getValueMultiDistanceUnit(const gen::PartIDList& pids,
                                                const std::string& name, int64_t prevNext,
                                                gen::GetValueEnv* env) const {
  return splitfields_->Splits->GetValueMultiDistanceUnit(pids, name, prevNext, env);
}

variant::RList Field::getValueMultiProperty(const gen::PartIDList& pids, const std::string& name,
                                            int64_t prevNext, gen::GetValueEnv* env) const {
  engine::Splits& s = *splitfields_->Splits;
  switch (SubField) {
    case 6:
      return s.GetValueMultiFromBackup(pids, name, prevNext, env);
    case 22:
      return s.GetValueMultiName(pids, name, prevNext, env);
    case 23:
      return s.GetValueMultiLabel(pids, name, prevNext, env);
    case 24:
      return s.GetValueMultiID(pids, name, prevNext, env);
    case 25:
      return s.GetValueMultiOrderPos(pids, name, prevNext, env);
    case 26:
      return s.GetValueMultiColor(pids, name, prevNext, env);
    case 27:
      return s.GetValueMultiBackupOffset(pids, name, prevNext, env);
    case 28:
      return s.GetValueMultiSplitCount(pids, name, prevNext, env);
    default:
      return variant::NewVariantList(pids.size());
  }
}

namespace {

// Whether the event measures in miles ("UnitsOfMeasurement" not 0).
bool imperialUnits(engine::Settings* settings) {
  if (settings == nullptr) return false;
  const variant::Variant v = settings->GetValueNoError("UnitsOfMeasurement");
  return !v.IsEmpty() && v.toInt() != 0;
}

}  // namespace

std::pair<variant::RList, variant::DecimalList> Field::timesAndDistances(
    const gen::PartIDList& pids, const std::string& name, int64_t prevNext,
    gen::GetValueEnv* env) const {
  engine::Splits& s = *splitfields_->Splits;
  variant::RList times =
      s.GetValueMultiTimeDecimal(pids, name, prevNext, speedTimeType(), Predicted, env);
  variant::DecimalList dist = sectorDistance()
                                  ? s.GetValueMultiDistanceSector(pids, name, prevNext, env)
                                  : s.GetValueMultiDistance(pids, name, prevNext, env);
  return {std::move(times), std::move(dist)};
}

variant::RList Field::getValueMultiSpeed(const gen::PartIDList& pids, const std::string& name,
                                         int64_t prevNext, gen::GetValueEnv* env) const {
  const bool imperial = imperialUnits(splitfields_->Settings());
  const auto [times, dist] = timesAndDistances(pids, name, prevNext, env);
  variant::VariantList out = variant::NewVariantList(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) {
    const std::optional<Decimal> t = decimalOf(times.Item(static_cast<int64_t>(i)));
    if (!t || t->raw == 0) continue;
    const Decimal speed = speedOf(i < dist.size() ? dist[i] : Decimal(), *t, imperial);
    out[i] = SubFieldFormat == kText ? variant::RString(times::FormatTime(speed, "s.k"))
                                     : variant::RDecimal(speed);
  }
  return out;
}

variant::RList Field::getValueMultiPace(const gen::PartIDList& pids, const std::string& name,
                                        int64_t prevNext, gen::GetValueEnv* env) const {
  const bool imperial = imperialUnits(splitfields_->Settings());
  const auto [times, dist] = timesAndDistances(pids, name, prevNext, env);
  variant::VariantList out = variant::NewVariantList(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) {
    const std::optional<Decimal> t = decimalOf(times.Item(static_cast<int64_t>(i)));
    const Decimal d = i < dist.size() ? dist[i] : Decimal();
    if (!t || d.raw == 0) continue;
    const Decimal pace = paceOf(d, *t, imperial);
    out[i] = SubFieldFormat == kText ? variant::RString(times::FormatTime(pace, "m:ss"))
                                     : variant::RDecimal(pace);
  }
  return out;
}

variant::RList Field::getValueMultiSpeedOrPace(const gen::PartIDList& pids, const std::string& name,
                                               int64_t prevNext, gen::GetValueEnv* env) const {
  const auto [times, dist] = timesAndDistances(pids, name, prevNext, env);
  const variant::IntList units =
      splitfields_->Splits->GetValueMultiSpeedPaceUnit(pids, name, prevNext, env);
  variant::VariantList out = variant::NewVariantList(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) {
    const std::optional<Decimal> t = decimalOf(times.Item(static_cast<int64_t>(i)));
    if (!t) continue;
    out[i] = variant::RString(formatSpeedOrPace(i < units.size() ? units[i] : 0,
                                                i < dist.size() ? dist[i] : Decimal(), *t));
  }
  return out;
}

}  // namespace omnix::splitfields
