// The bytes that trigger messages carry.
#include <string>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv_float.h"
#include "lib/helpers/unicode.h"
#include "lib/json/json.h"
#include "model/datetime/datetime.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"
#include "omnixserver/pkg/events/engine/triggers/triggers.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::triggers {

namespace {

// One day in seconds: a participant's T0 up to this is a time of day, beyond
// it an absolute time.
constexpr int64_t kDaySeconds = 86400;

// Go's %g: the shortest text that reads back as the same double.
std::string formatG(double f) { return helpers::Sprintf("%g", f); }

// A URL query component: letters, digits and - _ . ~ stay, a blank becomes
// "+", every other byte "%XX".
std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

void Trigger::setReturnFields() {
  if (returnFieldsParsed_) return;
  returnFields_.clear();
  for (const std::string& text : ReturnFields) {
    returnFields_.push_back(svc_.fields ? svc_.fields->GetField(text, nullptr) : nullptr);
  }
  returnFieldsParsed_ = true;
}

std::vector<Trigger::slot> Trigger::compileSlots(gen::PartID pid, int64_t resultID,
                                                 decimal::Decimal rawDataTime,
                                                 const std::string& splitName,
                                                 std::shared_ptr<const model::RawData> entry) {
  setReturnFields();
  std::vector<slot> slots(ReturnFields.size());
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  env->CurrentRawDataEntry = std::move(entry);
  const decimal::Decimal zero;
  for (size_t i = 0; i < ReturnFields.size(); ++i) {
    const std::string lower = helpers::ToLower(ReturnFields[i]);
    slot& s = slots[i];
    if (lower == "inserttime" || lower == "inserttimetext") {
      const bool text = lower == "inserttimetext";
      if (resultID != 0) {
        if (pid != 0) {
          s = {true, fieldValue("TIME" + std::to_string(resultID) + (text ? ".TEXT" : ".DECIMAL"),
                                pid, env.get())};
        }
      } else if (!splitName.empty()) {
        if (pid != 0)
          s = {true, fieldValue(text ? splitName : splitName + ".DECIMAL", pid, env.get())};
      } else if (rawDataTime != zero) {
        if (text) {
          const std::string format = fieldValue("CONTEST.TIMEFORMAT", pid, env.get()).toString();
          s = {true, variant::RString(times::FormatTime(rawDataTime, format))};
        } else {
          s = {true, variant::RDecimal(rawDataTime)};
        }
      }
    } else if (lower == "insertresult") {
      s = {true, variant::RInt(resultID)};
    } else if (lower == "insertsplitname") {
      s = {true, variant::RString(splitName)};
    } else if (pid != 0) {
      const fields::FieldPtr& f = returnFields_[i];
      s = {true, f ? f->GetValue(pid, env.get()) : variant::Variant()};
    }
  }
  return slots;
}

std::string Trigger::compileResultString(gen::PartID pid, int64_t resultID,
                                         decimal::Decimal rawDataTime, const std::string& splitName,
                                         std::shared_ptr<const model::RawData> entry) {
  if (ReturnFields.empty()) return "[]";
  std::vector<slot> slots = compileSlots(pid, resultID, rawDataTime, splitName, std::move(entry));
  std::string out = "[";
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i > 0) out += ',';
    const size_t mark = out.size();
    // A value without a JSON form (a float that is not a number) is null.
    if (!slots[i].set || slots[i].value.AppendMarshalJSON(out)) {
      out.resize(mark);
      out += "null";
    }
  }
  out += ']';
  return out;
}

std::optional<variant::VariantMap> Trigger::compileAddFields(
    gen::PartID pid, int64_t resultID, decimal::Decimal rawDataTime, const std::string& splitName,
    std::shared_ptr<const model::RawData> entry) {
  if (ReturnFields.empty()) return std::nullopt;
  std::vector<slot> slots = compileSlots(pid, resultID, rawDataTime, splitName, std::move(entry));
  variant::VariantMap m;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].set) m[ReturnFields[i]] = std::move(slots[i].value);
  }
  return m;
}

std::string rawDataJSON(const model::RawData& e, std::string_view resultValues, int64_t bib) {
  const model::Passing& p = e.Passing;
  std::string out = "[";
  auto num = [&](int64_t v) {
    out += std::to_string(v);
    out += ',';
  };
  auto str = [&](std::string_view s) {
    json::AppendString(out, s);
    out += ',';
  };
  num(e.ID);
  str(e.TimingPoint);
  num(bib);
  out += e.Time.ToString() + ",";
  num(e.Result);
  str(p.DeviceID);
  str(p.DeviceName);
  num(p.Hits);
  num(p.RSSI);
  num(p.LoopID);
  num(p.Channel);
  num(p.OrderID);
  num(p.WakeupCounter);
  out += p.Battery.ToString() + ",";
  num(p.Temperature);
  num(p.StatusFlags);
  out += e.Invalid ? "true," : "false,";
  str(p.Vodiruvizad);
  out += formatG(p.Position.Latitude) + ",";
  out += formatG(p.Position.Longitude) + ",";
  out += std::to_string(p.Port);
  if (resultValues.size() > 2) {
    out += ',';
    out += resultValues.substr(1, resultValues.size() - 2);
  }
  out += ']';
  return out;
}

std::optional<std::string> Trigger::createExporterTriggerData(
    int64_t exporterID, std::shared_ptr<const model::RawData> entry, gen::PartID pid, int64_t bib,
    bool noDelay) {
  if (!svc_.memdb || !entry) return std::nullopt;
  auto [ex, err] = svc_.memdb->Exporters()->GetByID(exporterID);
  if (err || !ex) return std::nullopt;
  if (!ex->TimingPoint().empty() && !helpers::EqualFold(ex->TimingPoint(), entry->TimingPoint)) {
    return std::nullopt;
  }
  const decimal::Decimal zero;
  if (ex->IgnoreAfter() != zero && entry->Time > ex->IgnoreAfter()) return std::nullopt;
  if (ex->IgnoreBefore() != zero && entry->Time < ex->IgnoreBefore()) return std::nullopt;
  if (ex->ProcessingDelay() > 0 && !noDelay) {
    std::weak_ptr<Trigger> self = weak_from_this();
    scheduler_->AddTrigger(Scheduler::Clock::now() + std::chrono::seconds(ex->ProcessingDelay()),
                           [self, exporterID, entry, pid, bib] {
                             std::shared_ptr<Trigger> t = self.lock();
                             if (!t) return;
                             std::optional<std::string> data =
                                 t->createExporterTriggerData(exporterID, entry, pid, bib, true);
                             if (!data) return;
                             auto msg = t->header(std::move(*data));
                             msg->RawDataID = entry->ID;
                             msg->Bib = bib;
                             t->send(std::move(msg));
                           });
    return std::nullopt;
  }
  if (!ex->TriggerSplit().empty()) {
    const std::string found = splitNameOf(pid, entry->Time);
    if (found.empty() || (found != ex->TriggerSplit() && ex->TriggerSplit() != kAllSplits)) {
      return std::nullopt;
    }
  }
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  env->CurrentRawDataEntry = entry;
  if (!ex->Filter().empty()) {
    if (!fieldValue(ex->Filter(), pid, env.get()).toBool()) return std::nullopt;
  }
  std::string line;
  if (helpers::EqualFold(ex->DestinationType(), "Tracking")) {
    line = trackingQuery(*ex, *entry, pid, bib);
  } else {
    line = fieldValue(ex->Data(), pid, env.get()).toString();
    line += ex->LineEndingChars();
  }
  std::string out = "{\"DestType\":";
  json::AppendString(out, ex->DestinationType());
  out += ",\"Dest\":";
  json::AppendString(out, ex->Destination());
  out += ",\"Data\":";
  json::AppendString(out, line);
  out += ",\"MTB\":" + std::to_string(ex->MTB());
  out += ",\"MQL\":" + std::to_string(ex->MQL());
  out += '}';
  return out;
}

std::string Trigger::trackingQuery(const exporters::Exporter& ex, const model::RawData& entry,
                                   gen::PartID pid, int64_t bib) {
  const model::Passing& p = entry.Passing;
  double lat = p.Position.Latitude;
  double lon = p.Position.Longitude;
  if (lat == 0 && lon == 0) {
    auto [tp, err] = svc_.memdb->TimingPoints()->GetByName(entry.TimingPoint);
    if (!err && tp) {
      std::vector<std::string> parts;
      size_t from = 0;
      for (size_t at; (at = tp->Position.find(',', from)) != std::string::npos; from = at + 1) {
        parts.push_back(tp->Position.substr(from, at - from));
      }
      parts.push_back(tp->Position.substr(from));
      if (parts.size() >= 2) {
        lat = helpers::TryParseFloat(parts[0]).value_or(0);
        lon = helpers::TryParseFloat(parts[1]).value_or(0);
      }
    }
  }
  const std::string position =
      lat != 0 || lon != 0 ? "S," + formatG(lat) + "," + formatG(lon) : std::string("U");

  const decimal::Decimal rounded = entry.Time.RoundUp(0);
  const std::string roundingDiff = (rounded - entry.Time).ToString();

  datetime::DateTime base;
  const decimal::Decimal t0 = fieldValue("T0", pid, nullptr).toDecimal();
  if (t0 <= decimal::Decimal::FromInt(kDaySeconds)) {
    base = fieldValue("Contest.DateX.UTC", pid, nullptr).toDateTime();
  } else {
    auto settings = svc_.memdb->Settings();
    base = settings->GetValueNoError("EventDate")
               .toDateTime()
               .Add(-std::chrono::seconds(settings->UTCOffset()));
  }
  const std::string boxTime = times::FormatTime(rounded, "UTC2", &base);

  const std::string transponder = p.Vodiruvizad.empty() ? std::to_string(bib) : p.Vodiruvizad;
  std::string customer(ex.Data());
  if (customer.empty()) {
    customer = svc_.memdb->Settings()->GetValueNoError("custmd5").toString();
    if (size_t at = customer.find('_'); at != std::string::npos) customer.resize(at);
  }
  return "v=2&custId=" + customer + "&boxId=" + p.DeviceID +
         "&boxType=Timing&boxName=" + queryEscape(p.DeviceName) + "&boxTime=" + boxTime +
         "&boxPos=" + position + "&count=1&auth=\\r" + transponder + ";" + roundingDiff + ";" +
         std::to_string(p.RSSI) + ";" + std::to_string(p.Hits) + ";;;;;;\\r\\r";
}

}  // namespace omnix::triggers
