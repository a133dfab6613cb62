// UpdateParticipant and the reading of typed dates of birth.
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/general/general.h"
#include "lib/information/information.h"
#include "lib/log/log.h"
#include "model/date/time.h"
#include "omnixserver/pkg/events/command/participantscmd/internal.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"
#include "omnixserver/pkg/events/engine/fields/derivedfields/derived_fields.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/engine/fields/resultfields/result_fields.h"

namespace omnix::participantscmd {

namespace {

namespace pf = participant;

// The bit of Booleans that says the entry fee was paid.
constexpr int kBitEntryFeePaid = 26;
// The country whose dates are written month/day/year (the United States).
constexpr int64_t kCountryMonthFirst = 840;

// A whole decimal number filling the whole text.
std::optional<int64_t> wholeNumber(std::string_view s) {
  int64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Two-digit years: the nearest year that is not in the future by more than
// the current century's remainder (69 -> 1969 in 2026, 26 -> 2026).
int64_t completeYear(int64_t year, int currentYear) {
  if (year >= 100) return year;
  return currentYear < year + 2000 ? year + 1900 : year + 2000;
}

// The special date format: yyyy, yy, mm and dd stand for digits, anything
// else must match literally. The day must exist in its month.
std::optional<date::Date> parseSpecial(std::string_view text, std::string_view format) {
  int64_t year = -1, month = -1, day = -1;
  size_t t = 0;
  auto digits = [&](size_t n, int64_t& out) {
    if (t + n > text.size()) return false;
    int64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      char c = text[t + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    t += n;
    return true;
  };
  for (size_t f = 0; f < format.size();) {
    std::string_view rest = format.substr(f);
    if (rest.starts_with("yyyy")) {
      if (!digits(4, year)) return std::nullopt;
      f += 4;
    } else if (rest.starts_with("yy")) {
      int64_t y = 0;
      if (!digits(2, y)) return std::nullopt;
      year = y < 69 ? 2000 + y : 1900 + y;
      f += 2;
    } else if (rest.starts_with("mm")) {
      if (!digits(2, month)) return std::nullopt;
      f += 2;
    } else if (rest.starts_with("dd")) {
      if (!digits(2, day)) return std::nullopt;
      f += 2;
    } else {
      if (t >= text.size() || text[t] != format[f]) return std::nullopt;
      ++t;
      ++f;
    }
  }
  if (t != text.size() || year < 0 || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > date::DaysIn(static_cast<int>(year), static_cast<int>(month))) return std::nullopt;
  return date::New(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

std::vector<std::string_view> splitAt(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    if (at == std::string_view::npos) {
      out.push_back(s);
      return out;
    }
    out.push_back(s.substr(0, at));
    s.remove_prefix(at + 1);
  }
}

// A value that reads as a set date (a date, a date-time or a date text).
bool isDate(const variant::Variant& v) { return !v.IsEmpty() && !v.toDate().IsZero(); }

// The date of a year typed alone: 1 January, or no date for year 0.
date::Date dateOfYear(int64_t year) {
  if (year == 0) return date::Date();
  return date::New(static_cast<int>(year), 1, 1);
}

// What the first pass leaves for the later steps.
struct pending {
  pf::SubField agSetColumn;  // 47 to 49
  variant::Variant value;    // the age group's name
};

// The value of a participant column as UpdateParticipant takes it: a date of
// birth typed as text is read in the event's forms, and one with empty text
// never overrides a date set by an earlier entry of the same values.
void putColumn(engine::Engine& e, participants::FieldChanges& cols, pf::SubField column,
               const variant::Variant& value) {
  if (column != pf::FldDateOfBirth) {
    cols[column] = value;
    return;
  }
  if (cols.contains(pf::FldDateOfBirth) && value.toString().empty()) return;
  date::Date dob = value.getType() == variant::TypeRString
                       ? ParseAnyDate(e, value.AsText())
                       : (value.IsEmpty() ? date::ZeroDateVB : value.toDate());
  cols[pf::FldDateOfBirth] = variant::RDate(dob);
}

}  // namespace

std::optional<participants::FieldChanges> internal::PlainColumnChanges(engine::Engine& e,
                                                                       const FieldValues& values) {
  participants::FieldChanges cols;
  for (const auto& [field, value] : values) {
    if (!field) continue;
    fields::FieldPtr self = field->Self(nullptr);
    if (!self) continue;
    auto* p = dynamic_cast<const participantfields::Field*>(self.get());
    if (!p) return std::nullopt;
    putColumn(e, cols, p->SubField, value);
  }
  return cols;
}

date::Date ParseDateText(std::string_view text, int64_t eventCountry,
                         std::string_view specialDateFormat, int currentYear) {
  if (text.empty()) return date::ZeroDateVB;
  if (text.size() == 10) {
    if (auto [d, err] = date::ParseISO(text); !err) return d;
  }
  if (!specialDateFormat.empty()) {
    if (std::optional<date::Date> d = parseSpecial(text, specialDateFormat)) return *d;
  }
  std::string_view y, m, d;
  if (std::vector<std::string_view> p = splitAt(text, '-'); p.size() == 3) {
    y = p[0], m = p[1], d = p[2];
  } else if (p = splitAt(text, '/'); p.size() == 3) {
    if (eventCountry == kCountryMonthFirst) {
      m = p[0], d = p[1], y = p[2];
    } else {
      d = p[0], m = p[1], y = p[2];
    }
  } else if (p = splitAt(text, '.'); p.size() == 3) {
    d = p[0], m = p[1], y = p[2];
  } else {
    return date::ZeroDateVB;
  }
  std::optional<int64_t> year = wholeNumber(y);
  if (!year) return date::ZeroDateVB;
  const int64_t month = wholeNumber(m).value_or(0);
  const int64_t day = wholeNumber(d).value_or(0);
  if (*year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return date::ZeroDateVB;
  const int64_t full = completeYear(*year, currentYear);
  if (full > 9999) return date::ZeroDateVB;
  return date::New(static_cast<int>(full), static_cast<int>(month), static_cast<int>(day));
}

date::Date ParseAnyDate(engine::Engine& e, std::string_view text) {
  auto [country, cerr] = e.Settings->GetValue("EventCountry");
  auto [format, ferr] = e.Settings->GetValue("SpecialDateFormat");
  const int year = date::TodayIn(date::Location::Local()).Ymd().year;
  return ParseDateText(text, cerr ? 0 : country.toInt(), ferr ? "" : format.toString(), year);
}

errors::Error UpdateParticipant(engine::Engine& e, gen::PartID pid, const FieldValues& values,
                                bool noHistory, const job::OmnixJob& job) {
  participants::FieldChanges cols;
  std::vector<pending> ageGroups;
  bool force = false;
  std::optional<bool> paidFlag;  // set (true) or cleared (false) by this update
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  const std::string user = job.UserNameForHistory;
  const std::string app = job.ConnectionName;

  // A date-of-birth entry with empty text never overrides one set by
  // another entry of the same map (a form sends DATEOFBIRTH "" with YEAR).
  auto skipEmptyDate = [&](const variant::Variant& v) {
    return cols.contains(pf::FldDateOfBirth) && v.toString().empty();
  };

  for (const auto& [field, value] : values) {
    if (!field) continue;
    fields::FieldPtr self = field->Self(nullptr);
    const fields::Field* f = self.get();
    if (!f) continue;

    if (auto* p = dynamic_cast<const participantfields::Field*>(f)) {
      putColumn(e, cols, p->SubField, value);
    } else if (auto* c = dynamic_cast<const countryfields::Field*>(f)) {
      const fields::FieldPtr& src = c->GetSource();
      fields::FieldPtr srcSelf = src ? src->Self(nullptr) : nullptr;
      auto* sp = dynamic_cast<const participantfields::Field*>(srcSelf.get());
      if (!sp || (sp->SubField != pf::FldNation && sp->SubField != pf::FldCountry)) continue;
      information::FindCountryResult found = information::FindCountry(value.toString());
      const int64_t iso = found.found && found.country ? found.country->IsoNo : 0;
      cols[sp->SubField] = variant::RInt(iso);
    } else if (auto* a = dynamic_cast<const agegroupfields::Field*>(f)) {
      ageGroups.push_back({a->GetSource(), value});
    } else if (auto* cf = dynamic_cast<const customfieldfields::Field*>(f)) {
      auto [changed, err] = e.CustomFields->SaveValue(pid, cf->FieldID(), value, noHistory, &job);
      if (err) {
        // The save must not report success for a value it did not store.
        return errors::Wrap(err, errors::Msg("error writing customfield value"));
      }
      if (changed) force = true;
    } else if (auto* r = dynamic_cast<const resultfields::Field*>(f)) {
      if (r->ResultID < 1) continue;
      errors::Error err;
      switch (r->SubField) {
        case resultfields::kText:
          err = e.Results
                    ->SetTimeFieldValue(pid, r->ResultID,
                                        helpers::GetDeciTimeFromString(value.toString()), noHistory,
                                        user, app)
                    .err;
          break;
        case resultfields::kDecimal:
        case resultfields::kRounded:
          err = e.Results
                    ->SetTimeFieldValue(pid, r->ResultID, value.toDecimal(), noHistory, user, app)
                    .err;
          break;
        case resultfields::kInfo:
          err =
              e.Results->SetTimeFieldInfo(pid, r->ResultID, value.toString(), noHistory, user, app)
                  .err;
          break;
        default:
          continue;
      }
      if (err) return errors::Wrap(err, errors::Msg("error writing time field"));
    } else if (auto* d = dynamic_cast<const derivedfields::Field*>(f)) {
      switch (d->SubField) {
        case derivedfields::sdYear:
          if (skipEmptyDate(value)) continue;
          cols[pf::FldDateOfBirth] = variant::RDate(dateOfYear(value.toInt()));
          break;
        case derivedfields::sdAge: {
          if (skipEmptyDate(value)) continue;
          date::Date ref = date::ZeroDateVB;
          fields::FieldPtr cd = e.Fields->GetField("Contest.Date", nullptr);
          variant::Variant v = cd ? cd->GetValue(pid, env.get()) : variant::Variant();
          if (isDate(v)) {
            ref = v.toDate();
          } else if (auto [ed, err] = e.Settings->GetValue("EventDate"); !err && isDate(ed)) {
            ref = ed.toDate();
          }
          const date::CivilDate ymd = ref.Ymd();
          const int64_t age = value.toString().empty() ? 0 : value.toInt();
          cols[pf::FldDateOfBirth] =
              variant::RDate(date::New(static_cast<int>(ymd.year - age), ymd.month, ymd.day));
          break;
        }
        case derivedfields::sdBit: {
          int64_t old = 0;
          if (auto it = cols.find(pf::FldBooleans); it != cols.end()) {
            old = it->second.toInt();
          } else {
            auto [rec, err] = e.Participants->Get(pid);
            if (err) return err;
            old = rec->Booleans;
          }
          const int64_t bit = int64_t{1} << d->BitIndex;
          const int64_t now = value.toBool() ? (old | bit) : (old & ~bit);
          if (now == old) continue;
          cols[pf::FldBooleans] = variant::RInt(now);
          if (d->BitIndex == kBitEntryFeePaid) paidFlag = (now & bit) != 0;
          break;
        }
        default:
          break;
      }
    }
  }

  if (!ageGroups.empty()) {
    int64_t contest = 0;
    if (auto it = cols.find(pf::FldContest); it != cols.end()) {
      contest = it->second.toInt();
    } else {
      auto [rec, err] = e.Participants->Get(pid);
      if (err) return err;
      contest = rec->Contest;
    }
    for (const pending& ag : ageGroups) {
      auto [group, err] = e.AgeGroups->FindByName(ag.value.toString(), contest);
      cols[ag.agSetColumn] = variant::RInt(!err && group ? group->ID : 0);
    }
  }

  const bool paidInMap = cols.contains(pf::FldPaidEntryFee);
  if (errors::Error err = e.Participants->UpdateParticipant(pid, cols, noHistory, force, job)) {
    return err;
  }
  if (paidFlag && !paidInMap) {
    variant::Variant fee = variant::RDecimal(decimal::Decimal());
    if (*paidFlag) {
      fields::FieldPtr ef = e.Fields->GetField("EntryFee", nullptr);
      fee = ef ? ef->GetValue(pid, env.get()) : variant::Variant();
      if (fee.IsEmpty()) fee = variant::RDecimal(decimal::Decimal());
    }
    participants::FieldChanges paid{{pf::FldPaidEntryFee, fee}};
    if (errors::Error err = e.Participants->UpdateParticipant(pid, paid, noHistory, false, job)) {
      return err;
    }
  }
  return nullptr;
}

}  // namespace omnix::participantscmd
