#include "pdfcraft/barcodes.h"

#include <qrencode.h>
#include <zint.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "pdfcraft/shapes.h"

namespace omnix::pdfcraft {

namespace {

errors::Error Fail(std::string text) { return errors::Foreign(std::move(text)); }

// Code 128 symbol values 0 to 102, then start A (103), start B (104),
// start C (105): bar, space, bar, space, bar, space widths in modules.
constexpr std::array<const char*, 106> kCode128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
// The stop character with its final bar.
constexpr const char* kCode128Stop = "2331112";

constexpr int kStartA = 103;
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kCodeA = 101;  // in set B or C: switch to set A
constexpr int kCodeB = 100;  // in set A or C: switch to set B
constexpr int kCodeC = 99;   // in set A or B: switch to set C
constexpr int kFNC1 = 102;   // in every set

// The function characters as they stand in the text.
constexpr char32_t kRuneFNC1 = 0xF1;
constexpr char32_t kRuneFNC2 = 0xF2;
constexpr char32_t kRuneFNC3 = 0xF3;
constexpr char32_t kRuneFNC4 = 0xF4;

enum class CodeSet { A, B, C };

bool isDigit(char32_t r) { return r >= '0' && r <= '9'; }

// The number of digits from i on.
size_t digitRun(const std::u32string& s, size_t i) {
  size_t n = 0;
  while (i + n < s.size() && isDigit(s[i + n])) ++n;
  return n;
}

// The symbol value of r in set A or B, or -1 when the set has none.
int valueIn(CodeSet set, char32_t r) {
  switch (r) {
    case kRuneFNC1:
      return kFNC1;
    case kRuneFNC2:
      return 97;
    case kRuneFNC3:
      return 96;
    case kRuneFNC4:
      return set == CodeSet::A ? 101 : 100;
    default:
      break;
  }
  if (r < 32) return set == CodeSet::A ? static_cast<int>(r) + 64 : -1;
  if (r < 96) return static_cast<int>(r) - 32;
  if (r < 128) return set == CodeSet::B ? static_cast<int>(r) - 32 : -1;
  return -1;
}

// Set A or B for r, preferring B (lower-case and most text); -1 for none.
int setFor(char32_t r, CodeSet& set) {
  if (valueIn(CodeSet::B, r) >= 0) {
    set = CodeSet::B;
    return 0;
  }
  if (valueIn(CodeSet::A, r) >= 0) {
    set = CodeSet::A;
    return 0;
  }
  return -1;
}

void appendPattern(std::vector<int>& out, const char* pattern) {
  for (const char* p = pattern; *p != 0; ++p) out.push_back(*p - '0');
}

// EAN check digit of the digits before it.
int eanCheck(const std::string& digits) {
  int sum = 0;
  const size_t n = digits.size();
  // Weights 3 and 1 alternate from the digit next to the check digit.
  for (size_t i = 0; i < n; ++i) {
    const int d = digits[n - 1 - i] - '0';
    sum += (i % 2 == 0) ? 3 * d : d;
  }
  return (10 - sum % 10) % 10;
}

}  // namespace

const std::map<char32_t, std::string> code39Chars = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"},
    {'4', "nnnwwnnnw"}, {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"},
    {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"}, {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"},
    {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"}, {'F', "nnwnwwnnn"},
    {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"},
    {'O', "wnnnwnnwn"}, {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"},
    {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"}, {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"},
    {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"}, {'Z', "nwwnwnnnn"},
    {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'*', "nwnnwnwnn"},
    {'$', "nwnwnwnnn"}, {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"},
};

std::vector<Bar> encodeCode39(const std::string& text, double length) {
  const std::string code = "*" + helpers::ToUpper(text) + "*";
  const double n = static_cast<double>(code.size());
  const double wide = length / n / 5.333;
  const double narrow = wide / 3;
  const double gap = narrow;
  std::vector<Bar> bars;
  double pos = 0;
  for (size_t i = 0; i < code.size();) {
    const auto [rune, size] = helpers::utf8::DecodeRune(code, i);
    i += size;
    const auto it = code39Chars.find(rune);
    if (it == code39Chars.end()) continue;
    for (size_t e = 0; e < it->second.size(); ++e) {
      const double width = it->second[e] == 'w' ? wide : narrow;
      if (e % 2 == 0) bars.push_back({pos, width});
      pos += width;
    }
    pos += gap;
  }
  return bars;
}

errors::Result<std::vector<int>> code128Modules(const std::string& text) {
  std::u32string runes;
  for (size_t i = 0; i < text.size();) {
    const auto [rune, size] = helpers::utf8::DecodeRune(text, i);
    runes.push_back(rune);
    i += size;
  }
  if (runes.empty() || runes.size() > 80) {
    return {{},
            Fail("content length should be between 1 and 80 runes but got " +
                 std::to_string(runes.size()))};
  }
  const auto bad = [&] { return Fail("\"" + text + "\" could not be encoded"); };

  std::vector<int> values;
  CodeSet set;
  size_t i = 0;
  if (digitRun(runes, 0) >= 4) {
    set = CodeSet::C;
    values.push_back(kStartC);
  } else {
    // FNC1 to FNC3 stand in either set; the first character that needs one
    // decides.
    size_t k = 0;
    while (k < runes.size() && runes[k] >= kRuneFNC1 && runes[k] <= kRuneFNC3) ++k;
    set = CodeSet::B;
    if (k < runes.size() && setFor(runes[k], set) < 0) return {{}, bad()};
    values.push_back(set == CodeSet::A ? kStartA : kStartB);
  }
  while (i < runes.size()) {
    const char32_t r = runes[i];
    if (set == CodeSet::C) {
      if (digitRun(runes, i) >= 2) {
        values.push_back((static_cast<int>(r) - '0') * 10 + static_cast<int>(runes[i + 1]) - '0');
        i += 2;
        continue;
      }
      if (r == kRuneFNC1) {
        values.push_back(kFNC1);
        ++i;
        continue;
      }
      if (setFor(r, set) < 0) return {{}, bad()};
      values.push_back(set == CodeSet::A ? kCodeA : kCodeB);
      continue;
    }
    const size_t run = digitRun(runes, i);
    if (run >= 4) {
      // An odd digit goes first in the current set so that the rest pairs up.
      if (run % 2 == 1) {
        values.push_back(valueIn(set, r));
        ++i;
      }
      values.push_back(kCodeC);
      set = CodeSet::C;
      continue;
    }
    int v = valueIn(set, r);
    if (v < 0) {
      CodeSet other = set;
      if (setFor(r, other) < 0 || other == set) return {{}, bad()};
      values.push_back(other == CodeSet::A ? kCodeA : kCodeB);
      set = other;
      v = valueIn(set, r);
    }
    values.push_back(v);
    ++i;
  }
  int sum = values[0];
  for (size_t k = 1; k < values.size(); ++k) sum = (sum + static_cast<int>(k) * values[k]) % 103;
  values.push_back(sum % 103);

  std::vector<int> widths;
  widths.reserve(values.size() * 6 + 7);
  for (const int v : values) appendPattern(widths, kCode128Patterns[static_cast<size_t>(v)]);
  appendPattern(widths, kCode128Stop);
  return {std::move(widths), nullptr};
}

errors::Result<std::vector<Bar>> rasterise(const std::vector<int>& widths, double length) {
  double modules = 0;
  for (const int w : widths) modules += w;
  const double w = std::floor(length) * 100;
  if (!(w >= modules)) {
    return {{},
            Fail("can not scale barcode to an image smaller than " +
                 std::to_string(static_cast<int64_t>(modules)) + "x1")};
  }
  const double m = std::floor(w / modules);
  double x = std::floor((w - modules * m) / 2);
  std::vector<Bar> bars;
  bars.reserve(widths.size() / 2 + 1);
  for (size_t i = 0; i < widths.size(); ++i) {
    const double extent = widths[i] * m;
    if (i % 2 == 0 && extent > 0) bars.push_back({x / 100, extent / 100});
    x += extent;
  }
  return {std::move(bars), nullptr};
}

errors::Result<std::vector<Bar>> encodeCode128(const std::string& text, double length) {
  auto [widths, err] = code128Modules(text);
  if (err) return {{}, err};
  return rasterise(widths, length);
}

errors::Result<std::vector<Bar>> encodeEAN13(const std::string& text, double length) {
  std::string digits = text;
  while (digits.size() < 7 || (digits.size() >= 8 && digits.size() <= 11)) digits.insert(0, "0");
  bool allDigits = true;
  for (const char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
  if (!allDigits || (digits.size() != 7 && digits.size() != 12 && digits.size() != 13)) {
    return {{}, Fail("invalid ean code data")};
  }
  if (digits.size() == 13) {
    if (eanCheck(digits.substr(0, 12)) != digits[12] - '0') {
      return {{}, Fail("checksum missmatch")};
    }
    // The encoder adds the check digit it has just been compared with.
    digits.resize(12);
  }

  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(),
                                                                  &ZBarcode_Delete);
  if (!symbol) return {{}, Fail("out of memory")};
  symbol->symbology = BARCODE_EANX;
  const int rc =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(digits.data()),
                      static_cast<int>(digits.size()));
  if (rc >= ZINT_ERROR) return {{}, Fail(std::string("invalid ean code data: ") + symbol->errtxt)};
  // Row 0 holds one bit per module, lowest bit first.
  std::vector<int> widths;
  bool dark = true;
  int run = 0;
  for (int x = 0; x < symbol->width; ++x) {
    const bool set = ((symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1) != 0;
    if (set == dark) {
      ++run;
      continue;
    }
    widths.push_back(run);
    dark = set;
    run = 1;
  }
  widths.push_back(run);
  return rasterise(widths, length);
}

errors::Result<std::vector<Bar>> BarcodeElement::encode(double length) const {
  switch (Type) {
    case kBarcodeCode39:
    case kBarcodeCode39b:
      return {encodeCode39(Text, length), nullptr};
    case kBarcodeEAN:
      return encodeEAN13(Text, length);
    case kBarcodeCode128:
      return encodeCode128(Text, length);
    default:
      return {{}, Fail("unknown barcode type")};
  }
}

errors::Result<std::string> BarcodeElement::Build(pdf::Page& page) const {
  if (Color) {
    Color->Build(page, false);
  } else {
    ColorRGBBlack.Build(page, false);
  }
  page.GraphicsState_q();
  page.GraphicsState_cm(1, 0, 0, 1, Left.Pt(), pageTop(page) - Top.Pt());
  const double a = Rotate * 3.141592653589793 / 180;
  // 0 - sin: a turn by 0 or 180 degrees writes 0, not -0.
  page.GraphicsState_cm(std::cos(a), std::sin(a), 0.0 - std::sin(a), std::cos(a), 0, 0);
  setTransparency(page, Transparency);
  const double width = Width.Pt();
  const double height = Height.Pt();
  auto [bars, err] = encode(Flipped ? height : width);
  if (err) {
    page.GraphicsState_Q();
    return {{}, err};
  }
  for (const auto& bar : bars) {
    if (Flipped) {
      page.Path_re(0, bar.Pos - height, width, bar.Width);
    } else {
      page.Path_re(bar.Pos, -height, bar.Width, height);
    }
  }
  page.Path_f();
  page.GraphicsState_Q();
  return {};
}

errors::Result<QRMatrix> encodeQR(const std::string& text, int64_t recoveryLevel) {
  if (recoveryLevel < 0 || recoveryLevel > 3) return {{}, Fail("unknown recovery level")};
  const auto level = static_cast<QRecLevel>(QR_ECLEVEL_L + recoveryLevel);
  errno = 0;
  // Texts with a NUL byte go in whole as bytes; the others may use the
  // shorter numeric and alphanumeric modes.
  QRcode* code =
      text.find('\0') != std::string::npos
          ? QRcode_encodeData(static_cast<int>(text.size()),
                              reinterpret_cast<const unsigned char*>(text.data()), 0, level)
          : QRcode_encodeString(text.c_str(), 0, level, QR_MODE_8, 1);
  if (code == nullptr) {
    if (errno == ERANGE) return {{}, Fail("content too long to encode")};
    if (text.empty()) return {{}, Fail("no content to encode")};
    return {{}, Fail("could not encode QR code")};
  }
  QRMatrix m;
  m.Size = code->width;
  m.Dark.resize(static_cast<size_t>(code->width) * code->width);
  for (size_t i = 0; i < m.Dark.size(); ++i) m.Dark[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return {std::move(m), nullptr};
}

errors::Result<std::string> QRCodeElement::Build(pdf::Page& page) const {
  auto [matrix, err] = encodeQR(Text, RecoveryLevel);
  if (err) return {{}, err};
  page.GraphicsState_q();
  if (Color) {
    Color->Build(page, false);
  } else {
    ColorRGBBlack.Build(page, false);
  }
  moveAndTurn(page, Left.Pt(), pageTop(page) - Top.Pt(), Rotate);
  setTransparency(page, Transparency);
  const double s = Size.Pt() / matrix.Size;
  for (int y = 0; y < matrix.Size; ++y) {
    for (int x = 0; x < matrix.Size; ++x) {
      if (!matrix.Dark[static_cast<size_t>(y) * matrix.Size + x]) continue;
      page.Path_re(x * s, -s * (y + 1), s, s);
    }
  }
  page.Path_f();
  page.GraphicsState_Q();
  return {};
}

}  // namespace omnix::pdfcraft
