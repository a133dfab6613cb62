#include "model/list/list.h"

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>
#include <set>
#include <utility>

#include "lib/helpers/unicode.h"
#include "model/records/codec.h"

namespace omnix::list {
namespace {

constexpr int64_t kParseErrNo = 422;
constexpr std::string_view kParseMsg = "error parsing list settings";

errors::Error ParseError(const errors::Error& cause) {
  return errors::Wrap(cause, errors::Msg(std::string(kParseMsg)), errors::ErrNo(kParseErrNo));
}

// ---- The XML form ----

// Older versions numbered the items of a list as elements of their own
// (Field1, Field2, ...). They become plain <Field> elements, but only while
// the numbers run without a gap: an item after a gap was never read, and
// still is not. Only the exact tags "<Field7>" and "</Field7>" count. One
// pass over the text keeps long legacy lists linear.
std::string RenumberItems(std::string_view text) {
  static constexpr std::string_view kNames[] = {"Field", "Filter", "Order"};
  // A numbered tag at text[pos]: which name, its number, where it ends.
  struct Tag {
    int name = -1;        // index into kNames; -1: no numbered tag here
    bool end = false;     // an end tag
    uint64_t number = 0;  // the item number
    size_t len = 0;       // bytes of the whole tag
  };
  auto tagAt = [&](size_t pos) {
    Tag t;
    size_t p = pos + 1;
    if (p < text.size() && text[p] == '/') {
      t.end = true;
      ++p;
    }
    for (int i = 0; i < 3; ++i) {
      if (text.substr(p, kNames[i].size()) != kNames[i]) continue;
      const size_t digits = p + kNames[i].size();
      size_t q = digits;
      while (q < text.size() && text[q] >= '0' && text[q] <= '9') ++q;
      // The number as the renumbering writes it: no sign, no leading zero.
      if (q == digits || q >= text.size() || text[q] != '>' || text[digits] == '0') break;
      const auto [ptr, ec] = std::from_chars(text.data() + digits, text.data() + q, t.number);
      if (ec != std::errc()) break;
      t.name = i;
      t.len = q + 1 - pos;
      break;
    }
    return t;
  };
  std::set<uint64_t> starts[3];
  for (size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    const Tag t = tagAt(pos);
    if (t.name >= 0 && !t.end) starts[t.name].insert(t.number);
  }
  uint64_t last[3] = {0, 0, 0};  // items 1 to last[i] are renumbered
  for (int i = 0; i < 3; ++i) {
    while (starts[i].count(last[i] + 1)) ++last[i];
  }
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    const Tag t = tagAt(pos);
    if (t.name < 0 || t.number > last[t.name]) continue;
    out.append(text.substr(copied, pos - copied));
    out.append(t.end ? "</" : "<").append(kNames[t.name]).push_back('>');
    copied = pos + t.len;
    pos = copied - 1;
  }
  out.append(text.substr(copied));
  return out;
}

// pugixml passes unknown entity references through as text; the stored
// form was always strict XML, so a bare "&" is refused as it was then.
errors::Error CheckReferences(std::string_view text) {
  // Character data sections, comments and processing instructions hold a
  // bare "&" lawfully.
  static constexpr std::pair<std::string_view, std::string_view> kVerbatim[] = {
      {"<![CDATA[", "]]>"}, {"<!--", "-->"}, {"<?", "?>"}};
  for (size_t pos = text.find_first_of("&<"); pos != std::string_view::npos;
       pos = text.find_first_of("&<", pos + 1)) {
    if (text[pos] == '<') {
      for (const auto& [open, close] : kVerbatim) {
        if (text.substr(pos, open.size()) != open) continue;
        const size_t end = text.find(close, pos + open.size());
        // An unclosed section is the parser's to refuse.
        if (end == std::string_view::npos) return nullptr;
        pos = end + close.size() - 1;
        break;
      }
      continue;
    }
    const size_t semi = text.find(';', pos);
    if (semi == std::string_view::npos) return errors::New("XML syntax error: invalid entity");
    const std::string_view ref = text.substr(pos + 1, semi - pos - 1);
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") continue;
    bool ok = ref.size() >= 2 && ref[0] == '#';
    if (ok) {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
        return (c >= '0' && c <= '9') ||
               (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      });
    }
    if (!ok) return errors::New("XML syntax error: invalid entity &" + std::string(ref) + ";");
  }
  return nullptr;
}

// The character data directly inside an element.
std::string CharData(const pugi::xml_node& node) {
  std::string s;
  for (const pugi::xml_node& c : node.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  }
  return s;
}

errors::Error ReadXmlValue(const pugi::xml_node& node, std::string& v) {
  v = CharData(node);
  return nullptr;
}

errors::Error ReadXmlValue(const pugi::xml_node& node, bool& v) {
  const std::string data = CharData(node);
  const std::string_view s = helpers::TrimSpace(data);
  if (s.empty()) {
    v = false;
  } else if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") {
    v = true;
  } else if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") {
    v = false;
  } else {
    return errors::New("invalid boolean " + std::string(s) + " in element " + node.name());
  }
  return nullptr;
}

errors::Error ReadXmlValue(const pugi::xml_node& node, int64_t& v) {
  const std::string data = CharData(node);
  std::string_view s = helpers::TrimSpace(data);
  if (s.empty()) {
    v = 0;
    return nullptr;
  }
  if (s.front() == '+') s.remove_prefix(1);
  int64_t x = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
    return errors::New("invalid whole number " + data + " in element " + node.name());
  }
  v = x;
  return nullptr;
}

errors::Error ReadXmlValue(const pugi::xml_node& node, decimal::Decimal& v) {
  const std::string data = CharData(node);
  const std::string_view s = helpers::TrimSpace(data);
  if (s.empty()) {
    v = decimal::Decimal();
    return nullptr;
  }
  return v.UnmarshalXML(s);
}

errors::Error ReadXmlValue(const pugi::xml_node& node, datetime::DateTime& v) {
  // An unreadable instant was never a reason to lose the definition.
  v.UnmarshalXML(CharData(node));
  return nullptr;
}

template <class T>
errors::Error ReadXmlItem(const pugi::xml_node& node, T& item);

// An element of a list member appends one item.
template <class T>
errors::Error ReadXmlValue(const pugi::xml_node& node, Items<T>& v) {
  T item{};
  if (errors::Error err = ReadXmlItem(node, item)) return err;
  v.push_back(std::move(item));
  return nullptr;
}

// Reads every child element whose name is one of fields' element names
// exactly; other elements are skipped. A later element of the same name
// overwrites an earlier one, as the old reader did.
template <class T, class Fields>
errors::Error ReadXmlFields(const pugi::xml_node& node, T& rec, const Fields& fields) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    errors::Error err;
    std::apply(
        [&](const auto&... f) {
          (void)((name == f.key ? (err = ReadXmlValue(child, rec.*(f.member)), true) : false) ||
                 ...);
        },
        fields);
    if (err) return err;
  }
  return nullptr;
}

template <class T>
errors::Error ReadXmlItem(const pugi::xml_node& node, T& item) {
  return ReadXmlFields(node, item, T::XmlFields());
}

// The elements of the record itself: its JSON keys, except that the items
// come one element each under their singular names.
template <class Tuple, size_t... I>
constexpr auto Pick(const Tuple& t, std::index_sequence<I...>) {
  return std::tuple{std::get<I>(t)...};
}

constexpr auto ListXmlFields() {
  using T = List;
  constexpr auto all = List::JsonFields();
  // The last four keys are the lists: Orders, Filters, Fields, SelectorResults.
  static_assert(std::tuple_size_v<decltype(all)> == 77);
  return std::tuple_cat(
      Pick(all, std::make_index_sequence<73>()),
      std::tuple{std::get<76>(all), json::Field("Order", &T::Orders),
                 json::Field("Filter", &T::Filters), json::Field("Field", &T::Fields)});
}

errors::Result<List> UnmarshalXML(std::string_view data, std::string_view name) {
  std::string text = "<list>";
  text.append(data).append("</list>");
  text = RenumberItems(text);
  if (errors::Error err = CheckReferences(text)) return {List(), ParseError(err)};
  pugi::xml_document doc;
  // pugixml never loads a DTD or an outside entity; DOCTYPE is skipped.
  const pugi::xml_parse_result res =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!res) {
    return {List(), ParseError(errors::New(std::string("XML syntax error: ") + res.description()))};
  }
  List l;
  const pugi::xml_node root = doc.document_element();
  if (errors::Error err = ReadXmlFields(root, l, ListXmlFields())) {
    return {List(), ParseError(err)};
  }
  l.Name = std::string(name);
  return {std::move(l), nullptr};
}

}  // namespace

List NewList(std::string_view name) {
  List l;
  l.Name = std::string(name);
  l.ColumnHeadsFontSize = 12;
  l.ColumnHeadsFontBold = true;
  l.ColumnHeadsShow = ShowAtEveryPage;
  l.Columns = 1;
  l.ColumnSpacing = decimal::Decimal::FromInt(5);
  l.DesignShow = ShowAtEveryPage;
  l.FontName = "Arial";
  l.FontSize = 10;
  l.FooterFontSize = 10;
  l.GrayLine = true;
  l.HeadLine1 = "[Event.Name]";
  l.HeadLine1FontSize = 16;
  l.HeadLine1FontUnderlined = true;
  l.HeadLine2 = "[Contestname]";
  l.HeadLine1Show = ShowAtEveryPage;
  l.HeadLine2FontSize = 16;
  l.HeadLine2FontBold = true;
  l.HeadLine2Show = ShowAtEveryPage;
  l.HeightBottomPicture = decimal::Decimal::FromInt(40);
  l.LineSpacing = decimal::Decimal::FromInt(1);
  l.PageMarginBottom = l.PageMarginLeft = l.PageMarginRight = l.PageMarginTop =
      decimal::Decimal::FromInt(10);
  l.PageSize = page::SizeA4;
  l.SepLine = true;
  l.ListHeaderFooterFontSize = 10;
  l.FooterText3 = "[Page]";
  return l;
}

errors::Result<List> Unmarshal(std::string_view data, std::string_view name) {
  if (data.empty() || data.front() != '{') {
    auto res = UnmarshalXML(data, name);
    if (!res.err) Check(res.value);
    return res;
  }
  List l;
  if (errors::Error err = json::Unmarshal(data, l)) return {List(), ParseError(err)};
  Check(l);
  return {std::move(l), nullptr};
}

errors::Result<std::string> Marshal(const List& l) { return json::Marshal(l); }

void Check(List& l) {
  using decimal::Decimal;
  const auto clamp = [](Decimal v, Decimal lo, Decimal hi) { return std::clamp(v, lo, hi); };
  if (l.BottomPicture.empty()) l.BottomPictureShow = 0;
  l.ColumnHeadsFontSize = std::max<int64_t>(l.ColumnHeadsFontSize, 1);
  l.Columns = std::max<int64_t>(l.Columns, 1);
  l.ColumnSpacing = clamp(l.ColumnSpacing, Decimal(), Decimal::FromInt(100));
  for (Field& f : l.Fields) {
    f.Line = std::clamp<int64_t>(f.Line, 1, 100);
    f.Alignment = std::clamp<int64_t>(f.Alignment, 1, 3);
  }
  if (l.FontName.empty()) l.FontName = "Arial";
  l.FontSize = std::max<int64_t>(l.FontSize, 1);
  l.FooterFontSize = std::max<int64_t>(l.FooterFontSize, 1);
  l.HeadLine1FontSize = std::max<int64_t>(l.HeadLine1FontSize, 1);
  if (l.HeadLine1.empty()) l.HeadLine1Show = 0;
  l.HeadLine2FontSize = std::max<int64_t>(l.HeadLine2FontSize, 1);
  if (l.HeadLine2.empty()) l.HeadLine2Show = 0;
  l.LineSpacing = clamp(l.LineSpacing, Decimal::FromFloat(0.5), Decimal::FromInt(2));

  for (size_t i = l.Orders.size(); i-- > 0;) {
    Order& o = l.Orders[i];
    o.Expression = std::string(helpers::TrimSpace(o.Expression));
    if (o.Expression.empty()) {
      l.Orders.erase(l.Orders.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (o.FontSize < 1) {
      o.FontSize = 12;
      o.Spacing = 2;
    }
  }
  // A group that starts a page or column of its own cannot also be kept
  // together with the groups around it.
  bool breaks = false;
  for (size_t i = l.Orders.size(); i-- > 0;) {
    Order& o = l.Orders[i];
    if (breaks && o.PageBreak == PageBreakKeepTogether) o.PageBreak = PageBreakNone;
    if (o.PageBreak == PageBreakNewPage || o.PageBreak == PageBreakNewColumn) breaks = true;
  }
  for (size_t i = l.Filters.size(); i-- > 0;) {
    Filter& f = l.Filters[i];
    f.Expression1 = std::string(helpers::TrimSpace(f.Expression1));
    if (f.Expression1.empty()) l.Filters.erase(l.Filters.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (Decimal* m :
       {&l.PageMarginBottom, &l.PageMarginLeft, &l.PageMarginRight, &l.PageMarginTop}) {
    *m = std::max(*m, Decimal());
  }
  if (l.TopRightPicture.empty()) l.TopRightPictureShow = 0;
  if (l.PageSize != page::SizeUserDefined) {
    const page::MM mm = page::ToMM(l.PageSize, false);
    l.PageWidth = mm.Width;
    l.PageHeight = mm.Height;
  }
}

bool HasField(const List& l, std::string_view field) {
  const std::string lower = helpers::ToLower(field);
  std::string_view bare = lower;
  while (!bare.empty() && (bare.front() == '[' || bare.front() == ']')) bare.remove_prefix(1);
  while (!bare.empty() && (bare.back() == '[' || bare.back() == ']')) bare.remove_suffix(1);
  const std::string search = "[" + std::string(bare) + "]";
  const auto uses = [&](const std::string& expression) {
    const std::string e = helpers::ToLower(expression);
    return e == lower || e.find(search) != std::string::npos;
  };
  for (const Field& f : l.Fields) {
    if (uses(f.Expression)) return true;
  }
  for (const Filter& f : l.Filters) {
    if (uses(f.Expression1)) return true;
  }
  return false;
}

}  // namespace omnix::list
