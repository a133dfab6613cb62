#include "pdfcraft/pdf/composite_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_IDS_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "lib/helpers/utf8.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::pdf {
namespace {

// The identity ToUnicode CMap: every two-byte code is the UTF-16 code unit
// of the same value. Written byte for byte as readers have always got it.
constexpr std::string_view kToUnicode =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo\n"
    "<</Registry (Adobe)\n"
    "/Ordering (UCS)\n"
    "/Supplement 0\n"
    ">> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n"
    "1 beginbfrange\n"
    "<0000> <FFFF> <0000>\n"
    "endbfrange\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end";
static_assert(kToUnicode.size() == 345);

// A FreeType library with one face, released together.
struct FTFace {
  FT_Library lib = nullptr;  // the library instance of this face alone
  FT_Face face = nullptr;    // the parsed face
  ~FTFace() {
    if (face != nullptr) FT_Done_Face(face);
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
};

// Name records of platforms 0 and 3 are UTF-16BE; the others are taken as
// single bytes (Latin-1 is what the Macintosh records of font names hold in
// practice for the ASCII names that matter here).
std::string decodeName(const FT_SfntName& n) {
  std::string out;
  if (n.platform_id == TT_PLATFORM_APPLE_UNICODE || n.platform_id == TT_PLATFORM_MICROSOFT) {
    for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) {
      char32_t c = static_cast<char32_t>(n.string[i] << 8 | n.string[i + 1]);
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n.string_len) {
        const char32_t lo = static_cast<char32_t>(n.string[i + 2] << 8 | n.string[i + 3]);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      helpers::utf8::AppendRune(out, c);
    }
  } else {
    for (FT_UInt i = 0; i < n.string_len; ++i) helpers::utf8::AppendRune(out, n.string[i]);
  }
  return out;
}

int64_t thousandths(int64_t units, int64_t unitsPerEm) { return units * 1000 / unitsPerEm; }

// A font-unit value at 1000 units per em in 26.6 fixed point, to the nearest.
int64_t to26dot6(int64_t units, int64_t unitsPerEm) {
  const int64_t n = units * 64000;
  return (n >= 0 ? n + unitsPerEm / 2 : n - unitsPerEm / 2) / unitsPerEm;
}

// A 26.6 value to the nearest whole thousandth.
int64_t R(int64_t v) { return (v + 32) >> 6; }

errors::Error Fail(std::string text) { return errors::Foreign(text.c_str()); }

// The shared dictionaries of the document, made on first need.
types::Reference getCIDSystemInfo(File& f) {
  if (f.cidSystemInfo.Number == 0) {
    auto info = std::make_shared<types::CIDSystemInfoDictionary>();
    info->Registry = "Adobe";
    info->Ordering = "Identity";
    f.cidSystemInfo = f.creator().AddObject(info);
  }
  return f.cidSystemInfo;
}

errors::Result<types::Reference> getToUnicode(File& f) {
  if (f.toUnicode.Number == 0) {
    auto [stream, err] = types::NewStream(std::string(kToUnicode), std::vector<std::string>{});
    if (err) return {{}, err};
    f.toUnicode = f.creator().AddObject(stream);
  }
  return {f.toUnicode, nullptr};
}

errors::Result<types::Reference> addPlainStream(File& f, std::string data) {
  auto [stream, err] = types::NewStream(std::move(data), std::vector<std::string>{});
  if (err) return {{}, err};
  return {f.creator().AddObject(stream), nullptr};
}

int64_t trueTypeAdvance(const ParsedFont& font, uint32_t gid) {
  return thousandths(font.advance(gid), font.unitsPerEm);
}

int64_t openTypeAdvance(const ParsedFont& font, uint32_t gid) {
  return R(to26dot6(font.advance(gid), font.unitsPerEm));
}

}  // namespace

int64_t calcStemV(int64_t weight) {
  const double w = static_cast<double>(weight) / 65;
  return static_cast<int64_t>(50 + w * w + 0.5);
}

uint32_t ParsedFont::glyph(char32_t r) const {
  if (r < bmpGlyphs.size()) return bmpGlyphs[r];
  const auto it = glyphs.find(r);
  return it == glyphs.end() ? 0 : it->second;
}

int64_t ParsedFont::advance(uint32_t gid) const {
  if (advances.empty()) return 0;
  return gid < advances.size() ? advances[gid] : advances.back();
}

errors::Result<std::shared_ptr<const ParsedFont>> ParseFont(std::string data, bool trueType) {
  auto font = std::make_shared<ParsedFont>();
  font->data = std::move(data);
  FTFace ft;
  if (FT_Init_FreeType(&ft.lib) != 0) return {nullptr, Fail("font: FreeType cannot start")};
  if (FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(font->data.data()),
                         static_cast<FT_Long>(font->data.size()), 0, &ft.face) != 0) {
    return {nullptr, Fail("font: not a TrueType or OpenType font")};
  }
  FT_Face face = ft.face;
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (head == nullptr) return {nullptr, Fail("font: no head table")};
  if (hhea == nullptr) return {nullptr, Fail("font: no hhea table")};
  if (trueType && post == nullptr) return {nullptr, Fail("font: no post table")};
  if (trueType && os2 == nullptr) return {nullptr, Fail("font: no OS/2 table")};
  if (head->Units_Per_EM == 0) return {nullptr, Fail("font: 0 units per em")};
  font->unitsPerEm = head->Units_Per_EM;

  FT_ULong hmtxLen = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_hmtx, 0, nullptr, &hmtxLen) != 0) {
    return {nullptr, Fail("font: no hmtx table")};
  }
  std::string hmtx(hmtxLen, '\0');
  if (FT_Load_Sfnt_Table(face, TTAG_hmtx, 0, reinterpret_cast<FT_Byte*>(hmtx.data()), &hmtxLen) !=
      0) {
    return {nullptr, Fail("font: no hmtx table")};
  }
  const std::size_t entries = std::min<std::size_t>(hhea->number_Of_HMetrics, hmtx.size() / 4);
  font->advances.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    font->advances.push_back(static_cast<uint16_t>(static_cast<unsigned char>(hmtx[4 * i]) << 8 |
                                                   static_cast<unsigned char>(hmtx[4 * i + 1])));
  }

  bool named = false;
  const FT_UInt names = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < names && !named; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) == 0 && n.name_id == TT_NAME_ID_FONT_FAMILY) {
      font->familyName = decodeName(n);
      named = true;
    }
  }
  if (!named) return {nullptr, Fail("font: no family name")};

  font->bmpGlyphs.assign(0x10000, 0);
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    FT_UInt gid = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0;
         c = FT_Get_Next_Char(face, c, &gid)) {
      if (c < font->bmpGlyphs.size()) {
        font->bmpGlyphs[c] = static_cast<uint16_t>(gid);
      } else {
        font->glyphs.emplace(static_cast<char32_t>(c), gid);
      }
    }
  }

  font->xMin = head->xMin;
  font->yMin = head->yMin;
  font->xMax = head->xMax;
  font->yMax = head->yMax;
  font->ascender = hhea->Ascender;
  font->descender = hhea->Descender;
  font->advanceWidthMax = hhea->advance_Width_Max;
  if (os2 != nullptr) {
    font->weightClass = os2->usWeightClass;
    if (os2->version >= 2) {
      font->capHeight = os2->sCapHeight;
      font->xHeight = os2->sxHeight;
    }
  }
  if (post != nullptr) {
    font->italicAngle16 = static_cast<int32_t>(post->italicAngle);
    font->underlinePosition = post->underlinePosition;
    font->underlineThickness = post->underlineThickness;
    font->fixedPitch = post->isFixedPitch != 0;
  }
  return {font, nullptr};
}

std::u32string FontRunes(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto r = helpers::utf8::DecodeRune(text, pos);
    out.push_back(r.rune > 0xFFFF ? U'?' : r.rune);
    pos += r.size;
  }
  return out;
}

// ---- Shared parts ----------------------------------------------------------

errors::Error addCompositeObjects(File& f, CompositeFontBase& font,
                                  std::shared_ptr<types::FontDescriptor> descriptor) {
  auto [toUnicode, err] = getToUnicode(f);
  if (err) return err;
  const std::string& name = font.font->familyName;
  font.descriptor = std::move(descriptor);
  const types::Reference descriptorRef = f.creator().AddObject(font.descriptor);

  font.cidFont = std::make_shared<types::CIDFont>();
  font.cidFont->Subtype.Value = "CIDFontType2";
  font.cidFont->BaseFont = name;
  font.cidFont->CIDSystemInfo = types::MakeRef(getCIDSystemInfo(f));
  font.cidFont->FontDescriptor = descriptorRef;
  font.cidFont->DW = types::MakeInt(750);
  const types::Reference cidRef = f.creator().AddObject(font.cidFont);

  auto type0 = std::make_shared<types::Type0Font>();
  type0->BaseFont = name;
  type0->Encoding = types::MakeName("Identity-H");
  type0->DescendantFonts =
      std::make_shared<types::Array>(std::vector<types::ObjectPtr>{types::MakeRef(cidRef)});
  type0->ToUnicode = toUnicode;
  font.reference = f.creator().AddObject(type0);
  font.file = &f;
  return nullptr;
}

std::string CompositeFontBase::Encode(std::string_view text) {
  const std::u32string runes = FontRunes(text);
  const auto known = [this](char32_t r) {
    return (seen[r >> 6].load(std::memory_order_acquire) >> (r & 63) & 1) != 0;
  };
  if (!std::all_of(runes.begin(), runes.end(), known)) {
    std::lock_guard lock(usedRunesMux);
    for (const char32_t r : runes) {
      if (usedRunes.insert(r).second) {
        seen[r >> 6].fetch_or(uint64_t{1} << (r & 63), std::memory_order_release);
      }
    }
  }
  std::string out;
  out.reserve(runes.size() * 2);
  for (const char32_t r : runes) {
    out.push_back(static_cast<char>(r >> 8));
    out.push_back(static_cast<char>(r & 0xFF));
  }
  return out;
}

std::vector<bool> CompositeFontBase::HasGylph(const std::vector<char32_t>& runes) const {
  std::vector<bool> out;
  out.reserve(runes.size());
  for (const char32_t r : runes) out.push_back(font->glyph(r) != 0);
  return out;
}

std::set<char32_t> CompositeFontBase::UsedRunes() const {
  std::lock_guard lock(usedRunesMux);
  return usedRunes;
}

errors::Error CompositeFontBase::finish() {
  if (finished) return nullptr;
  finished = true;
  return onFinish();
}

errors::Error CompositeFontBase::finishWidthsAndMap(int64_t (*advance)(const ParsedFont&,
                                                                       uint32_t)) {
  const std::set<char32_t> used = UsedRunes();
  const char32_t maxRune = used.empty() ? 0 : *used.rbegin();
  std::string map(2 * static_cast<std::size_t>(maxRune) + 2, '\0');
  auto widths = std::make_shared<types::Array>();
  for (const char32_t r : used) {
    const uint32_t g = font->glyph(r);
    map[2 * r] = static_cast<char>((g >> 8) & 0xFF);
    map[2 * r + 1] = static_cast<char>(g & 0xFF);
    widths->Value.push_back(types::MakeInt(r));
    widths->Value.push_back(types::MakeInt(r));
    widths->Value.push_back(types::MakeInt(advance(*font, g)));
  }
  auto [mapRef, err] = addPlainStream(*file, std::move(map));
  if (err) return err;
  cidFont->CIDToGIDMap = types::MakeRef(mapRef);
  cidFont->W = std::move(widths);
  return nullptr;
}

// ---- TrueType --------------------------------------------------------------

errors::Result<std::shared_ptr<CompositeFont>> NewCompositeFontFromTTF(
    File& f, std::string data, std::shared_ptr<FontHandler> fallback) {
  auto [parsed, err] = ParseFont(std::move(data), true);
  if (err) return {nullptr, err};
  const ParsedFont& p = *parsed;
  const int64_t em = p.unitsPerEm;
  Metrics m;
  m.XMin = thousandths(p.xMin, em);
  m.YMin = thousandths(p.yMin, em);
  m.XMax = thousandths(p.xMax, em);
  m.YMax = thousandths(p.yMax, em);
  m.Ascent = thousandths(p.ascender, em);
  m.Descent = thousandths(p.descender, em);
  m.CapHeight = m.Ascent;
  m.XHeight = m.Ascent;
  m.ItalicAngle = static_cast<double>(p.italicAngle16 >> 16) +
                  static_cast<double>(p.italicAngle16 & 0xFFFF) / 65536;
  m.UnderlinePosition = thousandths(p.underlinePosition, em);
  m.UnderlineThickness = thousandths(p.underlineThickness, em);
  m.Weight = p.weightClass;
  m.IsFixedPitch = p.fixedPitch;
  m.DefaultWidth = thousandths(
      p.advanceWidthMax != 0 ? p.advanceWidthMax : (p.advances.empty() ? 0 : p.advances[0]), em);
  m.TextHeight = 1000.0 * static_cast<double>(p.yMax - p.yMin) / static_cast<double>(em);

  auto d = std::make_shared<types::FontDescriptor>();
  d->FontName = p.familyName;
  d->Flags = 32 + (m.IsFixedPitch ? 1 : 0) + (m.ItalicAngle != 0 ? 64 : 0);
  d->FontBBox = types::Rectangle(static_cast<double>(m.XMin), static_cast<double>(m.YMin),
                                 static_cast<double>(m.XMax), static_cast<double>(m.YMax));
  d->ItalicAngle = m.ItalicAngle;
  d->Ascent = static_cast<double>(m.Ascent);
  d->Descent = static_cast<double>(m.Descent);
  d->CapHeight = static_cast<double>(m.CapHeight);
  d->XHeight = static_cast<double>(m.XHeight);
  d->StemV = static_cast<double>(calcStemV(m.Weight));
  d->MissingWidth = static_cast<double>(m.DefaultWidth);

  auto font = std::shared_ptr<CompositeFont>(new CompositeFont());
  font->font = parsed;
  font->metrics = m;
  font->fallbackFont = std::move(fallback);
  if (auto e = addCompositeObjects(f, *font, std::move(d))) return {nullptr, e};
  f.addFont(font);
  return {font, nullptr};
}

int64_t CompositeFont::GetGlyphAdvance(uint32_t gid) const { return trueTypeAdvance(*font, gid); }

double CompositeFont::GetWidth(std::string_view text, double size) const {
  int64_t sum = 0;
  for (const char32_t r : FontRunes(text)) sum += GetGlyphAdvance(font->glyph(r));
  return static_cast<double>(sum) * size / 1000;
}

double CompositeFont::GetAscent(double size) const {
  return size * static_cast<double>(metrics.Ascent) / 1000;
}
double CompositeFont::GetTop(double size) const {
  return size * static_cast<double>(metrics.YMax) / 1000;
}
double CompositeFont::GetBottom(double size) const {
  return size * static_cast<double>(metrics.YMin) / 1000;
}
double CompositeFont::GetHeight(double size) const { return size * metrics.TextHeight / 1000; }
double CompositeFont::GetUnderlineThickness(double size) const {
  return size * static_cast<double>(metrics.UnderlineThickness) / 1000;
}
double CompositeFont::GetUnderlinePosition(double size) const {
  return size * static_cast<double>(metrics.UnderlinePosition) / 1000;
}

errors::Error CompositeFont::onFinish() {
  // The subset keeps exactly the used glyphs and their components under
  // their own numbers, so the glyph map needs no renumbering.
  hb_blob_t* blob = hb_blob_create(font->data.data(), static_cast<unsigned>(font->data.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) {
    hb_face_destroy(face);
    return Fail("font: subset cannot start");
  }
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  // The layout tables would pull in every glyph a used one can turn into;
  // a PDF shows glyphs by number and never reads them.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : {"GSUB", "GPOS", "GDEF", "morx", "kerx", "kern"}) {
    hb_set_add(drop, hb_tag_from_string(tag, 4));
  }
  hb_set_t* gids = hb_subset_input_glyph_set(input);
  for (const char32_t r : UsedRunes()) hb_set_add(gids, font->glyph(r));
  hb_face_t* subset = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  if (subset == nullptr) return Fail("font: subset failed");
  hb_blob_t* out = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(out, &length);
  std::string program(bytes == nullptr ? "" : std::string(bytes, length));
  hb_blob_destroy(out);
  hb_face_destroy(subset);
  if (program.empty()) return Fail("font: subset failed");

  auto [programRef, err] = addPlainStream(*file, std::move(program));
  if (err) return err;
  descriptor->FontFile2 = programRef;
  return finishWidthsAndMap(trueTypeAdvance);
}

// ---- OpenType --------------------------------------------------------------

errors::Result<std::shared_ptr<CompositeFontOTF>> NewCompositeFontFromOTF(File& f,
                                                                          std::string data) {
  auto [parsed, err] = ParseFont(std::move(data), false);
  if (err) return {nullptr, err};
  const ParsedFont& p = *parsed;
  const int64_t em = p.unitsPerEm;
  auto font = std::shared_ptr<CompositeFontOTF>(new CompositeFontOTF());
  font->font = parsed;
  font->ascent = to26dot6(p.ascender, em);
  font->descent = to26dot6(-p.descender, em);
  font->boxLeft = to26dot6(p.xMin, em);
  font->boxRight = to26dot6(p.xMax, em);
  font->boxUpper = to26dot6(-p.yMax, em);
  font->boxLower = to26dot6(-p.yMin, em);

  auto dict = std::make_shared<types::Dictionary>();
  const auto size = static_cast<int64_t>(p.data.size());
  dict->Set("Length", types::MakeInt(size));
  dict->Set("Length3", types::MakeInt(size));
  dict->Set("Subtype", types::MakeName("OpenType"));
  auto program = std::make_shared<types::StreamObject>();
  program->Dictionary = dict;
  program->Stream = p.data;

  auto d = std::make_shared<types::FontDescriptor>();
  d->FontName = p.familyName;
  d->Flags = 32;
  d->FontBBox = types::Rectangle(
      static_cast<double>(R(font->boxLeft)), static_cast<double>(-R(font->boxLower)),
      static_cast<double>(R(font->boxRight)), static_cast<double>(-R(font->boxUpper)));
  d->Ascent = static_cast<double>(R(font->ascent));
  d->Descent = static_cast<double>(-R(font->descent));
  d->CapHeight = static_cast<double>(R(to26dot6(p.capHeight, em)));
  d->XHeight = static_cast<double>(R(to26dot6(p.xHeight, em)));
  d->FontFile3 = f.creator().AddObject(program);
  if (auto e = addCompositeObjects(f, *font, std::move(d))) return {nullptr, e};
  f.addFont(font);
  return {font, nullptr};
}

double CompositeFontOTF::GetWidth(std::string_view text, double size) const {
  int64_t sum = 0;
  for (const char32_t r : FontRunes(text)) {
    const uint32_t g = font->glyph(r);
    if (g != 0) sum += openTypeAdvance(*font, g);
  }
  return static_cast<double>(sum) * size / 1000;
}

double CompositeFontOTF::GetAscent(double size) const {
  return size * static_cast<double>(R(ascent)) / 1000;
}
double CompositeFontOTF::GetTop(double size) const {
  return size * static_cast<double>(-R(boxUpper)) / 1000;
}
double CompositeFontOTF::GetBottom(double size) const {
  return size * static_cast<double>(-R(boxLower)) / 1000;
}
double CompositeFontOTF::GetHeight(double size) const {
  return size * static_cast<double>(R(boxLower) - R(boxUpper)) / 1000;
}
double CompositeFontOTF::GetUnderlineThickness(double size) const { return size * 100 / 1000; }
double CompositeFontOTF::GetUnderlinePosition(double size) const { return size * -100 / 1000; }

errors::Error CompositeFontOTF::onFinish() {
  return finishWidthsAndMap(
      [](const ParsedFont& p, uint32_t gid) { return thousandths(p.advance(gid), p.unitsPerEm); });
}

}  // namespace omnix::pdfcraft::pdf
