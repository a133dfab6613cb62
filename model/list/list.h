// A list definition: which fields a participant list shows, how its records
// are filtered, sorted and grouped, and how a printed page looks.
//
// Definitions live in the event settings under "List_" + name. The stored
// value is the JSON of List; events from older versions hold an XML form
// instead, which is read but never written. Every definition is normalised
// (Check) after it is read and before it is stored, so that every reader
// meets sane sizes, margins and page measures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "model/page/page.h"

namespace omnix::list {

// The items of a definition's lists. Unlike a plain vector, an empty one is
// written as [] rather than null: readers of stored definitions in the
// browser expect arrays.
template <class T>
struct Items : std::vector<T> {
  using std::vector<T>::vector;
};

// On which pages an element is printed.
using ShowAt = int64_t;

inline constexpr ShowAt ShowAtNever = 0;
inline constexpr ShowAt ShowAtFirstPage = 1;
inline constexpr ShowAt ShowAtEveryPage = 2;
inline constexpr ShowAt ShowAtLastPage = 3;

// How the groups of a grouping order break pages and columns.
using PageBreak = int64_t;

inline constexpr PageBreak PageBreakNone = 0;
inline constexpr PageBreak PageBreakNewPage = 1;
inline constexpr PageBreak PageBreakKeepTogether = 2;
inline constexpr PageBreak PageBreakNewColumn = 3;
inline constexpr PageBreak PageBreakRepeatHeading = 4;

// One sort key of a list, and a grouping level when Grouping2 is above 0.
struct Order {
  std::string Expression{};        // value sorted and grouped by (a formula)
  bool Descending = false;         // sort descending
  int64_t Grouping2 = 0;           // grouping kind, 0 = sort only (JSON key "Grouping")
  int64_t GroupFilterDefault = 0;  // preselection of the group filter
  std::string GroupFilterLabel{};  // caption of the group filter in browser views
  int64_t PageBreak = 0;           // page or column break of the groups (list::PageBreak)
  std::string FontName{};          // font of the group heading
  int64_t FontSize = 0;            // point size of the group heading, pt
  bool FontBold = false;           // group heading in bold
  bool FontItalic = false;         // group heading in italics
  bool FontUnderlined = false;     // group heading underlined
  std::string Color{};             // text colour of the group heading
  std::string BackgroundColor{};   // background colour of the group heading
  int64_t Spacing = 0;             // space above the group heading, mm in PDF
  bool Ignore = false;  // switched off by a group filter for this request; never stored as JSON

  static constexpr auto JsonFields() {
    using T = Order;
    return std::tuple{json::Field("Expression", &T::Expression),
                      json::Field("Descending", &T::Descending),
                      json::Field("Grouping", &T::Grouping2),
                      json::Field("GroupFilterDefault", &T::GroupFilterDefault),
                      json::Field("GroupFilterLabel", &T::GroupFilterLabel),
                      json::Field("PageBreak", &T::PageBreak),
                      json::Field("FontName", &T::FontName),
                      json::Field("FontSize", &T::FontSize),
                      json::Field("FontBold", &T::FontBold),
                      json::Field("FontItalic", &T::FontItalic),
                      json::Field("FontUnderlined", &T::FontUnderlined),
                      json::Field("Color", &T::Color),
                      json::Field("BackgroundColor", &T::BackgroundColor),
                      json::Field("Spacing", &T::Spacing)};
  }
  // Element names of the XML form.
  static constexpr auto XmlFields() {
    using T = Order;
    return std::tuple{json::Field("Exp", &T::Expression),
                      json::Field("D", &T::Descending),
                      json::Field("G", &T::Grouping2),
                      json::Field("GroupFilterDefault", &T::GroupFilterDefault),
                      json::Field("GroupFilterLabel", &T::GroupFilterLabel),
                      json::Field("P", &T::PageBreak),
                      json::Field("F", &T::FontName),
                      json::Field("S", &T::FontSize),
                      json::Field("B", &T::FontBold),
                      json::Field("I", &T::FontItalic),
                      json::Field("U", &T::FontUnderlined),
                      json::Field("C", &T::Color),
                      json::Field("BC", &T::BackgroundColor),
                      json::Field("SP", &T::Spacing),
                      json::Field("Ignore", &T::Ignore)};
  }
  friend bool operator==(const Order&, const Order&) = default;
};

// One condition of the list's own filter.
struct Filter {
  bool OrConjunction = false;  // joined to the conditions before with OR instead of AND
  std::string Expression1{};   // left side: field name or formula
  std::string Operator{};      // "=", "<>", "<", "<=", ">", ">=", "IN" or "NIN"
  std::string Expression2{};   // right side: value, ";"-separated values, or a formula with "["

  static constexpr auto JsonFields() {
    using T = Filter;
    return std::tuple{json::Field("OrConjunction", &T::OrConjunction),
                      json::Field("Expression1", &T::Expression1),
                      json::Field("Operator", &T::Operator),
                      json::Field("Expression2", &T::Expression2)};
  }
  static constexpr auto XmlFields() {
    using T = Filter;
    return std::tuple{json::Field("Or", &T::OrConjunction), json::Field("Exp1", &T::Expression1),
                      json::Field("Op", &T::Operator), json::Field("Exp2", &T::Expression2)};
  }
  friend bool operator==(const Filter&, const Filter&) = default;
};

// One column of a record.
struct Field {
  std::string Expression{};     // value shown (a formula)
  std::string Label{};          // column head, first line
  std::string Label2{};         // column head, second line
  int64_t Alignment = 0;        // 1 left, 2 centre, 3 right
  bool FontBold = false;        // value in bold
  bool FontItalic = false;      // value in italics
  bool FontUnderlined = false;  // value underlined
  int64_t Line = 0;             // line of the record the field stands in, 1 to 100
  std::string Color{};          // text colour of the value
  std::string Link{};           // formula giving a link target (HTML outputs)
  int64_t ColSpan = 0;          // grid columns covered (1 or less: one)
  int64_t ColOffset = 0;        // empty grid columns before the field in its line
  decimal::Decimal Position{};  // fixed horizontal position in PDF, mm (0: automatic)
  std::string DynamicFormat{};  // formula giving a dynamic format of the cell
  bool PreviewOnly = false;     // shown in the browser view only
  int64_t ResponsiveHide = 0;   // carried to browser views as it is

  static constexpr auto JsonFields() {
    using T = Field;
    return std::tuple{json::Field("Expression", &T::Expression),
                      json::Field("Label", &T::Label),
                      json::Field("Label2", &T::Label2),
                      json::Field("Alignment", &T::Alignment),
                      json::Field("FontBold", &T::FontBold),
                      json::Field("FontItalic", &T::FontItalic),
                      json::Field("FontUnderlined", &T::FontUnderlined),
                      json::Field("Line", &T::Line),
                      json::Field("Color", &T::Color),
                      json::Field("Link", &T::Link),
                      json::Field("ColSpan", &T::ColSpan),
                      json::Field("ColOffset", &T::ColOffset),
                      json::Field("Position", &T::Position),
                      json::Field("DynamicFormat", &T::DynamicFormat),
                      json::Field("PreviewOnly", &T::PreviewOnly),
                      json::Field("ResponsiveHide", &T::ResponsiveHide)};
  }
  static constexpr auto XmlFields() {
    using T = Field;
    return std::tuple{json::Field("Exp", &T::Expression),   json::Field("La", &T::Label),
                      json::Field("La2", &T::Label2),       json::Field("A", &T::Alignment),
                      json::Field("B", &T::FontBold),       json::Field("I", &T::FontItalic),
                      json::Field("U", &T::FontUnderlined), json::Field("Li", &T::Line),
                      json::Field("C", &T::Color),          json::Field("Link", &T::Link),
                      json::Field("ColSpan", &T::ColSpan),  json::Field("CO", &T::ColOffset),
                      json::Field("P", &T::Position),       json::Field("DF", &T::DynamicFormat),
                      json::Field("PO", &T::PreviewOnly),   json::Field("RH", &T::ResponsiveHide)};
  }
  friend bool operator==(const Field&, const Field&) = default;
};

// One result the list's selector may stand for.
struct SelectorResult {
  int64_t ResultID = 0;   // result ID; negative ones are skipped when all are selected
  int64_t ResultID2 = 0;  // optional second result ID, used when above 0
  std::string ShowAs{};   // caption of the choice

  static constexpr auto JsonFields() {
    using T = SelectorResult;
    return std::tuple{json::Field("ResultID", &T::ResultID),
                      json::Field("ResultID2", &T::ResultID2), json::Field("ShowAs", &T::ShowAs)};
  }
  static constexpr auto XmlFields() { return JsonFields(); }
  friend bool operator==(const SelectorResult&, const SelectorResult&) = default;
};

// A list definition. A default-made List is the zeroed record that stored
// values are read into; NewList gives the defaults of a new definition.
struct List {
  std::string Name{};                           // name; the text before the first "|" is a category
  std::string BottomPicture{};                  // picture printed at the bottom of pages
  ShowAt BottomPictureShow = 0;                 // pages with the bottom picture
  std::string ColumnHeadsFontName{};            // font of the column heads
  int64_t ColumnHeadsFontSize = 0;              // point size of the column heads, pt
  bool ColumnHeadsFontBold = false;             // column heads in bold
  bool ColumnHeadsFontItalic = false;           // column heads in italics
  bool ColumnHeadsFontUnderlined = false;       // column heads underlined
  std::string ColumnHeadsColor{};               // colour of the column heads
  ShowAt ColumnHeadsShow = 0;                   // pages with the column heads
  int64_t Columns = 0;                          // page columns
  decimal::Decimal ColumnSpacing{};             // space between page columns, mm
  std::string CoverSheet{};                     // certificate design printed as the first sheet
  std::string BackSheet{};                      // certificate design printed as the last sheet
  std::string Design{};                         // certificate design used as page background
  ShowAt DesignShow = 0;                        // pages with the background design
  bool EveryOtherLineGray = false;              // shade every other record
  std::string FontName{};                       // font of the records
  int64_t FontSize = 0;                         // point size of the records, pt
  std::string FooterFontName{};                 // font of the page footers
  int64_t FooterFontSize = 0;                   // point size of the page footers, pt
  bool FooterFontBold = false;                  // page footers in bold
  bool FooterFontItalic = false;                // page footers in italics
  bool FooterFontUnderlined = false;            // page footers underlined
  std::string FooterColor{};                    // colour of the page footers
  bool GrayLine = false;                        // grey rule under the head lines
  std::string HeadLine1{};                      // first head line (placeholders allowed)
  std::string HeadLine1FontName{};              // font of head line 1
  int64_t HeadLine1FontSize = 0;                // point size of head line 1, pt
  bool HeadLine1FontBold = false;               // head line 1 in bold
  bool HeadLine1FontItalic = false;             // head line 1 in italics
  bool HeadLine1FontUnderlined = false;         // head line 1 underlined
  std::string HeadLine2{};                      // second head line
  std::string HeadLine1Color{};                 // colour of head line 1
  ShowAt HeadLine1Show = 0;                     // pages with head line 1
  std::string HeadLine2FontName{};              // font of head line 2
  int64_t HeadLine2FontSize = 0;                // point size of head line 2, pt
  bool HeadLine2FontBold = false;               // head line 2 in bold
  bool HeadLine2FontItalic = false;             // head line 2 in italics
  bool HeadLine2FontUnderlined = false;         // head line 2 underlined
  std::string HeadLine2Color{};                 // colour of head line 2
  ShowAt HeadLine2Show = 0;                     // pages with head line 2
  decimal::Decimal HeightBottomPicture{};       // largest height of the bottom picture, mm
  std::string LineColor{};                      // text colour of the records
  std::string LineBackColor{};                  // background colour of the records
  std::string LineDynamicFormat{};              // formula giving a dynamic format per record
  decimal::Decimal LineSpacing{};               // line height as a multiple of the font height
  int64_t MaxRecords = 0;                       // records asked of the server, 0 = all
  std::string MultiplierField{};                // formula repeating a participant's record
  page::Format PageFormat = 0;                  // 0 portrait, 1 landscape
  decimal::Decimal PageMarginBottom{};          // bottom margin, mm
  decimal::Decimal PageMarginLeft{};            // left margin, mm
  decimal::Decimal PageMarginRight{};           // right margin, mm
  decimal::Decimal PageMarginTop{};             // top margin, mm
  page::Size PageSize = 0;                      // page size code, 8 = custom
  decimal::Decimal PageHeight{};                // page height in portrait, mm
  decimal::Decimal PageWidth{};                 // page width in portrait, mm
  bool SepLine = false;                         // thin rule under each record
  std::string TopRightPicture{};                // picture printed at the top right of pages
  ShowAt TopRightPictureShow = 0;               // pages with that picture
  std::string ListHeaderText{};                 // text printed before the first record
  std::string ListFooterText{};                 // text printed after the last record
  std::string ListHeaderFooterFontName{};       // font of those two texts
  int64_t ListHeaderFooterFontSize = 0;         // their point size, pt
  bool ListHeaderFooterFontBold = false;        // in bold
  bool ListHeaderFooterFontItalic = false;      // in italics
  bool ListHeaderFooterFontUnderlined = false;  // underlined
  int64_t ListHeaderFooterAlignment = 0;        // 1 left, 2 centre, 3 right
  std::string Remarks{};                        // the author's remark
  datetime::DateTime LastChange{};              // last change, carried as stored
  std::string FooterText1{};                    // left page footer
  std::string FooterText2{};                    // centre page footer
  std::string FooterText3{};                    // right page footer
  Items<Order> Orders{};                        // sort orders and groupings, outermost first
  Items<Filter> Filters{};                      // filter conditions, joined in order
  Items<Field> Fields{};                        // fields of a record, in column order
  Items<SelectorResult> SelectorResults{};      // results the selector may stand for

  static constexpr auto JsonFields();
};

// A new definition with the defaults of the list editor; not normalised, so
// its page measures are filled when it is first stored.
List NewList(std::string_view name);

// Reads a stored value: the JSON form when it starts with "{", else the XML
// form of older events, which takes `name` as the list's name. The result is
// normalised. A value that does not read fails with "error parsing list
// settings" (422).
errors::Result<List> Unmarshal(std::string_view data, std::string_view name);

// The stored JSON form of l as it is (callers normalise first).
errors::Result<std::string> Marshal(const List& l);

// Brings a definition into the ranges every output relies on; never fails.
void Check(List& l);

// Whether the fields or filters of l use the field (a name, with or without
// its brackets): a field expression equal to it or one naming it in
// brackets, without regard to case.
bool HasField(const List& l, std::string_view field);

}  // namespace omnix::list

namespace omnix::json {

template <class T>
struct Adapter<list::Items<T>> {
  static void Write(Writer& w, const list::Items<T>& v) {
    w.out.push_back('[');
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) w.out.push_back(',');
      json::WriteValue(w, v[i]);
    }
    w.out.push_back(']');
  }
  static void Read(Reader& r, list::Items<T>& v) {
    json::ReadValue(r, static_cast<std::vector<T>&>(v));
  }
  static bool IsEmpty(const list::Items<T>& v) { return v.empty(); }
};

}  // namespace omnix::json

namespace omnix::list {

constexpr auto List::JsonFields() {
  using T = List;
  return std::tuple{
      json::Field("ListName", &T::Name),
      json::Field("BottomPicture", &T::BottomPicture),
      json::Field("BottomPictureShow", &T::BottomPictureShow),
      json::Field("ColumnHeadsFontName", &T::ColumnHeadsFontName),
      json::Field("ColumnHeadsFontSize", &T::ColumnHeadsFontSize),
      json::Field("ColumnHeadsFontBold", &T::ColumnHeadsFontBold),
      json::Field("ColumnHeadsFontItalic", &T::ColumnHeadsFontItalic),
      json::Field("ColumnHeadsFontUnderlined", &T::ColumnHeadsFontUnderlined),
      json::Field("ColumnHeadsColor", &T::ColumnHeadsColor),
      json::Field("ColumnHeadsShow", &T::ColumnHeadsShow),
      json::Field("Columns", &T::Columns),
      json::Field("ColumnSpacing", &T::ColumnSpacing),
      json::Field("CoverSheet", &T::CoverSheet),
      json::Field("BackSheet", &T::BackSheet),
      json::Field("Design", &T::Design),
      json::Field("DesignShow", &T::DesignShow),
      json::Field("EveryOtherLineGray", &T::EveryOtherLineGray),
      json::Field("FontName", &T::FontName),
      json::Field("FontSize", &T::FontSize),
      json::Field("FooterFontName", &T::FooterFontName),
      json::Field("FooterFontSize", &T::FooterFontSize),
      json::Field("FooterFontBold", &T::FooterFontBold),
      json::Field("FooterFontItalic", &T::FooterFontItalic),
      json::Field("FooterFontUnderlined", &T::FooterFontUnderlined),
      json::Field("FooterColor", &T::FooterColor),
      json::Field("GrayLine", &T::GrayLine),
      json::Field("HeadLine1", &T::HeadLine1),
      json::Field("HeadLine1FontName", &T::HeadLine1FontName),
      json::Field("HeadLine1FontSize", &T::HeadLine1FontSize),
      json::Field("HeadLine1FontBold", &T::HeadLine1FontBold),
      json::Field("HeadLine1FontItalic", &T::HeadLine1FontItalic),
      json::Field("HeadLine1FontUnderlined", &T::HeadLine1FontUnderlined),
      json::Field("HeadLine2", &T::HeadLine2),
      json::Field("HeadLine1Color", &T::HeadLine1Color),
      json::Field("HeadLine1Show", &T::HeadLine1Show),
      json::Field("HeadLine2FontName", &T::HeadLine2FontName),
      json::Field("HeadLine2FontSize", &T::HeadLine2FontSize),
      json::Field("HeadLine2FontBold", &T::HeadLine2FontBold),
      json::Field("HeadLine2FontItalic", &T::HeadLine2FontItalic),
      json::Field("HeadLine2FontUnderlined", &T::HeadLine2FontUnderlined),
      json::Field("HeadLine2Color", &T::HeadLine2Color),
      json::Field("HeadLine2Show", &T::HeadLine2Show),
      json::Field("HeightBottomPicture", &T::HeightBottomPicture),
      json::Field("LineColor", &T::LineColor),
      json::Field("LineBackColor", &T::LineBackColor),
      json::Field("LineDynamicFormat", &T::LineDynamicFormat),
      json::Field("LineSpacing", &T::LineSpacing),
      json::Field("MaxRecords", &T::MaxRecords),
      json::Field("MultiplierField", &T::MultiplierField),
      json::Field("PageFormat", &T::PageFormat),
      json::Field("PageMarginBottom", &T::PageMarginBottom),
      json::Field("PageMarginLeft", &T::PageMarginLeft),
      json::Field("PageMarginRight", &T::PageMarginRight),
      json::Field("PageMarginTop", &T::PageMarginTop),
      json::Field("PageSize", &T::PageSize),
      json::Field("PageHeight", &T::PageHeight),
      json::Field("PageWidth", &T::PageWidth),
      json::Field("SepLine", &T::SepLine),
      json::Field("TopRightPicture", &T::TopRightPicture),
      json::Field("TopRightPictureShow", &T::TopRightPictureShow),
      json::Field("ListHeaderText", &T::ListHeaderText),
      json::Field("ListFooterText", &T::ListFooterText),
      json::Field("ListHeaderFooterFontName", &T::ListHeaderFooterFontName),
      json::Field("ListHeaderFooterFontSize", &T::ListHeaderFooterFontSize),
      json::Field("ListHeaderFooterFontBold", &T::ListHeaderFooterFontBold),
      json::Field("ListHeaderFooterFontItalic", &T::ListHeaderFooterFontItalic),
      json::Field("ListHeaderFooterFontUnderlined", &T::ListHeaderFooterFontUnderlined),
      json::Field("ListHeaderFooterAlignment", &T::ListHeaderFooterAlignment),
      json::Field("Remarks", &T::Remarks),
      json::Field("LastChange", &T::LastChange),
      json::Field("FooterText1", &T::FooterText1),
      json::Field("FooterText2", &T::FooterText2),
      json::Field("FooterText3", &T::FooterText3),
      json::Field("Orders", &T::Orders),
      json::Field("Filters", &T::Filters),
      json::Field("Fields", &T::Fields),
      json::Field("SelectorResults", &T::SelectorResults)};
}

}  // namespace omnix::list
