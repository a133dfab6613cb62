// A statistic definition: which participant field spans the columns, which
// the rows, who is counted, what each cell holds, and how the printed form
// looks. Stored as JSON in the event settings under "Statistic_" + name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/page/page.h"

namespace omnix::statistic {

// What a cell holds.
using Aggregation = int64_t;

inline constexpr Aggregation SACount = 1;
inline constexpr Aggregation SAMinimum = 2;
inline constexpr Aggregation SAMaximum = 3;
inline constexpr Aggregation SAMean = 4;
inline constexpr Aggregation SASum = 5;
inline constexpr Aggregation SAPresence = 6;  // 1 where row and column meet at least once

// The row formula that replaces the regional federation's old report: five
// age classes. Participants without an age (no birth date gives 0) are in no
// class.
inline constexpr std::string_view kLVNRow =
    "switch([Age]<=0;\"\";[Age]<=15;\"1: Schüler 15 J. u. jünger\";"
    "[Age]<=19;\"2: Jugendliche (16 bis 19 J.)\";[Age]<=29;\"3: Erwachsene (20 bis 29 J.)\";"
    "[Age]<=49;\"4: Senioren (30 bis 49 J.)\";true;\"5: Senioren (50 J. und älter)\")";

struct Statistics {
  std::string Name;                        // name (setting name without prefix)
  std::string Type;                        // type code, any case; empty = pivot
  std::string Row = "Year";                // row field, formula or field list
  std::string Col = "Contest";             // column field or formula
  std::string Filter;                      // filter of the participants counted
  bool OnlyFinishers = false;              // count finishers only
  std::string Field;                       // value field aggregated
  int64_t Aggregation = SACount;           // what a cell holds (an Aggregation)
  bool SortByValue = false;                // rows sorted by their totals
  bool SortDesc = false;                   // that sort descending
  std::string Headline1 = "[Event.Name]";  // first head line
  std::string Headline2;                   // second head line
  decimal::Decimal LineSpacing = decimal::Decimal::FromFloat(1.1);    // line spacing factor
  std::string FontName = "Arial";                                     // font family
  int64_t FontSize = 11;                                              // font size, pt
  page::Format PageFormat = page::FormatPortrait;                     // orientation
  decimal::Decimal PageMarginBottom = decimal::Decimal::FromInt(10);  // bottom margin, mm
  decimal::Decimal PageMarginLeft = decimal::Decimal::FromInt(10);    // left margin, mm
  decimal::Decimal PageMarginRight = decimal::Decimal::FromInt(10);   // right margin, mm
  decimal::Decimal PageMarginTop = decimal::Decimal::FromInt(10);     // top margin, mm
  page::Size PageSize = page::SizeA4;                                 // paper size code
  decimal::Decimal PageHeight;  // page height in portrait, mm (from PageSize unless custom)
  decimal::Decimal PageWidth;   // page width in portrait, mm (from PageSize unless custom)
  std::string TopLeftHeader;    // top-left cell; empty = the row field's name

  static constexpr auto JsonFields() {
    using T = Statistics;
    return std::tuple{json::Field("Name", &T::Name),
                      json::Field("Type", &T::Type),
                      json::Field("Row", &T::Row),
                      json::Field("Col", &T::Col),
                      json::Field("Filter", &T::Filter),
                      json::Field("OnlyFinishers", &T::OnlyFinishers),
                      json::Field("Field", &T::Field),
                      json::Field("Aggregation", &T::Aggregation),
                      json::Field("SortByValue", &T::SortByValue),
                      json::Field("SortDesc", &T::SortDesc),
                      json::Field("Headline1", &T::Headline1),
                      json::Field("Headline2", &T::Headline2),
                      json::Field("LineSpacing", &T::LineSpacing),
                      json::Field("FontName", &T::FontName),
                      json::Field("FontSize", &T::FontSize),
                      json::Field("PageFormat", &T::PageFormat),
                      json::Field("PageMarginBottom", &T::PageMarginBottom),
                      json::Field("PageMarginLeft", &T::PageMarginLeft),
                      json::Field("PageMarginRight", &T::PageMarginRight),
                      json::Field("PageMarginTop", &T::PageMarginTop),
                      json::Field("PageSize", &T::PageSize),
                      json::Field("PageHeight", &T::PageHeight),
                      json::Field("PageWidth", &T::PageWidth),
                      json::Field("TopLeftHeader", &T::TopLeftHeader)};
  }
};

// Reads a stored or posted definition over the defaults: older regional
// federation reports ("LVN") become the pivot table that replaces them, and
// the page measures follow the page size unless it is custom. A text that is
// not a JSON object (null included) or holds a value of the wrong kind fails
// with "error parsing statistic from json" (400).
errors::Result<Statistics> Unmarshal(std::string_view data);

}  // namespace omnix::statistic
