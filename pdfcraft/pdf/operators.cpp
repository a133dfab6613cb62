// The content operators of a page, one method each, with the tracked state
// that leaves out commands which would not change it.
#include <cmath>
#include <utility>

#include "pdfcraft/pdf/page.h"

namespace omnix::pdfcraft::pdf {

namespace {

// Reals are equal only when exactly equal; a NaN is never equal, so a
// request carrying one is always written.
bool same(double a, double b) { return a == b; }

bool sameList(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

// Sets tracked to v and answers true when they differ.
bool change(double& tracked, double v) {
  if (same(tracked, v)) return false;
  tracked = v;
  return true;
}
bool change(int64_t& tracked, int64_t v) {
  if (tracked == v) return false;
  tracked = v;
  return true;
}

constexpr const char* kGray = "DeviceGray";
constexpr const char* kRGB = "CalRGB";  // compared with later requests only, never written
constexpr const char* kCMYK = "DeviceCMYK";

}  // namespace

// ---- Colour ----

void Page::Color_CS(std::string_view space) {
  auto& c = gs_.StrokingColor;
  if (c.Name == space) return;
  c.Name = space;
  c.Values.clear();
  c.AddName.clear();
  begin();
  name(space);
  op("CS");
}

void Page::Color_cs(std::string_view space) {
  auto& c = gs_.NonStrokingColor;
  if (c.Name == space) return;
  c.Name = space;
  c.Values.clear();
  c.AddName.clear();
  begin();
  name(space);
  op("cs");
}

void Page::Color_SC(std::vector<double> c) {
  auto& t = gs_.StrokingColor;
  if (!t.SetIfNotEqual(std::string(t.Name), "", std::move(c))) return;
  begin();
  for (double v : t.Values) num(v);
  op("SC");
}

void Page::Color_sc(std::vector<double> c) {
  auto& t = gs_.NonStrokingColor;
  if (!t.SetIfNotEqual(std::string(t.Name), "", std::move(c))) return;
  begin();
  for (double v : t.Values) num(v);
  op("sc");
}

void Page::Color_SCN(std::string_view pattern, std::vector<double> c) {
  auto& t = gs_.StrokingColor;
  if (!t.SetIfNotEqual(std::string(t.Name), pattern, std::move(c))) return;
  begin();
  for (double v : t.Values) num(v);
  name(pattern);
  op("SCN");
}

void Page::Color_scn(std::string_view pattern, std::vector<double> c) {
  auto& t = gs_.NonStrokingColor;
  if (!t.SetIfNotEqual(std::string(t.Name), pattern, std::move(c))) return;
  begin();
  for (double v : t.Values) num(v);
  name(pattern);
  op("scn");
}

// The device colours compare in place before building a component list, so
// that a repeated colour costs no allocation.
namespace {
bool holds(const graphicsStateColor& t, const char* space, std::initializer_list<double> v) {
  if (t.Name != space || !t.AddName.empty() || t.Values.size() != v.size()) return false;
  size_t i = 0;
  for (double x : v) {
    if (!same(t.Values[i++], x)) return false;
  }
  return true;
}
void take(graphicsStateColor& t, const char* space, std::initializer_list<double> v) {
  t.Name = space;
  t.AddName.clear();
  t.Values.assign(v);
}
}  // namespace

void Page::Color_G(double gray) {
  if (holds(gs_.StrokingColor, kGray, {gray})) return;
  take(gs_.StrokingColor, kGray, {gray});
  begin();
  num(gray);
  op("G");
}

void Page::Color_g(double gray) {
  if (holds(gs_.NonStrokingColor, kGray, {gray})) return;
  take(gs_.NonStrokingColor, kGray, {gray});
  begin();
  num(gray);
  op("g");
}

void Page::Color_RG(double r, double g, double b) {
  if (holds(gs_.StrokingColor, kRGB, {r, g, b})) return;
  take(gs_.StrokingColor, kRGB, {r, g, b});
  begin();
  num(r);
  num(g);
  num(b);
  op("RG");
}

void Page::Color_rg(double r, double g, double b) {
  if (holds(gs_.NonStrokingColor, kRGB, {r, g, b})) return;
  take(gs_.NonStrokingColor, kRGB, {r, g, b});
  begin();
  num(r);
  num(g);
  num(b);
  op("rg");
}

void Page::Color_K(double c, double m, double y, double k) {
  if (holds(gs_.StrokingColor, kCMYK, {c, m, y, k})) return;
  take(gs_.StrokingColor, kCMYK, {c, m, y, k});
  begin();
  num(c);
  num(m);
  num(y);
  num(k);
  op("K");
}

void Page::Color_k(double c, double m, double y, double k) {
  if (holds(gs_.NonStrokingColor, kCMYK, {c, m, y, k})) return;
  take(gs_.NonStrokingColor, kCMYK, {c, m, y, k});
  begin();
  num(c);
  num(m);
  num(y);
  num(k);
  op("k");
}

// ---- Compatibility ----

void Page::Compatibility_BX() {
  begin();
  op("BX");
}
void Page::Compatibility_EX() {
  begin();
  op("EX");
}

// ---- Graphics state ----

void Page::GraphicsState_q() {
  // The saved state and the one continued with are equal copies.
  stack_.push_back(gs_);
  begin();
  op("q");
}

void Page::GraphicsState_Q() {
  // An unbalanced Q is still written: the content is the caller's, and
  // readers ignore it; the tracked state then stays as it is.
  if (!stack_.empty()) {
    gs_ = std::move(stack_.back());
    stack_.pop_back();
  }
  begin();
  op("Q");
}

void Page::GraphicsState_cm(double a, double b, double c, double d, double e, double f) {
  begin();
  num(a);
  num(b);
  num(c);
  num(d);
  num(e);
  num(f);
  op("cm");
}

void Page::GraphicsState_w(double lineWidth) {
  if (!change(gs_.LineWidth, lineWidth)) return;
  begin();
  num(lineWidth);
  op("w");
}

void Page::GraphicsState_J(int64_t lineCap) {
  if (!change(gs_.LineCap, lineCap)) return;
  begin();
  integer(lineCap);
  op("J");
}

void Page::GraphicsState_j(int64_t lineJoin) {
  if (!change(gs_.LineJoin, lineJoin)) return;
  begin();
  integer(lineJoin);
  op("j");
}

void Page::GraphicsState_M(double miterLimit) {
  if (!change(gs_.MiterLimit, miterLimit)) return;
  begin();
  num(miterLimit);
  op("M");
}

void Page::GraphicsState_d(std::vector<double> dashArray, double dashPhase) {
  if (same(gs_.DashPhase, dashPhase) && sameList(gs_.DashArray, dashArray)) return;
  gs_.DashPhase = dashPhase;
  gs_.DashArray = std::move(dashArray);
  begin();
  content_.push_back('[');
  for (size_t i = 0; i < gs_.DashArray.size(); ++i) {
    if (i > 0) content_.push_back(' ');
    AppendReal(content_, gs_.DashArray[i]);
  }
  content_.append("] ");
  num(dashPhase);
  op("d");
}

void Page::GraphicsState_ri(std::string_view intent) {
  if (gs_.Intent == intent) return;
  gs_.Intent = intent;
  begin();
  name(intent);
  op("ri");
}

void Page::GraphicsState_i(double flatness) {
  if (!change(gs_.Flatness, flatness)) return;
  begin();
  num(flatness);
  op("i");
}

void Page::GraphicsState_gs(std::string_view dictName) {
  // The dictionary may set any of these, so each becomes a value that no
  // request carries and is written again when next requested. Dash pattern
  // and text state are kept.
  gs_.StrokingColor = {};
  gs_.NonStrokingColor = {};
  gs_.LineWidth = -1;
  gs_.MiterLimit = -1;
  gs_.Flatness = -1;
  gs_.LineCap = -1;
  gs_.LineJoin = -1;
  gs_.Intent.assign(1, '-');
  begin();
  name(dictName);
  op("gs");
}

// ---- XObjects and inline images ----

void Page::XObject_Do(const types::Reference& img) {
  AddProcSets({"ImageB", "ImageC", "ImageI"});
  const std::string key = AddXObject(img);
  begin();
  name(key);
  op("Do");
}

void Page::InlineImage_BI() {
  begin();
  op("BI");
}
void Page::InlineImage_ID() {
  begin();
  op("ID");
}
void Page::InlineImage_EI() {
  begin();
  op("EI");
}

// ---- Marked content ----

void Page::MarkedContent_MP(std::string_view tag) {
  begin();
  name(tag);
  op("MP");
}
void Page::MarkedContent_DP(std::string_view tag, std::string_view properties) {
  begin();
  name(tag);
  name(properties);
  op("DP");
}
void Page::MarkedContent_BMC(std::string_view tag) {
  begin();
  name(tag);
  op("BMC");
}
void Page::MarkedContent_BDC(std::string_view tag, std::string_view properties) {
  begin();
  name(tag);
  name(properties);
  op("BDC");
}
void Page::MarkedContent_EMC() {
  begin();
  op("EMC");
}

// ---- Paths ----

void Page::Path_m(double x, double y) {
  begin();
  num(x);
  num(y);
  op("m");
}
void Page::Path_l(double x, double y) {
  begin();
  num(x);
  num(y);
  op("l");
}
void Page::Path_c(double x1, double y1, double x2, double y2, double x3, double y3) {
  begin();
  num(x1);
  num(y1);
  num(x2);
  num(y2);
  num(x3);
  num(y3);
  op("c");
}
void Page::Path_v(double x2, double y2, double x3, double y3) {
  begin();
  num(x2);
  num(y2);
  num(x3);
  num(y3);
  op("v");
}
void Page::Path_y(double x1, double y1, double x3, double y3) {
  begin();
  num(x1);
  num(y1);
  num(x3);
  num(y3);
  op("y");
}
void Page::Path_h() {
  begin();
  op("h");
}
void Page::Path_re(double x, double y, double width, double height) {
  begin();
  num(x);
  num(y);
  num(width);
  num(height);
  op("re");
}

// Painting operators name the procedure set "PDF"; f* is left without it,
// as the documents this library has always written did.
void Page::Path_S() {
  AddProcSets({"PDF"});
  begin();
  op("S");
}
void Page::Path_s() {
  AddProcSets({"PDF"});
  begin();
  op("s");
}
void Page::Path_f() {
  AddProcSets({"PDF"});
  begin();
  op("f");
}
void Page::Path_F() {
  AddProcSets({"PDF"});
  begin();
  op("F");
}
void Page::Path_fstar() {
  begin();
  op("f*");
}
void Page::Path_B() {
  AddProcSets({"PDF"});
  begin();
  op("B");
}
void Page::Path_Bstar() {
  AddProcSets({"PDF"});
  begin();
  op("B*");
}
void Page::Path_b() {
  AddProcSets({"PDF"});
  begin();
  op("b");
}
void Page::Path_bstar() {
  AddProcSets({"PDF"});
  begin();
  op("b*");
}
void Page::Path_n() {
  AddProcSets({"PDF"});
  begin();
  op("n");
}
void Page::Shading_sh(std::string_view shading) {
  begin();
  name(shading);
  op("sh");
}

// ---- Text ----

void Page::TextObjects_BT() {
  AddProcSets({"Text"});
  begin();
  op("BT");
}
void Page::TextObjects_ET() {
  begin();
  op("ET");
}
void Page::TextPosition_Td(double tx, double ty) {
  begin();
  num(tx);
  num(ty);
  op("Td");
}
void Page::TextPosition_TD(double tx, double ty) {
  begin();
  num(tx);
  num(ty);
  op("TD");
}
void Page::TextPosition_Tm(double a, double b, double c, double d, double e, double f) {
  begin();
  num(a);
  num(b);
  num(c);
  num(d);
  num(e);
  num(f);
  op("Tm");
}
void Page::TextPosition_Tstar() {
  begin();
  op("T*");
}

void Page::TextShowing_Tj(std::string_view s) {
  const std::string encoded = encode(s);
  begin();
  types::AppendString(content_, encoded);
  content_.push_back(' ');
  op("Tj");
}

void Page::TextShowing_Pos(std::string_view s) {
  const std::string encoded = encode(s);
  begin();
  types::AppendString(content_, encoded);
  content_.push_back(' ');
  op("'");
}

void Page::TextShowing_Quot(double wordSpace, double charSpace, std::string_view s) {
  const std::string encoded = encode(s);
  begin();
  num(wordSpace);
  num(charSpace);
  types::AppendString(content_, encoded);
  content_.push_back(' ');
  op("\"");
}

void Page::TextShowing_TJ(const types::Array& array) {
  types::Array out;
  out.Value.reserve(array.Value.size());
  for (const auto& e : array.Value) {
    if (const auto* s = types::As<types::String>(e.get())) {
      out.Value.push_back(types::MakeString(encode(s->Value)));
    } else {
      out.Value.push_back(e);
    }
  }
  begin();
  out.AppendRawBytes(content_);
  content_.push_back(' ');
  op("TJ");
}

void Page::TextState_Tc(double charSpace) {
  if (!change(gs_.Text.Tc, charSpace)) return;
  begin();
  num(charSpace);
  op("Tc");
}
void Page::TextState_Tw(double wordSpace) {
  if (!change(gs_.Text.Tw, wordSpace)) return;
  begin();
  num(wordSpace);
  op("Tw");
}
void Page::TextState_Tz(double scale) {
  if (!change(gs_.Text.Th, scale)) return;
  begin();
  num(scale);
  op("Tz");
}
void Page::TextState_TL(double leading) {
  if (!change(gs_.Text.Tl, leading)) return;
  begin();
  num(leading);
  op("TL");
}

void Page::TextState_Tf(const std::shared_ptr<FontHandler>& font, double fontSize) {
  const std::string key = AddFont(*font);
  // The font is current for the text that follows even when the command is
  // left out: the text must be encoded for the font the content selects.
  currFont_ = font;
  if (gs_.Text.Tf == key && same(gs_.Text.Tfs, fontSize)) return;
  gs_.Text.Tf = key;
  gs_.Text.Tfs = fontSize;
  begin();
  name(key);
  num(fontSize);
  op("Tf");
}

void Page::TextState_Tr(int64_t mode) {
  if (!change(gs_.Text.Tmode, mode)) return;
  begin();
  integer(mode);
  op("Tr");
}
void Page::TextState_Ts(double rise) {
  if (!change(gs_.Text.Trise, rise)) return;
  begin();
  num(rise);
  op("Ts");
}

// ---- Type 3 glyphs ----

void Page::Type3Font_d0(double wx, double wy) {
  begin();
  num(wx);
  num(wy);
  op("d0");
}
void Page::Type3Font_d1(double wx, double wy, double llx, double lly, double urx, double ury) {
  begin();
  num(wx);
  num(wy);
  num(llx);
  num(lly);
  num(urx);
  num(ury);
  op("d1");
}

}  // namespace omnix::pdfcraft::pdf
