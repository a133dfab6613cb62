#include "lib/helpers/format/format.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace omnix::helpers {
namespace {

// A type that gives its text through String().
struct Money {
  int cents;
  std::string String() const { return Sprintf("%d.%02d", cents / 100, cents % 100); }
};

// A type that gives its text through ToString().
struct Code {
  std::string ToString() const { return "C-7"; }
};

// A type that formats itself per verb.
struct Echo {
  std::string Format(char verb, std::string_view flags, int width) const {
    return Sprintf("<%c%s%d>", verb, flags, width);
  }
};

// An error-like type.
struct Failure {
  std::string Error() const { return "it failed"; }
};

}  // namespace

namespace testns {
// A type outside helpers that takes part through ADL.
struct Color {
  int r, g, b;
};
std::string FormatValue(const Color& c) { return Sprintf("#%02x%02x%02x", c.r, c.g, c.b); }
enum class Level { kLow = 1, kHigh = 2 };
}  // namespace testns

namespace {

struct Case {
  int line;         // where the case is written
  std::string got;  // what Sprintf gave
  std::string want;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
}

#define CASE(want, ...) \
  Case { __LINE__, Sprintf(__VA_ARGS__), want }

TEST(SprintfTest, TextsAndQuoting) {
  const char kUnterminated[2] = {'a', 'b'};
  const std::string abc = "abc";
  const std::string_view xyz = "xyz";
  const char* nul = nullptr;
  Check({
      CASE("abc", "%s", "abc"),
      CASE("abc", "%v", abc),
      CASE("\"abc\"", "%q", "abc"),
      CASE("616263", "%x", "abc"),
      CASE("fff00fff", "%x", "\xff\xf0\x0f\xff"),
      CASE("FFF00FFF", "%X", "\xff\xf0\x0f\xff"),
      CASE("78 79 7a", "% x", xyz),
      CASE("0x78797a", "%#x", xyz),
      CASE("0X78 0X79 0X7A", "%# X", xyz),
      CASE("`abc`", "%#q", "abc"),
      CASE("\"\\n\"", "%#q", "\n"),
      CASE("\"\\a\\b\\f\\r\\n\\t\\v\"", "%q", "\a\b\f\r\n\t\v"),
      CASE("\"abc\\xffdef\"", "%q",
           "abc\xff"
           "def"),
      CASE("\"\\\"\\\\\"", "%q", "\"\\"),
      CASE("\"☺\"", "%q", "\u263a"),
      CASE("\"\\u263a\"", "%+q", "\u263a"),
      CASE("\"\\U0010ffff\"", "%q", "\U0010ffff"),
      CASE("\"\\x00\\x1f\\x7f\"", "%q", std::string("\0\x1f\x7f", 3)),
      CASE("\"\\u00a0\\u200b\\ufeff\"", "%q", "\u00a0\u200b\ufeff"),
      CASE("\"\uFFFD\"", "%q", "\uFFFD"),
      CASE("\"\\xed\\xa0\\x80\"", "%q", "\xed\xa0\x80"),  // an encoded surrogate is no character
      CASE("\"\\xc0\\xaf\"", "%q", "\xc0\xaf"),           // nor an overlong form
      CASE("  abc", "%5s", "abc"),
      CASE(" ☺", "%2s", "\u263a"),
      CASE("abc  ", "%-5s", "abc"),
      CASE("\"abc\"   ", "%-8q", "abc"),
      CASE("00abc", "%05s", "abc"),
      CASE("000\"abc\"", "%08q", "abc"),
      CASE("abcde", "%.5s", "abcdefghijklmnopqrstuvwxyz"),
      CASE("日本語日本", "%.5s", "日本語日本語"),
      CASE("\"日本語\"", "%.3q", "日本語日本語"),
      CASE("e6", "%.1x", "日本語"),
      CASE("       \"日\"", "%10.1q", "日本語日本語"),
      CASE("%!d(string=hello)", "%d", "hello"),
      CASE("%!s(<nil>)", "%s", nul),
      CASE("", "%s", ""),
      CASE("ab", "%s", kUnterminated),
      CASE("", "%x", ""),
      CASE("   ", "%3x", ""),
  });
}

TEST(SprintfTest, Integers) {
  const uint64_t max64 = std::numeric_limits<uint64_t>::max();
  Check({
      CASE("12345", "%d", 12345),
      CASE("12345", "%v", 12345),
      CASE("-12345", "%d", -12345),
      CASE("     12345", "%10d", 12345),
      CASE("    -12345", "%10d", -12345),
      CASE("    +12345", "%+10d", 12345),
      CASE("0000012345", "%010d", 12345),
      CASE("-000012345", "%010d", -12345),
      CASE("12345     ", "%-10d", 12345),
      CASE("12345     ", "%-010d", 12345),
      CASE("       001", "%010.3d", 1),
      CASE("      -001", "%010.3d", -1),
      CASE("+0", "%+d", 0),
      CASE(" 0", "% d", 0),
      CASE("", "%.0d", 0),
      CASE("", "%.d", 0),
      CASE("   ", "%3.d", 0),
      CASE("18446744073709551615", "%d", max64),
      CASE("-9223372036854775808", "%d", std::numeric_limits<int64_t>::min()),
      CASE("1234", "%o", 01234),
      CASE("01234", "%#o", 01234),
      CASE("0o1234", "%O", 01234),
      CASE("1234abcd", "%x", 0x1234abcd),
      CASE("0x1234abcd", "%#x", 0x1234abcd),
      CASE("1234ABCD", "%X", 0x1234abcd),
      CASE("0X0", "%#X", 0),
      CASE("-ff", "%x", -255),
      CASE("ffffffffffffffff", "%x", max64),
      CASE("111", "%b", 7),
      CASE("-110", "%b", -6),
      CASE("0b111", "%#b", 7),
      CASE("00000000000000000111", "%.20b", 7),
      CASE("            00001234", "%20.8d", 1234),
      CASE("-00001234           ", "%-20.8d", -1234),
      CASE("0x01234abc          ", "%-#20.8x", 0x1234abc),
      CASE("0x" + std::string(63, '0') + "1", "%#064x", 1),
      CASE("-0x" + std::string(62, '0') + "1", "%#064x", -1),
      CASE(std::string(99, '0') + "1", "%0100d", 1),
      CASE("x", "%c", 'x'),
      CASE("ä", "%c", 0xe4),
      CASE("本", "%c", 0x672c),
      CASE("\uFFFD", "%c", 0x110000),
      CASE("                   x", "%20c", 'x'),
      CASE("'x'", "%q", 'x'),
      CASE("'\\x00'", "%q", 0),
      CASE("'\\n'", "%q", '\n'),
      CASE("'\\''", "%q", '\''),
      CASE("'\"'", "%q", '"'),
      CASE("'\\U000c2345'", "%q", 0xc2345),
      CASE("'☺'", "%q", 0x263a),
      CASE("'\\u263a'", "%+q", 0x263a),
      CASE("`x`", "%#q", 'x'),
      CASE("  '…'", "%5q", 0x2026),
      CASE("U+0001", "%U", 1),
      CASE("U+00000002", "%.8U", 2),
      CASE("U+12345", "%U", 0x12345),
      CASE("  U+000ABC", "%10.6U", 0xABC),
      CASE("U+000ABC  ", "%-10.6U", 0xABC),
      CASE("U+000A", "%#U", '\n'),
      CASE("U+0078 'x'", "%#U", 'x'),
      CASE("U+263A '☺'", "%#U", 0x263a),
      CASE("%!t(int=1)", "%t", 1),
      CASE("%!s(int=1)", "%s", 1),
      CASE("255", "%v", uint8_t{255}),
      CASE("-9", "%d", int8_t{-9}),
      CASE("10", "%o", 8u),
      CASE("2", "%v", testns::Level::kHigh),
  });
}

TEST(SprintfTest, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Check({
      CASE("+0.000e+00", "%+.3e", 0.0),
      CASE("+1.000e+00", "%+.3e", 1.0),
      CASE("-1.000", "%+.3f", -1.0),
      CASE("-1.000", "%+.3F", -1.0f),
      CASE("+001.00", "%+07.2f", 1.0),
      CASE("-001.00", "%+07.2f", -1.0),
      CASE("     +1.00", "%+10.2f", 1.0),
      CASE("-1.000E+00", "% .3E", -1.0),
      CASE(" 1.000e+00", "% .3e", 1.0),
      CASE("+0", "%+.3g", 0.0),
      CASE("+1", "%+.3g", 1.0),
      CASE(" 1", "% .3g", 1.0),
      CASE("8388608p-23", "%b", 1.0f),
      CASE("4503599627370496p-52", "%b", 1.0),
      CASE("1.000000e+00", "%e", 1.0),
      CASE("1.234568e+06", "%e", 1234.5678e3),
      CASE("1.234568e-05", "%e", 1234.5678e-8),
      CASE("-1.000000e-09", "%e", -1e-9),
      CASE("1234567.800000", "%f", 1234.5678e3),
      CASE("0.000012", "%f", 1234.5678e-8),
      CASE("-0.000000", "%f", -1e-9),
      CASE("1.2345678e+06", "%g", 1234.5678e3),
      CASE("1.2345678e+06", "%g", 1234.5678e3f),
      CASE("1.2345678e-05", "%g", 1234.5678e-8),
      CASE("-7", "%g", -7.0),
      CASE("-1e-09", "%g", -1e-9),
      CASE("-1e-09", "%g", -1e-9f),
      CASE("1.2345678E+06", "%G", 1234.5678e3),
      CASE("-1E-09", "%G", -1e-9),
      CASE("        1.234500e+03", "%20.6e", 1.2345e3),
      CASE("      1.23450000e+03", "%20.8e", 1.2345e3),
      CASE("         1234.567890", "%20f", 1.23456789e3),
      CASE("  12345678901.234568", "%20f", 12345678901.23456789),
      CASE("1234.567890         ", "%-20f", 1.23456789e3),
      CASE("          0.00123457", "%20.8f", 1.23456789e-3),
      CASE("1234.56789", "%g", 1.23456789e3),
      CASE("0.00123456789", "%g", 1.23456789e-3),
      CASE("1.23456789e+20", "%g", 1.23456789e20),
      CASE("100000", "%v", 100000.0),
      CASE("1e+06", "%v", 1e6),
      CASE("1.5", "%v", 1.5),
      CASE("0.1", "%v", 0.1f),
      CASE("0.30000000000000004", "%v", 0.1 + 0.2),
      CASE("1e-05", "%v", 0.00001),
      CASE("0.0001", "%v", 0.0001),
      CASE("-0", "%v", -0.0),
      CASE("0", "%v", 0.0),
      CASE("1.23e+03", "%.3g", 1234.0),
      CASE("100", "%.3g", 100.0),
      CASE("2", "%.0f", 2.5),  // exact halves round to even
      CASE("2", "%.0f", 1.5),
      CASE("1.00", "%.2f", 0.999),
      CASE("1.", "%#.0f", 1.0),
      CASE("1.00000", "%#g", 1.0),
      CASE("1.e+00", "%#.0e", 1.0),
      CASE("0x1p+00", "%x", 1.0),
      CASE("0X1.8P+01", "%X", 3.0),
      CASE("                +Inf", "%20e", inf),
      CASE("-Inf                ", "%-20f", -inf),
      CASE("                 NaN", "%20g", nan),
      CASE("                -Inf", "%020f", -inf),
      CASE("                 Inf", "% 020f", inf),
      CASE("NaN", "%+v", nan),  // %+v asks for no sign
      CASE("+Inf", "%v", inf),
      CASE("1." + std::string(100, '0'), "%0.100f", 1.0),
      CASE("-" + std::string(91, '0') + "1.000000", "%0100f", -1.0),
      CASE("%!d(float64=1.5)", "%d", 1.5),
      // Precisions far beyond a double's digits give its exact expansion.
      CASE("1." + std::string(2000, '0'), "%.2000f", 1.0),
      CASE("1." + std::string(1500, '0') + "e+00", "%.1500e", 1.0),
      CASE("0.1000000000000000055511151231257827021181583404541015625", "%.1200g", 0.1),
  });
}

TEST(SprintfTest, OtherValues) {
  const int kArray[3] = {1, 2, 3};
  const std::vector<int> ints = {1, 2, 15};
  const std::array<int, 3> arr = {1, 2, 3};
  const std::vector<std::string> texts = {"a", "b"};
  const std::vector<uint8_t> bytes = {'a', 'b', 'c'};
  const std::vector<std::vector<int>> nested = {{1, 2}, {}, {3}};
  const std::map<std::string, int> m = {{"b", 2}, {"a", 1}};
  const std::map<int, std::vector<std::string>> mv = {{1, {"x"}}};
  const int x = 5;
  const int* null_int = nullptr;
  const auto shared = std::make_shared<Money>(Money{1234});
  const std::shared_ptr<Money> no_money;
  Check({
      CASE("true", "%v", true),
      CASE("false", "%t", false),
      CASE("%!d(bool=true)", "%d", true),
      CASE("  true", "%6t", true),
      CASE("a", "%v", 'a'),
      CASE("a", "%s", 'a'),
      CASE("97", "%d", 'a'),
      CASE("'a'", "%q", 'a'),
      CASE("[1 2 15]", "%v", ints),
      CASE("[0x1 0x2 0xf]", "%#x", ints),
      CASE("[1 2 f]", "%x", ints),
      CASE("[  1   2  15]", "%3d", ints),
      CASE("[1 2 3]", "%v", arr),
      CASE("[2 3]", "%v", std::span<const int>(arr).subspan(1)),
      CASE("[\"a\" \"b\"]", "%q", texts),
      CASE("[%!d(string=a) %!d(string=b)]", "%d", texts),
      CASE("[[1 2] [] [3]]", "%v", nested),
      CASE("[]", "%v", std::vector<int>{}),
      CASE("[97 98 99]", "%v", bytes),
      CASE("[97 98 99]", "%d", bytes),
      CASE("abc", "%s", bytes),
      CASE("\"abc\"", "%q", bytes),
      CASE("616263", "%x", bytes),
      CASE("01 02 03", "% 02x", std::vector<uint8_t>{1, 2, 3}),
      CASE("map[a:1 b:2]", "%v", m),
      CASE("map[\"a\":'\\x01' \"b\":'\\x02']", "%q", m),
      CASE("map[1:[x]]", "%v", mv),
      CASE("map[]", "%v", std::map<int, int>{}),
      CASE("map[2:b 10:a 33:c]", "%v",
           std::unordered_map<int, std::string>{{10, "a"}, {2, "b"}, {33, "c"}}),
      CASE("[1 2 3]", "%v", kArray),
      CASE("[]int", "%T", kArray),
      CASE("<nil>", "%v", std::unique_ptr<Money>()),
      CASE("12.34", "%v", std::make_unique<Money>(Money{1234})),
      CASE("12.34", "%v", Money{1234}),
      CASE("   12.34", "%8s", Money{1234}),
      CASE("\"12.34\"", "%q", Money{1234}),
      CASE("31322e3334", "%x", Money{1234}),
      CASE("%!d(helpers.Money=12.34)", "%d", Money{1234}),
      CASE("12.34", "%v", shared),
      CASE("12.34", "%v", shared.get()),
      CASE("<nil>", "%v", no_money),
      CASE("C-7", "%s", Code{}),
      CASE("it failed", "%v", Failure{}),
      CASE("#0a141e", "%v", testns::Color{10, 20, 30}),
      CASE("[12.34 0.05]", "%v", std::vector<Money>{{1234}, {5}}),
      CASE("<v+#7>", "%+#7v", Echo{}),
      CASE("<s-1>", "%s", Echo{}),
      CASE("<d 0-1>", "% 0d", Echo{}),
      CASE("<nil>", "%v", nullptr),
      CASE("<nil>", "%v", null_int),
      CASE("0x0", "%p", null_int),
      CASE("     <nil>", "%10v", nullptr),
      CASE("%!d(<nil>)", "%d", nullptr),
      CASE("%!p(int=27)", "%p", 27),
      CASE("%!q(*int=<nil>)", "%q", null_int),
  });
  // Addresses.
  const std::string p = Sprintf("%p", &x);
  EXPECT_EQ(p.substr(0, 2), "0x");
  EXPECT_EQ(p, Sprintf("%v", &x));
  EXPECT_EQ(p, "0x" + Sprintf("%#p", &x));
  EXPECT_EQ(p, Sprintf("%#x", reinterpret_cast<uintptr_t>(&x)));
}

TEST(SprintfTest, TypeNames) {
  const std::vector<std::string> texts;
  const std::map<std::string, std::vector<double>> m;
  const int x = 1;
  Check({
      CASE("int", "%T", 1),
      CASE("int64", "%T", int64_t{1}),
      CASE("uint8", "%T", uint8_t{1}),
      CASE("uint", "%T", 1u),
      CASE("int16", "%T", int16_t{1}),
      CASE("float64", "%T", 1.0),
      CASE("float32", "%T", 1.0f),
      CASE("bool", "%T", true),
      CASE("char", "%T", 'a'),
      CASE("string", "%T", "a"),
      CASE("string", "%T", std::string("a")),
      CASE("[]string", "%T", texts),
      CASE("map[string][]float64", "%T", m),
      CASE("  *int", "%6T", &x),
      CASE("<nil>", "%T", nullptr),
      CASE("helpers.Money", "%T", Money{1}),
      CASE("*helpers.Money", "%T", std::make_shared<Money>(Money{1})),
      CASE("helpers.testns.Level", "%T", testns::Level::kLow),
  });
}

TEST(SprintfTest, FormatErrorsAndArgumentIndexes) {
  Check({
      CASE("%!(EXTRA int=2)", "", 2),
      CASE("no args%!(EXTRA string=hello)", "no args", "hello"),
      CASE("1%!(EXTRA int=2, string=x, <nil>)", "%d", 1, 2, "x", nullptr),
      CASE("%!d(MISSING)", "%d"),
      CASE("1 %!s(MISSING)", "%d %s", 1),
      CASE("hello %!(NOVERB)", "%s %", "hello"),
      CASE("hello %!(NOVERB)", "%s %.2", "hello"),
      CASE("%!(NOVERB)%!(EXTRA int=100)", "%-1", 100),
      CASE("%!(NOVERB)%!(EXTRA int=0)", "%017091901790959340919092959340919017929593813360", 0),
      CASE("%!.(int=3)", "%.", 3),
      CASE("%!z(int=3)", "%z", 3),
      CASE("%!w(string=x)", "%w", "x"),
      CASE("100%", "%d%%", 100),
      CASE("%", "%5%"),
      CASE("1", "%[1]d", 1),
      CASE("1", "%[2]d", 2, 1),
      CASE("2 1", "%[2]d %[1]d", 1, 2),
      CASE("    2", "%[2]*[1]d", 2, 5),
      CASE(" 12.00", "%[3]*.[2]*[1]f", 12.0, 2, 6),
      CASE(" 12.00", "%[1]*.[2]*[3]f", 6, 2, 12.0),
      CASE(" 12.000000", "%[1]*[3]f", 10, 99, 12.0),
      CASE("12.000000", "%.[1]*[3]f", 6, 99, 12.0),
      CASE("    12", "%[1]*.[3]f", 6, 3, 12.0),
      CASE("11 12 13 013 014 015", "%d %d %d %#[1]o %#o %#o", 11, 12, 13),
      CASE("%!d(BADINDEX)", "%[d", 2, 1),
      CASE("%!](int=2)d%!(EXTRA int=1)", "%]d", 2, 1),
      CASE("%!d(BADINDEX)", "%[]d", 2, 1),
      CASE("%!d(BADINDEX)", "%[-3]d", 2, 1),
      CASE("%!d(BADINDEX)", "%[99]d", 2, 1),
      CASE("%!(NOVERB)", "%[3]", 2, 1),
      CASE("%!d(BADINDEX)", "%[1].2d", 5, 6),
      CASE("%!d(BADINDEX)", "%[1]2d", 2, 1),
      CASE("%!d(BADINDEX)", "%3.[2]d", 7),
      CASE("%!d(BADINDEX) 2 3", "%[5]d %[2]d %d", 1, 2, 3),
      CASE("1 %!d(BADINDEX) 2", "%d %[3]d %d", 1, 2),
      CASE("%!](BADINDEX)", "%.[]"),
      CASE("  ab", "%*s", 4, "ab"),
      CASE("ab  |", "%*s|", -4, "ab"),
      CASE("%!(BADWIDTH)ab", "%*s", "x", "ab"),
      CASE("%!(BADWIDTH)ab", "%*s", 10000000, "ab"),
      CASE("%!(BADPREC)3", "%.*d", "x", 3),
      CASE("3.142", "%.*f", 3, 3.14159),
      CASE("%!(BADPREC)3.141590", "%.*f", -1, 3.14159),
  });
}

TEST(QuoteTest, Texts) {
  struct QuoteCase {
    std::string in;
    std::string want;
  };
  const QuoteCase cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"tab\there", "\"tab\\there\""},
      {"\x01\x1b", "\"\\x01\\x1b\""},
      {"\xc2\x85", "\"\\u0085\""},      // C1 control
      {"\xe2\x80\xa8", "\"\\u2028\""},  // line separator
      {"\xee\x80\x80", "\"\\ue000\""},  // private use
      {"\xef\xbf\xbf", "\"\\uffff\""},  // noncharacter
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},
      {"Grüße, 東京 😀", "\"Grüße, 東京 😀\""},
      {"\xff", "\"\\xff\""},
      {"\xe2\x82", "\"\\xe2\\x82\""},                    // cut short
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},  // beyond U+10FFFF
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace omnix::helpers
