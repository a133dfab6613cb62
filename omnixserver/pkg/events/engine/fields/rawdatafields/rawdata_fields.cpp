#include "omnixserver/pkg/events/engine/fields/rawdatafields/rawdata_fields.h"

#include <array>
#include <vector>

#include "lib/helpers/unicode.h"
#include "lib/json/codec.h"
#include "model/datetime/datetime.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::rawdatafields {
namespace {

// One row of the name table: an accepted upper-case name, its code and the
// text form of that code.
struct rawDataName {
  std::string_view name;
  subFieldRawData code;
  std::string_view text;
};
constexpr std::array<rawDataName, 36> kNames = {{
    {"RD_RECORD", 1, "RD_Record"},
    {"RD_RECORDV2", 2, "RD_RecordV2"},
    {"RD_RECORDJSON", 3, "RD_RecordJSON"},
    {"RD_ID", 4, "RD_ID"},
    {"RD_TIMINGPOINT", 5, "RD_TimingPoint"},
    {"RD_BIB", 6, "RD_Bib"},
    {"RD_IDBIB", 6, "RD_Bib"},
    {"RD_PID", 7, "RD_PID"},
    {"RD_TRANSPONDER", 8, "RD_Transponder"},
    {"RD_TIME", 9, "RD_Time"},
    {"RD_RESULT", 10, "RD_Result"},
    {"RD_DEVICEID", 11, "RD_DeviceID"},
    {"RD_DECODERID", 11, "RD_DeviceID"},
    {"RD_DEVICENAME", 12, "RD_DeviceName"},
    {"RD_DECODERNAME", 12, "RD_DeviceName"},
    {"RD_HITS", 13, "RD_Hits"},
    {"RD_RSSI", 14, "RD_RSSI"},
    {"RD_LOOPID", 15, "RD_LoopID"},
    {"RD_CHANNEL", 16, "RD_Channel"},
    {"RD_CHANNELID", 16, "RD_Channel"},
    {"RD_ORDERID", 17, "RD_OrderID"},
    {"RD_WAKEUPCOUNTER", 18, "RD_WakeupCounter"},
    {"RD_BATTERY", 19, "RD_Battery"},
    {"RD_TEMPERATURE", 20, "RD_Temperature"},
    {"RD_STATUSFLAGS", 21, "RD_StatusFlags"},
    {"RD_LATITUDE", 22, "RD_Latitude"},
    {"RD_LONGITUDE", 23, "RD_Longitude"},
    {"RD_PORT", 24, "RD_Port"},
    {"RD_INVALID", 25, "RD_Invalid"},
    {"RD_ISMARKER", 26, "RD_IsMarker"},
    {"RD_FILENO", 27, "RD_FileNo"},
    {"RD_PASSINGNO", 28, "RD_PassingNo"},
    {"RD_CUSTOMER", 29, "RD_Customer"},
    {"RD_RECEIVED", 30, "RD_Received"},
    {"RD_RECEVIED", 30, "RD_Received"},  // a misspelling that stored lists use
    {"RD_UTCTIME", 31, "RD_UTCTime"},
}};

// The time format of the record texts.
constexpr std::string_view kRecordTimeFormat = "hh:mm:ss.kkk";
// 0001-01-01 00:00:00 UTC in Unix seconds: day 0 of the V2 date of early years.
constexpr int64_t kYearOneUnix = -62135596800;
constexpr int64_t kSecondsPerDay = 86400;

std::string twoDigits(int64_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return s;
}

std::string transponderOrBib(const model::RawData& rd, int64_t bib) {
  return rd.Passing.Vodiruvizad.empty() ? std::to_string(bib) : rd.Passing.Vodiruvizad;
}

std::string deviceNameOrID(const model::RawData& rd) {
  return rd.Passing.DeviceName.empty() ? rd.Passing.DeviceID : rd.Passing.DeviceName;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ';';
    out += parts[i];
  }
  return out;
}

// A date-time value of the passing: an instant with its zone.
variant::Variant instant(const date::Time& t) {
  return variant::RDateTime(datetime::DateTime(t, true));
}

}  // namespace

int64_t BibOf(const model::RawData& rd, const gen::PartIDs* partIDs) {
  if (partIDs == nullptr || !partIDs->IDIndex) return 0;
  auto [pid, ok] = partIDs->IDIndex->Get(rd.PID);
  if (!ok) return 0;
  auto [bib, err] = partIDs->BibByPID(pid);
  return err ? 0 : bib;
}

std::string passingRecordV1(const model::RawData& rd, int64_t bib) {
  const model::Passing& p = rd.Passing;
  return join({
      std::to_string(rd.ID),
      transponderOrBib(rd, bib),
      "",
      times::FormatTime(rd.Time, kRecordTimeFormat),
      std::to_string(p.OrderID),
      std::to_string(p.Hits),
      std::to_string(p.RSSI),
      "",
      p.LoopID != 0 ? "1" : "0",
      std::to_string(p.Channel),
      std::to_string(p.LoopID),
      std::to_string(p.WakeupCounter),
      p.Battery.ToString(),
      std::to_string(p.Temperature),
      std::to_string(p.StatusFlags),
      deviceNameOrID(rd),
      "",
      std::to_string(p.Port),
      p.DeviceID,
  });
}

std::string passingRecordV2(const model::RawData& rd, int64_t bib) {
  const model::Passing& p = rd.Passing;
  std::string day;
  std::string clock;
  if (p.UTCTime.IsZero()) {
    clock = times::FormatTime(rd.Time, kRecordTimeFormat);
  } else {
    const date::Time u = p.UTCTime.UTC();
    if (u.Year() >= 1000) {
      day = std::to_string(u.Year()) + "-" + twoDigits(u.Month()) + "-" + twoDigits(u.Day());
    } else {
      // Whole days since 1 January of year 1 at the same time of day.
      day = "0000-00-" + twoDigits((u.Unix() - kYearOneUnix) / kSecondsPerDay);
    }
    std::string ms = std::to_string(u.Nanosecond() / 1000000);
    ms.insert(0, 3 - ms.size(), '0');
    clock =
        twoDigits(u.Hour()) + ":" + twoDigits(u.Minute()) + ":" + twoDigits(u.Second()) + "." + ms;
  }
  return join({
      std::to_string(p.PassingNo),
      transponderOrBib(rd, bib),
      day,
      clock,
      p.OrderID != 0 ? std::to_string(p.OrderID) : "",
      std::to_string(p.Hits),
      std::to_string(p.RSSI),
      p.InternalData,
      p.LoopID != 0 ? "1" : "0",
      std::to_string(p.Channel),
      std::to_string(p.LoopID),
      "",
      std::to_string(p.WakeupCounter),
      p.Battery.ToString(),
      std::to_string(p.Temperature),
      p.StatusFlags != 0 ? std::to_string(p.StatusFlags) : "",
      deviceNameOrID(rd),
      std::to_string(p.FileNo),
      std::to_string(p.Port),
      p.DeviceID,
  });
}

std::string passingRecordJSON(const model::RawData& rd, int64_t bib) {
  model::RawDataWithAdditionalFields rec;
  static_cast<model::RawData&>(rec) = rd;
  rec.Bib = bib;
  // A passing the codec cannot write (an instant outside the years 0 to
  // 9999, a position that is no number) gives no record.
  auto [text, err] = json::Marshal(rec);
  return err ? std::string() : text;
}

// ---- Field ----

variant::Variant Field::valueOf(const model::RawData& rd) const {
  const model::Passing& p = rd.Passing;
  switch (subField_) {
    case 1:
      return variant::RString(passingRecordV1(rd, BibOf(rd, partIDs_.get())));
    case 2:
      return variant::RString(passingRecordV2(rd, BibOf(rd, partIDs_.get())));
    case 3:
      return variant::RString(passingRecordJSON(rd, BibOf(rd, partIDs_.get())));
    case 4:
      return variant::RInt(rd.ID);
    case 5:
      return variant::RString(rd.TimingPoint);
    case 6:
      return variant::RInt(BibOf(rd, partIDs_.get()));
    case 7:
      return variant::RInt(rd.PID);
    case 8:
      return variant::RString(p.Vodiruvizad);
    case 9:
      return variant::RDecimal(rd.Time);
    case 10:
      return variant::RInt(rd.Result);
    case 11:
      return variant::RString(p.DeviceID);
    case 12:
      return variant::RString(p.DeviceName);
    case 13:
      return variant::RInt(p.Hits);
    case 14:
      return variant::RInt(p.RSSI);
    case 15:
      return variant::RInt(p.LoopID);
    case 16:
      return variant::RInt(p.Channel);
    case 17:
      return variant::RInt(p.OrderID);
    case 18:
      return variant::RInt(p.WakeupCounter);
    case 19:
      return variant::RDecimal(p.Battery);
    case 20:
      return variant::RInt(p.Temperature);
    case 21:
      return variant::RInt(p.StatusFlags);
    case 22:
      return variant::RFloat(p.Position.Latitude);
    case 23:
      return variant::RFloat(p.Position.Longitude);
    case 24:
      return variant::RInt(p.Port);
    case 25:
      return variant::RBool(rd.Invalid);
    case 26:
      return variant::RBool(p.IsMarker);
    case 27:
      return variant::RInt(p.FileNo);
    case 28:
      return variant::RInt(p.PassingNo);
    case 29:
      return variant::RInt(p.Customer);
    case 30:
      return instant(p.Received);
    case 31:
      return instant(p.UTCTime);
    default:
      return {};
  }
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  variant::VariantList out(pids.size());
  if (env == nullptr || !env->CurrentRawDataEntry || pids.empty()) return out;
  // One passing for the whole list: computed once.
  const variant::Variant v = valueOf(*env->CurrentRawDataEntry);
  for (size_t i = 0; i < out.size(); ++i) out[i] = v;
  return out;
}

// ---- RawDataFields ----

fields::HandlerResult RawDataFields::GetField(std::string_view name, fields::IsFieldMode,
                                              fields::GetFieldEnv*) {
  if (name.size() <= 3) return {};
  const std::string upper = helpers::ToUpper(name);
  if (!std::string_view(upper).starts_with("RD_")) return {};
  for (const rawDataName& n : kNames) {
    if (upper == n.name) return {newField(n.code), true};
  }
  return {};
}

fields::FieldPtr RawDataFields::newField(subFieldRawData code) const {
  for (const rawDataName& n : kNames) {
    if (n.code == code) return std::make_shared<Field>(code, std::string(n.text), partIDs_);
  }
  return nullptr;
}

}  // namespace omnix::rawdatafields
