// Date and time functions.
//
//   date()                  the current date-time in the event's time zone
//   date(format)            the current date-time written with the format
//   date(format; value)     the value as a date-time written with the format
//   now()                   the current date-time in the event's time zone
//   ageondate(y; m; d)      the participant's age on that day (-1 without a
//                           date of birth)
//   timeFromString(text)    a typed time ("1:02:03.5") as decimal seconds
//   elapsedtime(t; format)  "[<time>|<format>]", a time with its display
//                           format for the list renderers
//
// The date format is a little language of its own (FormatDate): the format
// is lower-cased, then read from left to right taking the longest token at
// each position, so "dd.mm.yyyy hh:nn:ss" writes 05.03.2024 07:08:09, "m" is
// the month and "n" the minute. Day and month names are English, or German
// when the event's country ("EventCountry") is Austria, Germany or
// Switzerland (40, 276, 756). The name lists are fixed texts of the
// system ("Sept" in both languages, German "Mär"), which no locale library
// gives, so they are written out here.
#pragma once

#include <string>
#include <string_view>

#include "model/datetime/datetime.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// The language of day and month names.
enum class DateLanguage { kEnglish, kGerman };

// The value written with a date format: the empty text for a zero
// date-time; "utc", "unix" and "isoweek" (any case) as whole formats give
// RFC 3339, Unix seconds and "<ISO year>-<ISO week>".
std::string FormatDate(const datetime::DateTime& t, std::string_view format, DateLanguage lang);

// The language of the event's country (EventCountry read as an integer).
DateLanguage EventLanguage(fields::Settings* settings);

// The current wall clock in the event's time zone, as a date-time without
// zone.
datetime::DateTime EventNow(fields::Settings* settings);

// date and now; both depend on the settings table.
class FuncDate final : public NamedFunction {
 public:
  FuncDate(fields::Settings* settings, bool now)
      : NamedFunction(now ? "now" : "date"), settings_(settings), now_(now) {}
  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  fields::Settings* settings_;  // the event's settings; may be null
  bool now_;                    // true: "now"
};

// Reads "DateOfBirth" through the field registry.
class FuncAgeOnDate final : public NamedFunction {
 public:
  explicit FuncAgeOnDate(fields::Fields* registry)
      : NamedFunction("ageondate"), registry_(registry) {}
  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  fields::Fields* registry_;  // the event's field registry; may be null
};

class FuncTimeFromString final : public NamedFunction {
 public:
  FuncTimeFromString() : NamedFunction("timeFromString") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

class FuncElapsedTime final : public NamedFunction {
 public:
  FuncElapsedTime() : NamedFunction("elapsedtime") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

FunctionPtr NewFuncDate(const Services& services);
FunctionPtr NewFuncNow(const Services& services);
FunctionPtr NewFuncAgeOnDate(const Services& services);
FunctionPtr NewFuncTimeFromString(const Services& services);
FunctionPtr NewFuncElapsedTime(const Services& services);

}  // namespace omnix::functions
