#include "omnixserver/pkg/events/engine/fields/timingpointfields/timingpoint_fields.h"

#include <charconv>
#include <optional>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/times/round_time.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"
#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::timingpointfields {
namespace {

// The rest after "<timing point>." as read, lap and text flags and n; none
// when it is no read or lap.
struct parsedRest {
  int64_t n = 0;
  bool asLap = false;
  bool asText = false;
};

std::optional<parsedRest> parseRest(std::string_view rest) {
  parsedRest r;
  if (rest.starts_with("READ")) {
    rest.remove_prefix(4);
  } else if (rest.starts_with("LAP")) {
    rest.remove_prefix(3);
    r.asLap = true;
  }
  if (rest.ends_with(".TEXT")) {
    rest.remove_suffix(5);
    r.asText = true;
  } else if (rest.ends_with("TEXT")) {
    rest.remove_suffix(4);
    r.asText = true;
  }
  if (rest.empty()) return std::nullopt;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), r.n);
  if (ec != std::errc() || p != rest.data() + rest.size() || r.n <= 0) return std::nullopt;
  return r;
}

// The values of a base field for the list; empty values without the field.
variant::RList eval(const fields::FieldPtr& f, const gen::PartIDList& pids, gen::GetValueEnv* env) {
  if (!f) return variant::NewVariantList(pids.size());
  return f->GetValueMulti(pids, env);
}

}  // namespace

// ---- Field ----

Field::Field(std::string tpName, int64_t number, bool asLap, bool asText,
             const TimingPointFields* handler)
    : tpName_(std::move(tpName)),
      number_(number),
      asLap_(asLap),
      asText_(asText),
      timingPointFields_(handler) {
  fieldName_ =
      tpName_ + (asLap_ ? ".Lap" : ".Read") + std::to_string(number_) + (asText_ ? ".Text" : "");
}

void Field::AddDependency(dependency::Dependency& d) const {
  const TimingPointFields& h = *timingPointFields_;
  if (h.RawData) {
    const int64_t id = h.RawData->GetRawDataStoreEntityID(tpName_);
    if (!d.existing(id)) d.AddEntity(id);
  }
  if (h.TimingPoints && !d.existing(h.TimingPoints->EntityID())) {
    d.AddEntity(h.TimingPoints->EntityID());
  }
  for (const fields::FieldPtr& f :
       {h.Base.ContestTimeFormat, h.Base.ContestTimeRounding, h.Base.ContestMinLapTime,
        h.Base.ContestLaps, h.Base.T0, h.Base.FinishTimeLimit, h.Base.Bib, h.Base.Contest}) {
    if (f) f->AddDependency(d);
  }
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  variant::VariantList out(pids.size());
  const TimingPointFields& h = *timingPointFields_;
  if (pids.empty() || !h.RawData || !h.TimingPoints) return out;
  const variant::DecimalList t0 = eval(h.Base.T0, pids, env).ToDecimal();
  const variant::DecimalList ftl = eval(h.Base.FinishTimeLimit, pids, env).ToDecimal();
  const variant::DecimalList minLap = eval(h.Base.ContestMinLapTime, pids, env).ToDecimal();
  const variant::StringList format = eval(h.Base.ContestTimeFormat, pids, env).ToString();
  const variant::IntList rounding = eval(h.Base.ContestTimeRounding, pids, env).ToInt();
  const variant::IntList laps = eval(h.Base.ContestLaps, pids, env).ToInt();

  std::shared_ptr<rawdatastore::RawDataStore> store = h.RawData->GetRawDataStore(tpName_, env);
  if (!store) return out;
  const bool subtractT0 = h.TimingPoints->SubtractT0(tpName_);
  const int64_t ftlMode = h.TimingPoints->IgnoreAfterFinishTimeLimit();

  for (size_t i = 0; i < pids.size(); ++i) {
    if (laps[i] < number_) continue;
    const decimal::Decimal minTime = t0[i] + minLap[i];
    const rawdatastore::FoundTime found =
        asLap_
            ? store->LapNth(pids[i], number_, minTime, times::kNoTime, ftl[i], ftlMode, minLap[i])
            : store->NthRead(pids[i], number_, minTime, times::kNoTime, ftl[i], ftlMode, minLap[i]);
    if (!found.found) continue;
    decimal::Decimal t = found.time;
    // A lap beyond the first is a difference of two reads: T0 is in neither.
    if ((!asLap_ || number_ == 1) && subtractT0) t = t - t0[i];
    if (asText_) {
      out[i] = variant::RString(times::FormatTime(times::RoundTime(t, rounding[i]), format[i]));
    } else {
      out[i] = variant::RDecimal(t);
    }
  }
  return out;
}

// ---- TimingPointFields ----

fields::HandlerResult TimingPointFields::GetField(std::string_view name, fields::IsFieldMode,
                                                  fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  if (name.find('.') == std::string_view::npos) return {};
  if (!TimingPoints) return {};
  auto [items, err] = TimingPoints->Get();
  if (err) {
    log::Warn().Err(err, "error getting timing points in TimingPointFields.GetField");
    return {};
  }
  const std::string upper = helpers::ToUpper(name);
  const std::string_view u(upper);
  for (const auto& tp : items) {
    if (!tp) continue;
    const std::string prefix = helpers::ToUpper(tp->Name) + ".";
    if (!u.starts_with(prefix)) continue;
    const std::optional<parsedRest> r = parseRest(u.substr(prefix.size()));
    if (!r) continue;
    return {newField(tp->Name, r->n, r->asLap, r->asText), true};
  }
  return {};
}

fields::FieldPtr TimingPointFields::newField(std::string tpName, int64_t number, bool asLap,
                                             bool asText) const {
  return std::make_shared<Field>(std::move(tpName), number, asLap, asText, this);
}

}  // namespace omnix::timingpointfields
