// Age-grading tables: for each sex a list of race distances, the open-class
// standard of each distance and a factor per distance and age (0 to 100).
//
// Three editions exist (2015, 2020, 2025). Each reads two files from the
// event server's working directory on first use, "AgeGraded<year>M.csv" for
// men and "AgeGraded<year>F.csv" for women:
//
//   ;5000;10000          line 1: distances in metres (first cell ignored)
//   ;780;1620            line 2: open-class standards in whole seconds
//   35;0.97;0.96         line 3 on: age, then the factor of each column
//
// Cells are split at ";" without quoting or trimming; CRs are dropped. A
// cell that is no number reads as 0; a data line with another number of
// cells than line 1, or with an age outside 0 to 100, is skipped. A missing
// file leaves that sex's table empty and is logged once at info level.
//
// The tables are outside data: none is shipped with the server.
//
// The tables are loaded at most once per object (the editions below: once
// per process); callers arriving during the load wait for it, and after it
// the tables are only read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/decimal/decimal.h"

namespace omnix::agegraded {

inline constexpr int kMaxAge = 100;  // the last age a table lists

// How an edition reads and chooses its tables.
struct Edition {
  std::string_view filePrefix;  // "AgeGraded2015": the files are prefix + "M.csv" / "F.csv"
  int64_t limit;                // distances this far or farther from every column give 0
  bool strictSex;               // true: only "M" and "F" have a table; false: all but "F" are men
  std::string_view failMsg;     // logged before the file name when a file cannot be read
};

// The editions as the formula functions use them.
extern const Edition kEdition2015;
extern const Edition kEdition2020;
extern const Edition kEdition2025;

// One column of a table.
struct Entry {
  int64_t Distance = 0;                       // metres
  int64_t OC = 0;                             // open-class standard, whole seconds
  std::array<double, kMaxAge + 1> Factors{};  // index = age in years
};

class Tables {
 public:
  // dir gives the folder of the files when the tables are first needed.
  Tables(const Edition& edition, std::function<std::string()> dir);
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  // The factor of the nearest distance for the sex and age; 0 when none.
  double Factor(int64_t distance, std::string_view sex, int64_t age);
  // The open-class standard of the nearest distance, in seconds; 0 when none.
  int64_t OC(int64_t distance, std::string_view sex);
  // OC / (time in seconds) / factor; 0 for a time of 0 or less or no factor.
  double Level(decimal::Decimal time, int64_t distance, std::string_view sex, int64_t age);

 private:
  void load();
  // The sex's table, or null when the edition has none for it.
  const std::vector<Entry>* table(std::string_view sex);
  // The index of the nearest entry (first of equals), or -1.
  int nearest(const std::vector<Entry>& t, int64_t distance) const;

  const Edition& edition_;                    // file names and rules
  std::function<std::string()> dir_;          // where the files lie
  std::once_flag loadOnce_;                   // one load, never repeated
  std::array<std::vector<Entry>, 2> values_;  // 0 men, 1 women
};

// The process-wide tables of each edition, over the server's working
// directory.
Tables& Tables2015();
Tables& Tables2020();
Tables& Tables2025();

// Parses a table file's text (for tests and the loader).
std::vector<Entry> ParseTable(std::string_view text);

}  // namespace omnix::agegraded
