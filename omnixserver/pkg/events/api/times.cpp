// The routes of the area "times": passings as a JSON list (times/add) and as
// TAB-separated lines (times/addnew), both handed to the times command.
#include "omnixserver/pkg/events/command/times.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/raw_data.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

// The fewest columns a passing line must have.
constexpr size_t kMinPassingColumns = 5;

std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    if (at == std::string_view::npos) {
      out.push_back(s);
      return out;
    }
    out.push_back(s.substr(0, at));
    s.remove_prefix(at + sep.size());
  }
}

// A whole decimal integer; 0 when the text is none.
int64_t readInt(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

std::string commaToPoint(std::string_view s) {
  std::string t(s);
  for (char& c : t) {
    if (c == ',') c = '.';
  }
  return t;
}

// A Decimal, also with a decimal comma; 0 when unreadable.
decimal::Decimal readDecimalOrComma(std::string_view s) {
  if (auto [d, err] = decimal::Decimal::FromString(s); !err) return d;
  if (auto [d, err] = decimal::Decimal::FromString(commaToPoint(s)); !err) return d;
  return decimal::Decimal();
}

// A floating-point number, also with a decimal comma; 0 when unreadable.
double readFloat(std::string_view s) {
  for (const std::string& t : {std::string(s), commaToPoint(s)}) {
    if (t.empty()) break;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() + t.size()) return v;
  }
  return 0;
}

// The passing of one line; the columns are those of the timing clients.
model::PassingToProcess passingOfLine(const std::vector<std::string_view>& c) {
  model::PassingToProcess p;
  auto col = [&](size_t i) { return i < c.size() ? c[i] : std::string_view(); };
  p.TimingPoint = std::string(col(0));
  p.ResultID = readInt(col(1));
  p.Bib = readInt(col(2));
  p.Passing.Vodiruvizad = std::string(col(3));
  if (auto [t, err] = decimal::Decimal::FromString(col(4)); !err) p.Time = t;
  p.InfoText = std::string(col(5));
  p.Passing.InternalData = std::string(col(6));
  p.Passing.DeviceID = std::string(col(7));
  p.Passing.DeviceName = std::string(col(8));
  p.Passing.Hits = readInt(col(9));
  p.Passing.RSSI = readInt(col(10));
  p.Passing.LoopID = static_cast<uint8_t>(readInt(col(11)) & 0xff);
  p.Passing.Channel = static_cast<uint8_t>(readInt(col(12)) & 0xff);
  p.Passing.OrderID = readInt(col(13));
  p.Passing.WakeupCounter = readInt(col(14));
  // Tenths of a volt: the division truncates the scaled value toward zero.
  p.Passing.Battery = decimal::Decimal(readDecimalOrComma(col(15)).raw / 10);
  p.Passing.Temperature = readInt(col(16));
  if (p.Passing.Temperature >= 100) p.Passing.Temperature -= 100;
  p.Passing.StatusFlags = readInt(col(17));
  p.Passing.Position.Latitude = readFloat(col(18));
  p.Passing.Position.Longitude = readFloat(col(19));
  p.Passing.Port = readInt(col(20));
  const model::Passing& d = p.Passing;
  const bool deviceMarker = d.Hits == 1 && d.OrderID == 0 && p.Bib > 0 &&
                            (d.DeviceID.starts_with("D-") || d.DeviceID.starts_with("U-"));
  if (d.RSSI == 0 && ((d.Hits == 0 && d.Vodiruvizad == "_____127") || deviceMarker)) {
    p.Passing.IsMarker = true;
  }
  return p;
}

}  // namespace

std::unique_ptr<job::JobResult> TimesAdd(Commands& cmd, const helpers::HTTPParams* p,
                                         const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<std::string> returnFields = FieldList(p, "returnfields");
  std::vector<model::PassingToProcess> passings;
  if (errors::Error err = Decode(j.DataBytes, passings)) return j.RespondError(err);
  command::TimesAddResult r =
      command::Times(*cmd.engine, cmd.hub->Sync())
          .Add(returnFields, Int(p, "contestFilter"), Bool(p, "IgnoreBibToBibAssign"), passings, j);
  if (r.err) return j.RespondError(r.err);
  if (!r.items) return j.RespondJSON("null");
  return JSON(j, *r.items);
}

std::unique_ptr<job::JobResult> TimesAddNew(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<std::string> returnFields = FieldList(p, "returnfields");
  const bool tpm = Str(p, "tpm") == "1";
  std::vector<model::PassingToProcess> passings;
  for (std::string_view line : split(j.DataBytes, "\r\n")) {
    if (line.empty()) continue;
    std::vector<std::string_view> cols = split(line, "\t");
    if (cols.size() < kMinPassingColumns) return j.RespondError(BadRequest("line too short"));
    passings.push_back(passingOfLine(cols));
  }
  command::TimesAddResult r =
      command::Times(*cmd.engine, cmd.hub->Sync())
          .Add(returnFields, Int(p, "contestFilter"), Bool(p, "IgnoreBibToBibAssign"), passings, j);
  if (r.err) return j.RespondError(r.err);
  std::string out;
  if (r.items) {
    for (size_t i = 0; i < r.items->size(); ++i) {
      const model::TimesAddResponseItem& it = (*r.items)[i];
      if (i > 0) out += "\r\n";
      out += std::to_string(it.Status) + "\t" + it.Time.ToString() + "\t" +
             std::to_string(it.ResultID) + "\t" + it.ResultName + "\t" +
             (tpm ? it.TimingPoint : std::to_string(it.RawDataID));
      for (const std::string& name : returnFields) {
        out += '\t';
        auto found = it.Fields.find(name);
        if (found != it.Fields.end()) out += variant::ToString(found->second);
      }
    }
  }
  return j.RespondText(std::move(out));
}

std::unique_ptr<job::JobResult> TimesDelete(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [pid, err] = PIDFromBibOrID(cmd, p, "bib", "pid", false);
  if (err) return j.RespondError(err);
  return Done(j, command::Times(*cmd.engine, cmd.hub->Sync())
                     .Delete(pid, Int(p, "contest"), Int(p, "result"), Str(p, "filter"),
                             Str(p, "filterInfo"), j));
}

std::unique_ptr<job::JobResult> TimesSwap(Commands& cmd, const helpers::HTTPParams* p,
                                          const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [a, aerr] = PIDFromBibOrID(cmd, p, "bib1", "pid1", true);
  if (aerr) return j.RespondError(aerr);
  auto [b, berr] = PIDFromBibOrID(cmd, p, "bib2", "pid2", true);
  if (berr) return j.RespondError(berr);
  return Done(j, command::Times(*cmd.engine, cmd.hub->Sync()).Swap2(a, b, j));
}

std::unique_ptr<job::JobResult> TimesCopy(Commands& cmd, const helpers::HTTPParams* p,
                                          const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [from, ferr] = PIDFromBibOrID(cmd, p, "bibfrom", "pidfrom", true);
  if (ferr) return j.RespondError(ferr);
  auto [to, terr] = PIDFromBibOrID(cmd, p, "bibto", "pidto", true);
  if (terr) return j.RespondError(terr);
  return Done(
      j,
      command::Times(*cmd.engine, cmd.hub->Sync()).Copy(from, to, Bool(p, "overwriteexisting"), j));
}

std::unique_ptr<job::JobResult> TimesCount(Commands& cmd, const helpers::HTTPParams* p,
                                           const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [pid, err] = PIDFromBibOrID(cmd, p, "bib", "pid", false);
  if (err) return j.RespondError(err);
  auto [n, cerr] = command::Times(*cmd.engine, cmd.hub->Sync())
                       .Count(pid, Int(p, "contest"), Int(p, "result"), Str(p, "filter"));
  if (cerr) return j.RespondError(cerr);
  return j.RespondJSON(std::to_string(n));
}

std::unique_ptr<job::JobResult> TimesGet(Commands& cmd, const helpers::HTTPParams* p,
                                         const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [pid, err] = PIDFromBibOrID(cmd, p, "bib", "pid", false);
  if (err) return j.RespondError(err);
  std::string format = Str(p, "format");
  for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool csv = format == "csv";
  auto [bytes, gerr] = command::Times(*cmd.engine, cmd.hub->Sync()).Get(pid, Int(p, "result"), csv);
  if (gerr) return j.RespondError(gerr);
  return csv ? j.RespondText(std::move(bytes)) : j.RespondJSON(std::move(bytes));
}

std::unique_ptr<job::JobResult> TimesSingleStart(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  return Done(j, command::Times(*cmd.engine, cmd.hub->Sync())
                     .SingleStart(Int(p, "result"), Int(p, "contest"), Dec(p, "firsttime"),
                                  Dec(p, "interval"), Str(p, "sort"), Str(p, "filter"),
                                  Bool(p, "nohistory"), j));
}

std::unique_ptr<job::JobResult> TimesRandomTimes(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  return Done(
      j, command::Times(*cmd.engine, cmd.hub->Sync())
             .RandomTimes(Int(p, "result"), Int(p, "contest"), Dec(p, "mintime"), Dec(p, "maxtime"),
                          Int(p, "offsetresult"), Str(p, "filter"), Bool(p, "nohistory"), j));
}

std::unique_ptr<job::JobResult> TimesInterpolate(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  return Done(j, command::Times(*cmd.engine, cmd.hub->Sync())
                     .Interpolate(Int(p, "destid"), Int(p, "helperid"), Int(p, "contest"),
                                  Int(p, "helpers"), j));
}

}  // namespace omnix::api
