// The time-format language: how a time (decimal seconds) is printed.
//
// Users type these formats into time format settings of results and splits
// and into formula functions; they are stored in event files, so the language
// is fixed. It is not strftime. A format is walked character by character:
//
//   D H G M S   days, hours, hours on a 12-hour dial, minutes, seconds; a run
//               of the same letter ("hh", "hH") is one part, its length the
//               minimum number of digits. Upper-case letters make a leading
//               unit optional: "HH:MM:ss,kk" prints 5:07,25 for 5 min 7.25 s
//               and 1:05:07,25 for 1 h 5 min 7.25 s.
//   K           the fraction of the second, one digit per letter (cut, never
//               rounded); each upper-case K at the end of the run drops one
//               trailing zero, and an empty fraction takes its separator with it.
//   a A         "am"/"pm", "AM"/"PM".
//   \x          x as text (so "\s" prints an s).
//   - + %       at the very start only: print negative times with "-" (they
//               print as empty text otherwise), print "+" before every
//               non-negative time as well, and reduce the time modulo the
//               largest unit shown.
//   UTC, UTC2   (the whole format, any case) the contest's UTC start plus the
//               time as an ISO instant, or in compact form.
//   anything else is text. The empty format is "h:mm:ss,kk".
// The largest unit shown takes the overflow: without days, hours go past 23.
//
// Parsed formats are immutable and shared by every thread and event through
// one process-wide cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"

namespace omnix::times {

// Sign mode of a format.
enum tfPlusMinus : uint8_t {
  tfPlusMinusNone = 0,  // negative times print as empty text
  tfPlusMinusPlus = 1,  // "+" before non-negative, "-" before negative times
  tfPlusMinusMinus = 2  // "-" before negative times
};

// Kind of a format part.
enum tfType : uint8_t {
  tfText = 0,        // literal text
  tfDays = 1,        // D
  tfHours = 2,       // H
  tfHours12 = 3,     // G
  tfMinutes = 4,     // M
  tfSeconds = 5,     // S
  tfFraction = 6,    // K
  tfAmPmLower = 7,   // a
  tfAmPmUpper = 8,   // A
  tfUTC = 9,         // the whole format "UTC"
  tfUTCCompact = 10  // the whole format "UTC2"
};

struct timeFormatPart {
  tfType partType = tfText;  // what the part prints
  int digits = 0;            // length of the letter run in bytes, at most 4
  // Upper-case letters in the run (for K: upper-case K at the end of the run).
  int flex = 0;
  std::string text;  // the text of a literal part
};

class TimeFormat {
 public:
  // Parses the format text; every text parses into some format.
  explicit TimeFormat(std::string format);

  // The time printed in this format. utcDate, the contest's UTC start, is
  // used only by the UTC formats, which print empty text without it.
  std::string FormatTime(decimal::Decimal t, const datetime::DateTime* utcDate = nullptr) const;

  // Whether the format prints an instant from the contest's UTC start, so
  // that callers fetch those dates only when needed.
  bool HasUTC() const;

  const std::string& Format() const { return format_; }  // the text as passed in
  tfPlusMinus PlusMinus() const { return plusMinus_; }
  bool Modulo() const { return modulo_; }
  const std::vector<timeFormatPart>& Parts() const { return parts_; }

 private:
  void parseFormat();

  std::string format_;                       // the format text exactly as passed in
  tfPlusMinus plusMinus_ = tfPlusMinusNone;  // sign mode
  bool modulo_ = false;                      // reduce modulo the largest unit shown
  bool usesDays_ = false;                    // which units the parts use
  bool usesHours_ = false;
  bool usesMinutes_ = false;
  bool usesSeconds_ = false;
  std::vector<timeFormatPart> parts_;  // in order
};

// The parsed format for the text, from the process-wide cache or freshly
// parsed. Lookups are by exact text.
std::shared_ptr<const TimeFormat> GetTimeFormat(std::string_view format);

// GetTimeFormat(format)->FormatTime(t, utcDate).
std::string FormatTime(decimal::Decimal t, std::string_view format,
                       const datetime::DateTime* utcDate = nullptr);

namespace testhook {
// The number of formats in the cache.
size_t FormatCacheSize();
// Empties the cache (and forgets the last used format).
void ResetFormatCache();
}  // namespace testhook

}  // namespace omnix::times
