// Numbers as display texts: times in a time format, as on result lists, and
// amounts in words, as on invoices and certificates:
//
//   format(3725.5; "HH:MM:ss,k")              "1:02:05,5"
//   format(3725.5)                            the format "-D:HH:MM:Ss,kk"
//
//   numberToWords(12.34; "dollars"; "cents")  "twelve dollars and thirty-four cents"
//   zahlinwort(12.34; "Euro"; "Cent")         "zwölf Euro und vierunddreißig Cent"
//
// The amount is cut into its whole part and its hundredths (both cut toward
// zero), and the text is: the words of the whole part, a blank, the currency
// word, " and " (" und "), the words of the hundredths, a blank and the word
// of the hundredths, trimmed of blanks at both ends. The hundredths are
// always spoken ("zero", "null"), and a missing currency word leaves two
// blanks before the joining word.
//
// English words reach up to the billions, German words up to the millions;
// higher digits are not spoken. German words are written together, and the
// German words of negative numbers are empty (there is no sign word).
//
// No library writes these texts (the word forms are part of what invoices
// print), so they are built here digit group by digit group.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::fields {
class Fields;
}  // namespace omnix::fields

namespace omnix::functions {

// The time format of format() without one (or with an empty one).
inline constexpr std::string_view kDefaultTimeFormat = "-D:HH:MM:Ss,kk";
// The field of the participant's contest date as a UTC date-time, which the
// UTC forms of the time-format language print from.
inline constexpr std::string_view kContestDateUTCField = "Contest.DateX.UTC";

// format(seconds; time format): the number of seconds, as a decimal time, in
// the time-format language. A participant whose seconds are the empty value
// gets the empty text. Contest dates are read once per call and only when a
// format of the call prints a UTC instant.
class FuncFormat final : public NamedFunction {
 public:
  explicit FuncFormat(fields::Fields* registry) : NamedFunction("format"), registry_(registry) {}
  // The contest date's inputs: a UTC format reads it.
  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  fields::Fields* registry_;  // the event's field registry; may be null
};

// numberToWords and zahlinwort: one frame, two languages.
class FuncNumberToWords final : public NamedFunction {
 public:
  explicit FuncNumberToWords(bool german = false)
      : NamedFunction(german ? "zahlinwort" : "numberToWords"), german_(german) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  bool german_;  // true: "zahlinwort"
};

// The English words of an integer ("minus twelve", "one hundred one").
std::string EnglishWords(int64_t n);
// The German words of an integer ("einhunderteins"); empty below 0.
std::string GermanWords(int64_t n);

FunctionPtr NewFuncFormat(const Services& services);
FunctionPtr NewFuncNumberToWords(const Services& services);
FunctionPtr NewFuncZahlInWort(const Services& services);

}  // namespace omnix::functions
