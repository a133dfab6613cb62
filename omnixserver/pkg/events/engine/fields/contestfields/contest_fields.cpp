#include "omnixserver/pkg/events/engine/fields/contestfields/contest_fields.h"

#include <chrono>
#include <cstdint>
#include <map>

#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::contestfields {
namespace {

using C = contests::Contest;

// The canonical name of each property, by kind.
constexpr std::string_view kNames[] = {
    "ID",
    "Name",
    "NameShort",
    "Color",
    "Start.Decimal",
    "Start",
    "FinishTimeLimit.Decimal",
    "FinishTimeLimit",
    "TimeDifference",
    "Length",
    "Length.Unit",
    "Length.Meters",
    "MinLapTime",
    "StartResult",
    "FinishResult",
    "Laps",
    "LapsDefault1",
    "Date",
    "DateX",
    "Date.UTC",
    "DateX.UTC",
    "TimeRounding",
    "TimeFormat",
    "TimeFormatWithDefault",
    "DayTimeFormat",
    "OrderPos",
};

// The properties by the text after "CONTEST.", upper case. START and
// FINISHTIMELIMIT are decided by the form of the name.
const std::map<std::string, subFieldContest, std::less<>>& propertyTable() {
  static const std::map<std::string, subFieldContest, std::less<>> t = {
      {"ID", scID},
      {"NAME", scName},
      {"NAMESHORT", scNameShort},
      {"COLOR", scColor},
      {"STARTTEXT", scStart},
      {"START.TEXT", scStart},
      {"START.DECIMAL", scStartDecimal},
      {"FINISHTIMELIMITTEXT", scFinishTimeLimit},
      {"FINISHTIMELIMIT.TEXT", scFinishTimeLimit},
      {"FINISHTIMELIMIT.DECIMAL", scFinishTimeLimitDecimal},
      {"TIMEDIFFERENCE", scTimeDifference},
      {"LENGTH", scLength},
      {"LENGTHUNIT", scLengthUnit},
      {"LENGTH.UNIT", scLengthUnit},
      {"LENGTH.METER", scLengthMeters},
      {"LENGTH.METERS", scLengthMeters},
      {"MINLAPTIME", scMinLapTime},
      {"STARTRESULT", scStartResult},
      {"FINISHRESULT", scFinishResult},
      {"LAPS", scLaps},
      {"LAPSDEFAULT1", scLapsDefault1},
      {"DATE", scDate},
      {"DATEX", scDateX},
      {"DATE.UTC", scDateUTC},
      {"DATEX.UTC", scDateXUTC},
      {"TIMEROUNDING", scTimeRounding},
      {"TIMEFORMAT", scTimeFormat},
      {"TIMEFORMATWITHDEFAULT", scTimeFormatWithDefault},
      {"DAYTIMEFORMAT", scDayTimeFormat},
      {"ORDERPOS", scOrderPos},
  };
  return t;
}

Field::valueFct routineOf(subFieldContest k) {
  using S = std::string;
  using D = decimal::Decimal;
  switch (k) {
    case scID:
      return &Field::getValueMultiID;
    case scName:
      return &Field::getValueMultiMember<S, &C::Name>;
    case scNameShort:
      return &Field::getValueMultiMember<S, &C::NameShort>;
    case scColor:
      return &Field::getValueMultiMember<S, &C::Color>;
    case scStartDecimal:
      return &Field::getValueMultiMember<D, &C::StartTime>;
    case scStart:
      return &Field::getValueMultiStartText;
    case scFinishTimeLimitDecimal:
      return &Field::getValueMultiMember<D, &C::FinishTimeLimit>;
    case scFinishTimeLimit:
      return &Field::getValueMultiFinishTimeLimitText;
    case scTimeDifference:
      return &Field::getValueMultiMember<D, &C::TimeDifference>;
    case scLength:
      return &Field::getValueMultiMember<D, &C::Length>;
    case scLengthUnit:
      return &Field::getValueMultiMember<S, &C::LengthUnit>;
    case scLengthMeters:
      return &Field::getValueMultiLengthMeters;
    case scMinLapTime:
      return &Field::getValueMultiMember<D, &C::MinLapTime>;
    case scStartResult:
      return &Field::getValueMultiMember<int64_t, &C::StartResult>;
    case scFinishResult:
      return &Field::getValueMultiMember<int64_t, &C::FinishResult>;
    case scLaps:
      return &Field::getValueMultiMember<int64_t, &C::Laps>;
    case scLapsDefault1:
      return &Field::getValueMultiLapsDefault1;
    case scDate:
      return &Field::getValueMultiDate;
    case scDateX:
      return &Field::getValueMultiDateX;
    case scDateUTC:
      return &Field::getValueMultiDateUTC;
    case scDateXUTC:
      return &Field::getValueMultiDateXUTC;
    case scTimeRounding:
      return &Field::getValueMultiMember<int64_t, &C::TimeRounding>;
    case scTimeFormat:
      return &Field::getValueMultiMember<S, &C::TimeFormat>;
    case scTimeFormatWithDefault:
      return &Field::getValueMultiTimeFormatWithDefault;
    case scDayTimeFormat:
      return &Field::getValueMultiDayTimeFormat;
    case scOrderPos:
      return &Field::getValueMultiOrderPos;
    case scAttribute:
      return &Field::getValueMultiAttribute;
  }
  return nullptr;
}

// A time of day written with days, as the contest's start and limit are
// shown: days only when not zero; a negative time is no time of day.
std::string dayTime(decimal::Decimal t) {
  if (t.raw < 0) return std::string();
  return times::FormatTime(t, "D:hh:mm:ss");
}

}  // namespace

Field::Field(subFieldContest subField, std::string attributeName,
             std::shared_ptr<engine::Contests> contests, fields::FieldPtr fieldContest,
             std::shared_ptr<engine::Settings> settings, valueFct fct, std::string subFieldName)
    : subField(subField),
      attributeName(std::move(attributeName)),
      contests_(std::move(contests)),
      fieldContest_(std::move(fieldContest)),
      settings_(std::move(settings)),
      fctGetValueMulti_(fct),
      subFieldName_(std::move(subFieldName)) {}

void Field::AddDependency(dependency::Dependency& d) const {
  if (fieldContest_) fieldContest_->AddDependency(d);
  if (contests_) d.AddEntity(contests_->EntityID());
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return (this->*fctGetValueMulti_)(pids, env);
}

std::string Field::ToString(bool, int) const { return "Contest." + subFieldName_; }

std::vector<contests::ContestPtr> Field::getContests(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) const {
  if (pids.empty() || !contests_ || !fieldContest_) return {};
  const variant::IntList ids = fieldContest_->GetValueMulti(pids, env).ToInt();
  std::vector<int64_t> idv(ids.begin(), ids.end());
  auto [recs, err] = contests_->GetByIDs(idv);
  if (err) {
    kindframe::WarnTableError(err, "error getting contests in getContests");
    return {};
  }
  return std::move(recs);
}

variant::RList Field::getValueMultiID(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return kindframe::FromRecords<variant::Variant>(pids.size(), getContests(pids, env),
                                                  [](const C& c) { return variant::RInt(c.ID()); });
}

template <class T, auto Get>
variant::RList Field::getValueMultiMember(const gen::PartIDList& pids,
                                          gen::GetValueEnv* env) const {
  return kindframe::FromRecords<T>(pids.size(), getContests(pids, env),
                                   [](const C& c) -> T { return (c.*Get)(); });
}

variant::RList Field::getValueMultiStartText(const gen::PartIDList& pids,
                                             gen::GetValueEnv* env) const {
  return kindframe::FromRecords<std::string>(pids.size(), getContests(pids, env),
                                             [](const C& c) { return dayTime(c.StartTime()); });
}

variant::RList Field::getValueMultiFinishTimeLimitText(const gen::PartIDList& pids,
                                                       gen::GetValueEnv* env) const {
  return kindframe::FromRecords<std::string>(
      pids.size(), getContests(pids, env), [](const C& c) { return dayTime(c.FinishTimeLimit()); });
}

decimal::Decimal LengthInMeters(decimal::Decimal length, std::string_view unit) {
  const std::string u = kindframe::Lower(unit);
  if (u == "km") return length.MultInt(1000);
  // 1609.34 metres a mile, cut toward zero on the raw value.
  if (u == "miles") return decimal::Decimal(length.raw * 160934 / 100);
  return length;
}

variant::RList Field::getValueMultiLengthMeters(const gen::PartIDList& pids,
                                                gen::GetValueEnv* env) const {
  return kindframe::FromRecords<decimal::Decimal>(
      pids.size(), getContests(pids, env),
      [](const C& c) { return LengthInMeters(c.Length(), c.LengthUnit()); });
}

variant::RList Field::getValueMultiLapsDefault1(const gen::PartIDList& pids,
                                                gen::GetValueEnv* env) const {
  const auto recs = getContests(pids, env);
  variant::IntList out(pids.size());
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = i < recs.size() && recs[i] ? recs[i]->Laps() : 1;
  }
  return out;
}

date::Date Field::eventDate() const {
  if (!settings_) return date::ZeroDateVB;
  const variant::Variant v = settings_->GetValueNoError("EventDate");
  if (v.IsEmpty()) return date::ZeroDateVB;
  return variant::ToDate(v);
}

date::Date Field::contestDate(const contests::Contest& c, date::Date event) const {
  const int64_t day = c.Day() < 1 ? 1 : c.Day();
  return event.Add(static_cast<int32_t>(day - 1));
}

variant::RList Field::getValueMultiDate(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const auto recs = getContests(pids, env);
  const date::Date ev = eventDate();
  return kindframe::FromRecords<variant::Variant>(
      pids.size(), recs, [&](const C& c) { return variant::RDate(contestDate(c, ev)); });
}

variant::RList Field::getValueMultiDateX(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const auto recs = getContests(pids, env);
  const date::Date ev = eventDate();
  variant::DateList out(pids.size());
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = i < recs.size() && recs[i] ? contestDate(*recs[i], ev) : ev;
  }
  return out;
}

variant::RList Field::toUTC(const variant::RList& dates) const {
  variant::DateTimeList out = dates.ToDateTime().Copy();
  const int64_t offset = settings_ ? settings_->UTCOffset() : 0;
  const date::Duration back = -std::chrono::seconds(offset);
  for (auto& dt : out) dt = dt.Add(back);
  return out;
}

variant::RList Field::getValueMultiDateUTC(const gen::PartIDList& pids,
                                           gen::GetValueEnv* env) const {
  return toUTC(getValueMultiDate(pids, env));
}

variant::RList Field::getValueMultiDateXUTC(const gen::PartIDList& pids,
                                            gen::GetValueEnv* env) const {
  return toUTC(getValueMultiDateX(pids, env));
}

variant::RList Field::getValueMultiTimeFormatWithDefault(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env) const {
  const auto recs = getContests(pids, env);
  variant::StringList out(pids.size());
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = i < recs.size() && recs[i] ? recs[i]->TimeFormat() : std::string("hh:mm:ss");
  }
  return out;
}

variant::RList Field::getValueMultiDayTimeFormat(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env) const {
  const auto recs = getContests(pids, env);
  variant::StringList out(pids.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const C* c = i < recs.size() ? recs[i].get() : nullptr;
    if (!c) {
      out[i] = "D:hh:mm:ss";
    } else if (i > 0 && recs[i - 1].get() == c) {
      out[i] = out[i - 1];  // consecutive participants of one contest
    } else {
      out[i] = c->DayTimeFormat();
    }
  }
  return out;
}

variant::RList Field::getValueMultiOrderPos(const gen::PartIDList& pids,
                                            gen::GetValueEnv* env) const {
  return kindframe::FromRecords<double>(pids.size(), getContests(pids, env),
                                        [](const C& c) { return c.OrderPos(); });
}

variant::RList Field::getValueMultiAttribute(const gen::PartIDList& pids,
                                             gen::GetValueEnv* env) const {
  return kindframe::FromRecords<variant::Variant>(
      pids.size(), getContests(pids, env),
      [&](const C& c) { return c.GetAttribute(attributeName); });
}

// ---- ContestFields ----

fields::HandlerResult ContestFields::GetField(std::string_view name, fields::IsFieldMode,
                                              fields::GetFieldEnv*) {
  return parseField(name, false);
}

fields::HandlerResult ContestFields::parseField(std::string_view name, bool noDot) const {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  if (!kindframe::HasPrefixFold(name, "CONTEST")) return {};
  const std::string n = kindframe::Upper(name);
  if (n.size() < 8) return {};
  if (n[7] != '.') return parseField("CONTEST." + n.substr(7), true);
  const std::string_view p = std::string_view(n).substr(8);
  if (p == "START") return {newField(noDot ? scStartDecimal : scStart, ""), true};
  if (p == "FINISHTIMELIMIT") {
    return {newField(noDot ? scFinishTimeLimitDecimal : scFinishTimeLimit, ""), true};
  }
  const auto& t = propertyTable();
  if (auto it = t.find(p); it != t.end()) return {newField(it->second, ""), true};
  if (p == "INFOTEXT1" || p == "INFOTEXT2" || p == "INFOTEXT3" || p == "INFOTEXT4") {
    return {newField(scAttribute, std::string(p)), true};
  }
  if (noDot) return {};
  return {newField(scAttribute, std::string(p)), true};
}

fields::FieldPtr ContestFields::newField(subFieldContest kind, std::string attributeName) const {
  std::string canonical =
      kind == scAttribute ? attributeName : std::string(kNames[static_cast<int>(kind)]);
  return std::make_shared<Field>(kind, std::move(attributeName), contests_, fieldContest_,
                                 settings_, routineOf(kind), std::move(canonical));
}

}  // namespace omnix::contestfields
