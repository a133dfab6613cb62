#include "model/certificate/certificate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <pugixml.hpp>
#include <string>

#include "lib/helpers/strconv.h"
#include "lib/helpers/strconv_float.h"
#include "lib/helpers/unicode.h"

namespace omnix::certificate {

namespace {

// Portrait measures of the page-size codes 0 to 7, in ten-thousandths of a
// millimetre (Letter and Legal are not whole millimetres).
struct SizeEntry {
  const char* text;  // the stored text form
  int64_t width;     // portrait width, 1/10000 mm
  int64_t height;    // portrait height, 1/10000 mm
};
constexpr SizeEntry kSizes[] = {
    {"A1", 5940000, 8410000},    {"A2", 4200000, 5940000}, {"A3", 2970000, 4200000},
    {"A4", 2100000, 2970000},    {"A5", 1480000, 2100000}, {"Letter", 2159000, 2794000},
    {"Legal", 2159000, 3556000}, {"A6", 1050000, 1480000},
};

const SizeEntry* sizeEntry(int64_t code) {
  if (code < 0 || code >= static_cast<int64_t>(std::size(kSizes))) return nullptr;
  return &kSizes[code];
}

}  // namespace

// ---- Page size and format ------------------------------------------------------

Decimal PageSize::Width() const {
  const SizeEntry* e = sizeEntry(value);
  return e ? Decimal(e->width) : Decimal();
}

Decimal PageSize::Height() const {
  const SizeEntry* e = sizeEntry(value);
  return e ? Decimal(e->height) : Decimal();
}

std::string PageSize::MarshalText() const {
  const SizeEntry* e = sizeEntry(value);
  return e ? e->text : "UserDefined";
}

errors::Error PageSize::UnmarshalText(std::string_view text) {
  const std::string upper = helpers::ToUpper(text);
  value = PSUserDefined.value;
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    if (upper == helpers::ToUpper(kSizes[i].text)) {
      value = static_cast<int64_t>(i);
      break;
    }
  }
  return nullptr;
}

std::string PageFormat::MarshalText() const {
  if (value == PFPortrait.value) return "Portrait";
  if (value == PFLandscape.value) return "Landscape";
  return "";
}

errors::Error PageFormat::UnmarshalText(std::string_view text) {
  const std::string lower = helpers::ToLower(text);
  if (lower == "portrait") {
    value = PFPortrait.value;
  } else if (lower == "landscape") {
    value = PFLandscape.value;
  }
  return nullptr;
}

// ---- Geometry --------------------------------------------------------------------

namespace {

// The portrait measures of a layout.
struct Portrait {
  Decimal width;   // mm
  Decimal height;  // mm
};

Portrait portraitOf(const Certificate& c) {
  if (c.PageSize == PSUserDefined) {
    return {Decimal::FromInt(c.PageWidth), Decimal::FromInt(c.PageHeight)};
  }
  return {c.PageSize.Width(), c.PageSize.Height()};
}

// Millimetres with a fraction, as the hole tables give them.
constexpr Decimal mm(int64_t whole, int64_t tenThousandths = 0) {
  return Decimal(whole * decimal::Decimals + tenThousandths);
}

// Reads one coordinate of a special hole: a finite number above 0 whose
// ten-thousandths fit a Decimal. Infinite and not-a-number values have no
// rounding to four places, and a value beyond the Decimal range would turn
// into a meaningless position, so both are refused like unreadable text.
bool readCoordinate(std::string_view text, Decimal& out) {
  const std::optional<double> v = helpers::TryParseFloat(helpers::TrimSpace(text));
  if (!v || !std::isfinite(*v) || !(*v > 0)) return false;
  constexpr double kLimit = 9.2e14;  // a little below 2^63 ten-thousandths
  if (*v >= kLimit) return false;
  out = Decimal::FromFloat(*v);
  return true;
}

std::vector<Hole> specialHoles(const Certificate& c) {
  std::vector<Hole> holes;
  const Decimal cl = Decimal::FromInt(c.CutLeft);
  const Decimal ct = Decimal::FromInt(c.CutTop);
  std::string_view rest = c.SpecialHoles;
  while (true) {
    const size_t semi = rest.find(';');
    const std::string_view entry = rest.substr(0, semi);
    const size_t colon = entry.find(':');
    if (colon != std::string_view::npos) {
      // Parts after a second colon are not part of the position.
      std::string_view ytext = entry.substr(colon + 1);
      ytext = ytext.substr(0, ytext.find(':'));
      Decimal x;
      Decimal y;
      if (readCoordinate(entry.substr(0, colon), x) && readCoordinate(ytext, y)) {
        holes.push_back({cl + x, ct + y});
      }
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return holes;
}

}  // namespace

Decimal Certificate::GetWidth() const {
  const Portrait p = portraitOf(*this);
  return PageFormat == PFLandscape ? p.height : p.width;
}

Decimal Certificate::GetHeight() const {
  const Portrait p = portraitOf(*this);
  return PageFormat == PFLandscape ? p.width : p.height;
}

int64_t Certificate::PageCount() const {
  int64_t n = 1;
  for (const Element& e : Elements) n = std::max(n, e.Page);
  return n;
}

std::vector<Hole> Certificate::GetHoles() const {
  const Decimal w = GetWidth();
  const Decimal h = GetHeight();
  const Decimal cl = Decimal::FromInt(CutLeft);
  const Decimal ct = Decimal::FromInt(CutTop);
  const Decimal cr = Decimal::FromInt(CutRight);
  const Decimal cb = Decimal::FromInt(CutBottom);
  const Decimal l = cl + mm(9);
  const Decimal r = w - cr - mm(9);
  const Decimal t = ct + mm(9);
  const Decimal b = h - cb - mm(9);
  const Decimal xl = cl + mm(30);
  const Decimal xr = w - cr - mm(30);
  const Decimal bottom = h - cb;  // the bottom cut edge
  switch (Holes) {
    case 1:
      return {{l, t}, {r, t}, {l, b}, {r, b}};
    case 2: {
      // The middle is halved on ten-thousandths and cut toward zero.
      const Decimal m = cl + Decimal((w - cl - cr).raw / 2);
      return {{l, t}, {r, t}, {m - mm(10), b}, {m + mm(10), b}};
    }
    case 3:
      return {{xl, bottom - mm(9, 5000)},
              {xl, bottom - mm(22)},
              {xr, bottom - mm(9, 5000)},
              {xr, bottom - mm(22)},
              {xl, bottom - mm(41, 5000)},
              {xl, bottom - mm(54)},
              {xr, bottom - mm(41, 5000)},
              {xr, bottom - mm(54)},
              {l, ct + mm(92)},
              {r, ct + mm(92)},
              {l, ct + mm(224)},
              {r, ct + mm(224)}};
    case 4:
      return {{xl, bottom - mm(9, 5000)}, {xl, bottom - mm(22)}, {xr, bottom - mm(9, 5000)},
              {xr, bottom - mm(22)},      {l, ct + mm(94)},      {r, ct + mm(94)},
              {l, ct + mm(256)},          {r, ct + mm(256)}};
    case 99:
      return specialHoles(*this);
    default:
      return {};
  }
}

// ---- XML -------------------------------------------------------------------------

namespace {

// The character data directly inside an element (text and CDATA sections).
std::string charData(const pugi::xml_node& n) {
  std::string s;
  for (const pugi::xml_node& c : n.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  }
  return s;
}

errors::Error fieldError(const pugi::xml_node& n, const errors::Error& err) {
  return errors::WithMsg(err, std::string("XML element ") + n.name());
}

// Readers of one child element into a member. Numbers and flags are read
// from the trimmed text; an empty element is 0 or false.
errors::Error readXML(const pugi::xml_node& n, std::string& v) {
  v = charData(n);
  return nullptr;
}

errors::Error readXML(const pugi::xml_node& n, int64_t& v) {
  const std::string text = charData(n);
  if (text.empty()) {
    v = 0;
    return nullptr;
  }
  auto [i, err] = helpers::ParseInt(helpers::TrimSpace(text), 10, 64);
  if (err) return fieldError(n, err);
  v = i;
  return nullptr;
}

errors::Error readXML(const pugi::xml_node& n, bool& v) {
  const std::string text = charData(n);
  if (text.empty()) {
    v = false;
    return nullptr;
  }
  const std::string_view t = helpers::TrimSpace(text);
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (t == yes) {
      v = true;
      return nullptr;
    }
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (t == no) {
      v = false;
      return nullptr;
    }
  }
  return errors::New("XML element " + std::string(n.name()) + ": invalid flag \"" + std::string(t) +
                     "\"");
}

template <class T>
requires requires(T& x, std::string_view s) {
  { x.UnmarshalXML(s) } -> std::same_as<errors::Error>;
}
errors::Error readXML(const pugi::xml_node& n, T& v) {
  if (errors::Error err = v.UnmarshalXML(charData(n))) return fieldError(n, err);
  return nullptr;
}

// One member read from a child element of the given name.
template <class R>
struct XMLField {
  std::string_view name;                                         // the child's name
  std::function<errors::Error(const pugi::xml_node&, R&)> read;  // reads it into the record
};

template <class R, class M>
XMLField<R> xmlField(std::string_view name, M R::*member) {
  return {name, [member](const pugi::xml_node& n, R& r) { return readXML(n, r.*member); }};
}

const std::vector<XMLField<Element>>& elementFields() {
  using T = Element;
  static const std::vector<XMLField<Element>> fields = {
      xmlField("Type", &T::Type),
      xmlField("Data", &T::Data),
      xmlField("Left", &T::Left),
      xmlField("Top", &T::Top),
      xmlField("Width", &T::Width),
      xmlField("Height", &T::Height),
      xmlField("FontName", &T::FontName),
      xmlField("FontSize", &T::FontSize),
      xmlField("FontBold", &T::FontBold),
      xmlField("FontItalic", &T::FontItalic),
      xmlField("FontUnderlined", &T::FontUnderlined),
      xmlField("FontColor", &T::FontColor),
      xmlField("FontColorCMYK", &T::FontColorCMYK),
      xmlField("Alignment", &T::Alignment),
      xmlField("vAlignment", &T::VAlignment),
      xmlField("Page", &T::Page),
      xmlField("Rotation", &T::Rotation),
      xmlField("DF", &T::DynamicFormat),
      xmlField("Stretch", &T::PictureStretch),
      xmlField("Barcode", &T::BarcodeType),
      xmlField("Locked", &T::Locked),
      xmlField("TextScaling", &T::TextScaling),
      xmlField("TextCharSpacing", &T::TextCharSpacing),
      xmlField("OutlineWidth", &T::OutlineWidth),
      xmlField("OutlineColor", &T::OutlineColor),
      xmlField("Transparency", &T::Transparency),
  };
  return fields;
}

const std::vector<XMLField<Zone>>& zoneFields() {
  using T = Zone;
  static const std::vector<XMLField<Zone>> fields = {
      xmlField("Top", &T::Top), xmlField("Page", &T::Page), xmlField("Type", &T::Type)};
  return fields;
}

const std::vector<XMLField<Certificate>>& certificateFields() {
  using T = Certificate;
  static const std::vector<XMLField<Certificate>> fields = {
      xmlField("CertificateName", &T::Name),
      xmlField("PageSize", &T::PageSize),
      xmlField("PageFormat", &T::PageFormat),
      xmlField("PageHeight", &T::PageHeight),
      xmlField("PageWidth", &T::PageWidth),
      xmlField("SheetHeight", &T::SheetHeight),
      xmlField("SheetWidth", &T::SheetWidth),
      xmlField("MarginTop", &T::MarginTop),
      xmlField("MarginLeft", &T::MarginLeft),
      xmlField("MarginRight", &T::MarginRight),
      xmlField("MarginBottom", &T::MarginBottom),
      xmlField("CutLeft", &T::CutLeft),
      xmlField("CutTop", &T::CutTop),
      xmlField("CutBottom", &T::CutBottom),
      xmlField("CutRight", &T::CutRight),
      xmlField("DistanceVertical", &T::DistanceVertical),
      xmlField("DistanceHorizontal", &T::DistanceHorizontal),
      xmlField("Holes", &T::Holes),
      xmlField("SpecialHoles", &T::SpecialHoles),
      xmlField("Substrate", &T::Substrate),
      xmlField("RGBBlackToCMYK", &T::RGBBlackToCMYK),
      xmlField("CMYKBlackValue", &T::CMYKBlackValue),
      xmlField("PrintNotes", &T::PrintNotes),
      xmlField("Copies", &T::Copies),
      xmlField("PrintMode", &T::PrintMode),
      xmlField("Reverse", &T::Reverse),
      xmlField("RoundedCorners", &T::RoundedCorners),
      xmlField("PlotterMarks", &T::PlotterMarks),
      xmlField("ChipType", &T::ChipType),
      xmlField("Machine", &T::Machine),
      xmlField("BlockSize", &T::BlockSize),
      xmlField("Version", &T::Version),
  };
  return fields;
}

// Reads the children of node that the table names; others are skipped.
template <class R>
errors::Error readFields(const pugi::xml_node& node, const std::vector<XMLField<R>>& fields, R& r) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    for (const XMLField<R>& f : fields) {
      if (f.name != name) continue;
      if (errors::Error err = f.read(child, r)) return err;
      break;
    }
  }
  return nullptr;
}

}  // namespace

errors::Error ReadXML(const pugi::xml_node& node, Element& e) {
  Element read = e;
  if (errors::Error err = readFields(node, elementFields(), read)) return err;
  read.XMLName = node.name();
  e = std::move(read);
  return nullptr;
}

errors::Error ReadXML(const pugi::xml_node& node, Certificate& c) {
  Certificate read = c;
  if (errors::Error err = readFields(node, certificateFields(), read)) return err;
  // Present lists replace the record's; absent ones leave it as it was.
  std::vector<Element> elements;
  std::vector<Zone> zones;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    if (name == "Element") {
      Element e;
      if (errors::Error err = ReadXML(child, e)) return err;
      elements.push_back(std::move(e));
    } else if (name == "Zones") {
      Zone z;
      if (errors::Error err = readFields(child, zoneFields(), z)) return err;
      zones.push_back(std::move(z));
    }
  }
  if (!elements.empty()) read.Elements = std::move(elements);
  if (!zones.empty()) read.Zones = std::move(zones);
  c = std::move(read);
  return nullptr;
}

errors::Error UnmarshalXML(std::string_view xml, Certificate& c) {
  pugi::xml_document doc;
  // A lone white-space text inside an element is the element's value (a
  // blank Data), so it is kept.
  const pugi::xml_parse_result result =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) {
    return errors::Errorf("XML layout: %s at offset %d", result.description(),
                          static_cast<int64_t>(result.offset));
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) return errors::New("XML layout: no document element");
  return ReadXML(root, c);
}

}  // namespace omnix::certificate
