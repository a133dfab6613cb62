#include "omnixserver/pkg/events/engine/fields/functions/pace.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"

namespace omnix::functions {

namespace {

// The setting that switches to miles: 0 or absent is metric.
constexpr std::string_view kUnitsSetting = "UnitsOfMeasurement";
constexpr std::string_view kContestLength = "Contest.Length";
constexpr std::string_view kContestLengthUnit = "Contest.Length.Unit";

// A mile in kilometres, 1.60934, as the integer 160934 over kMileScale.
constexpr int64_t kMile = 160934;
constexpr int64_t kMileScale = 100000;
// Ten-thousandths per unit.
constexpr int64_t kScale = decimal::Decimals;

using i128 = __int128;

enum class LengthUnit { kKm, kMiles, kMetres };

LengthUnit unitOf(std::string_view text) {
  const std::string u = helpers::ToLower(text);
  if (u == "km") return LengthUnit::kKm;
  if (u == "miles") return LengthUnit::kMiles;
  return LengthUnit::kMetres;
}

// num / den in whole units of the result: a positive quotient rounded half
// up on its first dropped digit, a negative one cut toward zero. den is not 0.
int64_t divideRounded(i128 num, i128 den) {
  const i128 tenfold = num * 10 / den;
  i128 q = tenfold / 10;
  if (tenfold > 0 && tenfold % 10 >= 5) ++q;
  // Beyond 64 bits the result wraps like every unchecked decimal operation.
  return static_cast<int64_t>(q);
}

// Seconds per kilometre (metric) or per mile (imperial), in ten-thousandths.
int64_t paceRaw(int64_t t, int64_t l, LengthUnit unit, bool imperial) {
  const i128 T = t, L = l;
  if (!imperial) {
    switch (unit) {
      case LengthUnit::kKm:  // T / L
        return divideRounded(T * kScale, L);
      case LengthUnit::kMiles:  // T / (L × 1.60934)
        return divideRounded(T * kScale * kMileScale, L * kMile);
      case LengthUnit::kMetres:  // T × 1000 / L
        return divideRounded(T * kScale * 1000, L);
    }
  }
  switch (unit) {
    case LengthUnit::kKm:  // T × 1.60934 / L
      return divideRounded(T * kMile * kScale, L * kMileScale);
    case LengthUnit::kMiles:  // T / L
      return divideRounded(T * kScale, L);
    case LengthUnit::kMetres:  // T × 1609.34 / L
      return divideRounded(T * kMile * kScale, L * 100);
  }
  return 0;
}

// The distance term of speed: the length in kilometres (metric) or miles
// (imperial) times 3600, in ten-thousandths cut toward zero.
int64_t distanceTerm(int64_t l, LengthUnit unit, bool imperial) {
  const i128 L = l;
  i128 a = 0;
  if (!imperial) {
    switch (unit) {
      case LengthUnit::kKm:
        a = L * 3600;
        break;
      case LengthUnit::kMiles:
        a = L * 3600 * kMile / kMileScale;
        break;
      case LengthUnit::kMetres:
        a = L * 36 / 10;
        break;
    }
  } else {
    switch (unit) {
      case LengthUnit::kKm:
        a = L * 3600 * kMileScale / kMile;
        break;
      case LengthUnit::kMiles:
        a = L * 3600;
        break;
      case LengthUnit::kMetres:
        a = L * 3600 * 100 / kMile;
        break;
    }
  }
  return static_cast<int64_t>(a);
}

std::string rankPrevField(int64_t ranking) {
  return "Rank" + std::to_string(ranking) + ".Prev.PID";
}
std::string resultTimeField(int64_t result) { return "DecimalTime" + std::to_string(result); }

}  // namespace

// ---- pace, speed -----------------------------------------------------------

FunctionPtr NewFuncPace(const Services& services) {
  return std::make_shared<FuncPace>(services.Settings, services.Fields, false);
}

FunctionPtr NewFuncSpeed(const Services& services) {
  return std::make_shared<FuncPace>(services.Settings, services.Fields, true);
}

variant::RList FuncPace::contestField(std::string_view name, const gen::PartIDList& pids,
                                      gen::GetValueEnv* env) const {
  const fields::FieldPtr f = registry_ != nullptr ? registry_->GetField(name, nullptr) : nullptr;
  return EvalField(f, pids, env);
}

variant::RList FuncPace::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                       gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const size_t count = params.GetParams().size();
  if (count == 0) return variant::NewVariantList(n);
  const bool imperial =
      settings_ != nullptr && settings_->GetValueNoError(kUnitsSetting).toInt() != 0;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  // pace reads a text time as a decimal; speed takes its leading number.
  const variant::DecimalList times = speed_ ? v[0].Val().ToDecimal() : v[0].ToDecimal();
  const variant::DecimalList lengths =
      (count >= 2 ? v[1] : contestField(kContestLength, pids, env)).ToDecimal();
  const variant::StringList units =
      (count >= 3 ? v[2] : contestField(kContestLengthUnit, pids, env)).ToString();
  const size_t m = std::min({n, times.size(), lengths.size(), units.size()});
  if (!speed_) {
    variant::DecimalList out(n);
    for (size_t i = 0; i < m; ++i) {
      if (lengths[i].raw == 0) continue;
      out[i] = decimal::Decimal(paceRaw(times[i].raw, lengths[i].raw, unitOf(units[i]), imperial));
    }
    return out;
  }
  variant::VariantList out(n);
  for (size_t i = 0; i < n; ++i) out[i] = variant::RDecimal(decimal::Decimal());
  for (size_t i = 0; i < m; ++i) {
    if (times[i].raw == 0) continue;
    const int64_t a = distanceTerm(lengths[i].raw, unitOf(units[i]), imperial);
    out[i] = variant::RDecimal(decimal::Decimal(divideRounded(i128{a} * kScale, times[i].raw)));
  }
  return out;
}

// ---- bunchtime -------------------------------------------------------------

FunctionPtr NewFuncBunchTime(const Services& services) {
  return std::make_shared<FuncBunchTime>(services.Fields);
}

void FuncBunchTime::AddDependency(dependency::Dependency& d,
                                  std::span<const fields::FieldPtr> params) const {
  if (params.size() < 2 || registry_ == nullptr) return;
  const auto addFields = [&](const fields::FieldPtr& p, std::string (*name)(int64_t)) {
    const variant::RList possible = p ? p->PossibleValues(0) : variant::RList();
    if (possible.IsAbsent()) {
      // Any ranking or result may be read, and the bunch consists of other
      // participants. The entities of every ranking and result are the
      // engine's to list; until its ranking and result services are in
      // the tree, only the mark between participants can be set here.
      d.InterRecordDependency = true;
      return;
    }
    const variant::IntList ids = possible.ToInt();
    for (int64_t id : ids) {
      if (const fields::FieldPtr f = registry_->GetField(name(id), nullptr)) f->AddDependency(d);
    }
  };
  addFields(params[0], &rankPrevField);
  addFields(params[1], &resultTimeField);
}

variant::RList FuncBunchTime::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                            gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::VariantList out(n);
  if (params.GetParams().size() < 3 || registry_ == nullptr) return out;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::IntList rankings = v[0].ToInt();
  const variant::IntList results = v[1].ToInt();
  const variant::DecimalList gaps = v[2].ToDecimal();
  fields::FieldPtr prevField, timeField;
  std::unordered_set<gen::PartID> visited;
  for (size_t i = 0; i < n && i < rankings.size() && i < results.size() && i < gaps.size(); ++i) {
    if (i == 0 || rankings[i] != rankings[i - 1] || results[i] != results[i - 1]) {
      prevField = registry_->GetField(rankPrevField(rankings[i]), nullptr);
      timeField = registry_->GetField(resultTimeField(results[i]), nullptr);
    }
    if (!prevField || !timeField) continue;
    variant::Variant t = timeField->GetValue(pids[i], env);
    if (t.IsEmpty()) continue;
    // Forward through the ranking while the gap to the one before stays
    // below the limit. A ranking never places a participant before itself,
    // but a broken chain must not loop forever.
    gen::PartID cur = pids[i];
    visited.clear();
    visited.insert(cur);
    for (;;) {
      const int64_t prev = prevField->GetValue(cur, env).toInt();
      if (prev <= 0 || prev > INT32_MAX) break;
      const auto prevPID = static_cast<gen::PartID>(prev);
      if (!visited.insert(prevPID).second) break;
      variant::Variant tp = timeField->GetValue(prevPID, env);
      if (tp.IsEmpty()) break;
      const decimal::Decimal gap = t.toDecimal() - tp.toDecimal();
      if (gap >= gaps[i] || gap.raw < 0) break;
      t = std::move(tp);
      cur = prevPID;
    }
    out[i] = variant::RDecimal(t.toDecimal());
  }
  return out;
}

// ---- ucisort ---------------------------------------------------------------

FunctionPtr NewFuncUCISort(const Services&) { return SharedFunction<FuncUCISort>(); }

variant::RList FuncUCISort::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                          gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::StringList out(n);
  if (params.GetParams().empty()) return out;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::IntList places = v[0].ToInt();
  std::vector<variant::IntList> placings;
  for (size_t k = 1; k < v.size(); ++k) placings.push_back(v[k].ToInt());
  std::vector<int64_t> counts;
  for (size_t i = 0; i < n && i < places.size(); ++i) {
    const int64_t m = std::min(places[i], kMaxUCISortPlaces);
    if (m <= 0) continue;
    counts.assign(static_cast<size_t>(m) + 1, 0);
    for (const variant::IntList& p : placings) {
      if (i < p.size() && p[i] >= 1 && p[i] <= m) ++counts[static_cast<size_t>(p[i])];
    }
    std::string key;
    for (int64_t j = 1; j <= m; ++j) {
      const int64_t c = counts[static_cast<size_t>(j)];
      // 0 to 9 as digits, then "A" for 10 onwards; keys compare place by
      // place. Codes from 128 are written as their UTF-8 characters, which
      // keeps the byte order of the codes.
      const auto code = static_cast<char32_t>(c < 10 ? '0' + c : (c + 55) % 256);
      helpers::utf8::AppendRune(key, code);
    }
    out[i] = std::move(key);
  }
  return out;
}

}  // namespace omnix::functions
