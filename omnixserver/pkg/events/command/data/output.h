// The output formats of data lists: the writers that turn the evaluated
// columns of a list into the bytes a client receives, and the choice among
// them by the format's name.
//
// Clients read these bytes directly (list generation, exports, outside
// systems), so every format is fixed byte for byte:
//
//   name (upper-cased)  writer                                   result code
//   "CSV"               quoted cells, ";", CR LF after each row  2 (text)
//   "SIMPLE"            bare cells, ";", CR LF between rows      2
//   "FIXED", "FIXED2"   cells padded to the column's width       2
//   "HTML"              <table><tr><td>                          2
//   "JSON", "JSON#"     rows of JSON values (# marks dates)      1 (JSON)
//   "JSONOBJECT"        rows nested in objects by group columns  1
//   anything else       <list><record><field>                    3 (XML)
//
// There is no header row in any format. Texts are the cells' text forms under
// the list's date layout (every writer but JSON and JSON#).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/variant/list.h"

namespace omnix::data {

// The line end of every text format.
inline constexpr std::string_view kLineEnd = "\r\n";

// The result code and the bytes of a written list.
struct Output {
  int64_t code = 0;   // 1 JSON, 2 text, 3 XML
  std::string bytes;  // the list
};

// Writes the columns (one list per entry of fieldList, all of one length) in
// the named format. groups is the number of leading group columns (JSONOBJECT
// only); dateFormat the date layout of cell texts (empty: standard forms).
Output FormatOutput(std::span<const variant::RList> columns, std::string_view format,
                    std::span<const std::string> fieldList, int64_t groups,
                    std::string_view dateFormat);

// The writers, one per format; each takes the columns' cell texts.
std::string FormatOutputCSV(std::span<const variant::RList> columns, std::string_view dateFormat);
std::string FormatOutputCSVSimple(std::span<const variant::RList> columns,
                                  std::string_view dateFormat);
// secondMode: FIXED2, whose widths are measured on the texts as written.
std::string FormatOutputFixed(std::span<const variant::RList> columns, bool secondMode,
                              std::string_view dateFormat);
std::string FormatOutputHTML(std::span<const variant::RList> columns, std::string_view dateFormat);
std::string FormatOutputXML(std::span<const variant::RList> columns,
                            std::span<const std::string> fieldList, std::string_view dateFormat);
std::string FormatOutputStringJSONObject(std::span<const variant::RList> columns, int64_t groups,
                                         std::string_view dateFormat);

// The field-list entry as an XML element name: unchanged when it is a valid
// name; otherwise every character a name may not hold becomes "_", and a
// name that may not start as it does gets a leading "_". Field lists hold
// formulas ("[Bib]+1"), which would otherwise break the document.
std::string XMLElementName(std::string_view field);

}  // namespace omnix::data
