#include "omnixserver/pkg/events/engine/fields/derivedfields/derived_fields.h"

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <unordered_map>

#include "lib/helpers/general/general.h"
#include "lib/helpers/unicode.h"
#include "lib/information/information.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::derivedfields {
namespace {

struct Name {
  std::string_view accepted;  // upper case
  subFieldDerivedField kind;
  int bit;  // the flag kinds' bit
  std::string_view canonical;
};

constexpr Name kNames[] = {
    {"AGE", sdAge, 0, "Age"},
    {"AGEONDEC31", sdAgeOnDec31, 0, "AgeOnDec31"},
    {"YEAR", sdYear, 0, "Year"},
    {"YEAR2", sdYear2, 0, "Year2"},
    {"NOW", sdNow, 0, "Now"},
    {"DATE", sdDate, 0, "Date"},
    {"CR", sdCR, 0, "CR"},
    {"LF", sdLF, 0, "LF"},
    {"CRLF", sdCRLF, 0, "CRLF"},
    {"LFNAME", sdLFName, 0, "LFName"},
    {"FLNAME", sdFLName, 0, "FLName"},
    {"RANDOM", sdRandom, 0, "Random"},
    {"COMPUTERTIME", sdComputerTime, 0, "ComputerTime"},
    {"MULTISTARTER", sdBit, 23, "MultiStarter"},
    {"CERTIFICATE", sdBit, 24, "Certificate"},
    {"ENTRYFEEPAID", sdBit, 26, "EntryFeePaid"},
    {"FALSEBANKACCOUNT", sdBit, 27, "FalseBankAccount"},
    {"ONLINE", sdBit, 28, "Online"},
    {"CERTIFICATEPRINTED", sdBit, 29, "CertificatePrinted"},
    {"FLAG_NAMEOK", sdBit, 30, "FLAG_NAMEOK"},
    {"IBANX", sdIBANX, 0, "IBANX"},
    {"ACCOUNTNOX", sdAccountNoX, 0, "AccountNoX"},
    {"STATUSTEXT", sdStatusText, 0, "StatusText"},
    {"STATUS.TEXT", sdStatusText, 0, "StatusText"},
    {"TRANSPONDERINCHIPFILE", sdTransponderInChipFile, 0, "TransponderInChipFile"},
    {"STATE", sdState, 0, "State"},
    {"SPEED", sdSpeed, 0, "Speed"},
    {"PACE", sdPace, 0, "Pace"},
    {"ELIGIBLE", sdEligible, 0, "Eligible"},
};

// A birth date that counts for ages.
bool validBirth(date::Date d) { return !d.IsZero() && d.After(date::ZeroDate); }

std::string_view statusText(int64_t s) {
  switch (s) {
    case 1:
      return "OOC";
    case 2:
      return "DSQ";
    case 3:
      return "DNF";
    case 4:
      return "DNS";
    case 5:
      return "n/a";
    default:
      return "";
  }
}

// The process-wide generator of Random.
double nextRandom() {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  static std::uniform_real_distribution<double> dist(0.0, 1.0);
  std::lock_guard lock(mu);
  return dist(gen);
}

template <class T>
variant::RList same(size_t n, const T& v) {
  variant::ListOf<T> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = v;
  return out;
}

enum class Unit { kMetres, kKm, kMiles };

Unit unitOf(std::string_view unit) {
  const std::string u = helpers::ToLower(unit);
  if (u == "km") return Unit::kKm;
  if (u == "miles") return Unit::kMiles;
  return Unit::kMetres;
}

using decimal::Decimal;

Decimal div(int64_t a, int64_t b) { return Decimal(a).DivDecimal(Decimal(b)); }

}  // namespace

std::string SpeedText(Decimal time, Decimal length, std::string_view unit, bool imperial) {
  const int64_t T = time.raw, L = length.raw;
  Decimal r;
  if (T != 0) {
    switch (unitOf(unit)) {
      case Unit::kKm:
        r = imperial ? div(L * 360000000 / 160934, T) : div(L * 3600, T);
        break;
      case Unit::kMiles:
        r = imperial ? div(L * 3600, T) : div(L * 579362400 / 100000, T);
        break;
      case Unit::kMetres:
        r = imperial ? div(L * 360000 / 160934, T) : Decimal(div(L * 36, T).raw / 10);
        break;
    }
  }
  return times::FormatTime(r, "s.k");
}

std::string PaceText(Decimal time, Decimal length, std::string_view unit, bool imperial) {
  const int64_t T = time.raw, L = length.raw;
  Decimal r;
  if (L != 0) {
    switch (unitOf(unit)) {
      case Unit::kKm:
        r = imperial ? Decimal(div(T * 160934, L).raw / 100000) : div(T, L);
        break;
      case Unit::kMiles:
        r = imperial ? div(T, L) : Decimal(div(T, L).raw * 100000 / 160934);
        break;
      case Unit::kMetres:
        r = imperial ? Decimal(div(T * 160934, L).raw / 100) : div(T * 1000, L);
        break;
    }
  }
  return times::FormatTime(r, "m:ss");
}

// ---- Field ----

void Field::AddDependency(dependency::Dependency& d) const {
  const DerivedFields& h = *derivedFields_;
  auto settingsEntity = [&] {
    if (h.settings()) d.AddEntity(h.settings()->EntityID());
  };
  switch (SubField) {
    case sdAge:
    case sdAgeOnDec31:
      h.addInput("Contest.Date", d);
      h.addInput("DateOfBirth", d);
      settingsEntity();
      break;
    case sdYear:
    case sdYear2:
      h.addInput("DateOfBirth", d);
      break;
    case sdLFName:
    case sdFLName:
      h.addInput("FirstName", d);
      h.addInput("LastName", d);
      break;
    case sdBit:
      h.addInput("Booleans", d);
      break;
    case sdIBANX:
      h.addInput("IBAN", d);
      break;
    case sdAccountNoX:
      h.addInput("AccountNo", d);
      break;
    case sdStatusText:
      h.addInput("Status", d);
      break;
    case sdTransponderInChipFile:
      h.addInput("Transponder1", d);
      h.addInput("Transponder2", d);
      h.addInput("Bib", d);
      if (h.chipfile()) d.AddEntity(h.chipfile()->EntityID());
      break;
    case sdState:
      h.addInput("Zip", d);
      h.addInput("Country.ISONUMBER", d);
      break;
    case sdSpeed:
    case sdPace:
      h.addInput("DecimalTime", d);
      h.addInput("Contest.Length.Meters", d);
      settingsEntity();
      break;
    case sdEligible:
      h.addInput("CONTEST", d);
      h.addInput("DATEOFBIRTH", d);
      h.addInput("SEX", d);
      if (h.contests()) d.AddEntity(h.contests()->EntityID());
      break;
    default:
      break;
  }
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const DerivedFields& h = *derivedFields_;
  const size_t n = pids.size();
  engine::Settings* settings = h.settings();
  auto setting = [&](std::string_view name) {
    return settings ? settings->GetValueNoError(name) : variant::Variant();
  };
  auto zone = [&] { return settings ? settings->TimeZone() : date::Location::Local(); };

  switch (SubField) {
    case sdAge:
    case sdAgeOnDec31: {
      const bool dec31 = SubField == sdAgeOnDec31;
      date::Date ev = variant::ToDate(setting("EventDate"));  // absent: 1899-12-30
      if (dec31) ev = date::New(ev.Year(), 12, 31);
      const variant::DateList cd = h.input("Contest.Date", pids, env).ToDate();
      const variant::DateList dob = h.input("DateOfBirth", pids, env).ToDate();
      variant::VariantList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (!validBirth(dob[i])) continue;
        date::Date ref = ev;
        if (!cd[i].IsZero()) ref = dec31 ? date::New(cd[i].Year(), 12, 31) : cd[i];
        out[i] = variant::RInt(helpers::CalcAge(ref, dob[i]));
      }
      return out;
    }
    case sdYear:
    case sdYear2: {
      const variant::DateList dob = h.input("DateOfBirth", pids, env).ToDate();
      variant::VariantList out(n);
      for (size_t i = 0; i < n; ++i) {
        const date::Date d = dob[i];
        if (d.IsZero() || !d.After(date::ZeroDateVB)) continue;
        if (SubField == sdYear) {
          out[i] = variant::RInt(d.Year());
        } else {
          const std::string y = std::to_string(d.Year());
          if (y.size() == 4) out[i] = variant::RString(y.substr(2));
        }
      }
      return out;
    }
    case sdNow:
    case sdDate: {
      const date::Time t = date::Now().In(zone());
      datetime::DateTime v =
          SubField == sdNow
              ? datetime::New(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second())
                    .Add(std::chrono::nanoseconds(t.Nanosecond()))
              : datetime::New(t.Year(), t.Month(), t.Day(), 0, 0, 0);
      return same(n, v);
    }
    case sdCR:
      return same(n, std::string("\r"));
    case sdLF:
      return same(n, std::string("\n"));
    case sdCRLF:
      return same(n, std::string("\r\n"));
    case sdLFName:
    case sdFLName: {
      const variant::StringList first = h.input("FirstName", pids, env).ToString();
      const variant::StringList last = h.input("LastName", pids, env).ToString();
      variant::StringList out(n);
      for (size_t i = 0; i < n; ++i) {
        const bool both = !first[i].empty() && !last[i].empty();
        std::string s = SubField == sdFLName ? first[i] + (both ? " " : "") + last[i]
                                             : last[i] + (both ? ", " : "") + first[i];
        out[i] = std::string(helpers::TrimSpace(s));
      }
      return out;
    }
    case sdRandom: {
      variant::Float64List out(n);
      for (auto& v : out) v = nextRandom();
      return out;
    }
    case sdComputerTime: {
      const date::Time t = date::Now().In(zone());
      const int64_t raw = (int64_t(t.Hour()) * 3600 + t.Minute() * 60 + t.Second()) * 10000 +
                          t.Nanosecond() / 100000;
      return same(n, decimal::Decimal(raw));
    }
    case sdBit: {
      const variant::IntList b = h.input("Booleans", pids, env).ToInt();
      variant::BoolList out(n);
      for (size_t i = 0; i < n; ++i) {
        out[i] =
            BitIndex >= 0 && BitIndex < 64 && ((static_cast<uint64_t>(b[i]) >> BitIndex) & 1u) != 0;
      }
      return out;
    }
    case sdIBANX:
    case sdAccountNoX: {
      const variant::StringList s =
          h.input(SubField == sdIBANX ? "IBAN" : "AccountNo", pids, env).ToString();
      variant::StringList out(n);
      for (size_t i = 0; i < n; ++i) out[i] = kindframe::MaskAccount(s[i]);
      return out;
    }
    case sdStatusText: {
      const variant::IntList s = h.input("Status", pids, env).ToInt();
      variant::StringList out(n);
      for (size_t i = 0; i < n; ++i) out[i] = std::string(statusText(s[i]));
      return out;
    }
    case sdTransponderInChipFile: {
      variant::StringList out(n);
      engine::ChipFile* cf = h.chipfile();
      if (!cf || n == 0) return out;
      errors::Error firstErr;
      auto look = [&](const std::string& id) -> std::string {
        if (id.empty()) return {};
        chipfile::Lookup l = cf->GetTransponder(id);
        if (l.err && !firstErr) firstErr = l.err;
        return l.found ? l.value : std::string();
      };
      if (cf->SearchTransponder()) {
        const variant::StringList t1 = h.input("Transponder1", pids, env).ToString();
        const variant::StringList t2 = h.input("Transponder2", pids, env).ToString();
        for (size_t i = 0; i < n; ++i) {
          const std::string a = look(t1[i]), b = look(t2[i]);
          out[i] = a + (!a.empty() && !b.empty() ? ";" : "") + b;
        }
      } else {
        const variant::StringList bib = h.input("Bib", pids, env).ToString();
        for (size_t i = 0; i < n; ++i) out[i] = look(bib[i]);
      }
      kindframe::WarnTableError(firstErr, "error getting transponder from chip file");
      return out;
    }
    case sdState: {
      const variant::StringList zip = h.input("Zip", pids, env).ToString();
      const variant::IntList ctry = h.input("Country.ISONUMBER", pids, env).ToInt();
      std::unordered_map<std::string, std::string> seen;
      variant::StringList out(n);
      for (size_t i = 0; i < n; ++i) {
        std::string key = zip[i] + "_" + std::to_string(ctry[i]);
        auto it = seen.find(key);
        if (it == seen.end()) {
          auto r = information::GetStateByZIP(zip[i], ctry[i]);
          it = seen.emplace(std::move(key), r.err || !r.found ? std::string() : r.name).first;
        }
        out[i] = it->second;
      }
      return out;
    }
    case sdSpeed:
    case sdPace: {
      const bool imperial = variant::ToInt(setting("UnitsOfMeasurement")) != 0;
      const variant::RList time = h.input("DecimalTime", pids, env);
      const variant::DecimalList len = h.input("Contest.Length", pids, env).ToDecimal();
      const variant::StringList unit = h.input("Contest.Length.Unit", pids, env).ToString();
      const variant::VariantList tv = time.ToVariant();
      variant::VariantList out(n);
      for (size_t i = 0; i < n && i < tv.size(); ++i) {
        if (tv[i].IsEmpty()) continue;
        const Decimal t = variant::ToDecimal(tv[i]);
        out[i] = variant::RString(SubField == sdSpeed ? SpeedText(t, len[i], unit[i], imperial)
                                                      : PaceText(t, len[i], unit[i], imperial));
      }
      return out;
    }
    case sdEligible: {
      const variant::IntList contest = h.input("CONTEST", pids, env).ToInt();
      const variant::DateList dob = h.input("DATEOFBIRTH", pids, env).ToDate();
      const variant::StringList sex = h.input("SEX", pids, env).ToString();
      variant::IntList out(n);
      if (!h.contests() || n == 0) return out;
      auto [cs, err] = h.contests()->GetByIDs(std::vector<int64_t>(contest.begin(), contest.end()));
      kindframe::WarnTableError(err, "error getting contests in Eligible");
      for (size_t i = 0; i < n && i < cs.size(); ++i) {
        if (cs[i]) out[i] = cs[i]->Eligible(dob[i], sex[i]);
      }
      return out;
    }
  }
  return variant::NewVariantList(n);
}

// ---- DerivedFields ----

fields::HandlerResult DerivedFields::GetField(std::string_view name, fields::IsFieldMode,
                                              fields::GetFieldEnv*) {
  if (name.size() > kMaxNameLen) return {};
  const std::string u = helpers::ToUpper(name);
  for (const Name& nm : kNames) {
    if (u == nm.accepted) return {newField(nm.kind, nm.bit), true};
  }
  return {};
}

fields::FieldPtr DerivedFields::newField(subFieldDerivedField kind, int bitIndex) const {
  std::string canonical;
  for (const Name& nm : kNames) {
    if (nm.kind == kind && (kind != sdBit || nm.bit == bitIndex)) {
      canonical = nm.canonical;
      break;
    }
  }
  return std::make_shared<Field>(kind, kind == sdBit ? bitIndex : 0, this, std::move(canonical));
}

variant::RList DerivedFields::input(std::string_view name, const gen::PartIDList& pids,
                                    gen::GetValueEnv* env) const {
  fields::FieldPtr f = fields_ ? fields_->GetField(name, nullptr) : nullptr;
  if (!f) return variant::NewVariantList(pids.size());
  variant::RList l = f->GetValueMulti(pids, env);
  if (l.Len() != static_cast<int64_t>(pids.size())) return variant::NewVariantList(pids.size());
  return l;
}

void DerivedFields::addInput(std::string_view name, dependency::Dependency& d) const {
  fields::FieldPtr f = fields_ ? fields_->GetField(name, nullptr) : nullptr;
  if (f) f->AddDependency(d);
}

}  // namespace omnix::derivedfields
