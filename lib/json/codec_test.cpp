#include "lib/json/codec.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace omnix::json {
namespace {

// A value type with its own JSON form, as the model's value types have.
struct Cents {
  int64_t n = 0;  // amount in cents
  std::string MarshalJSON() const {
    return std::to_string(n / 100) + "." + (n % 100 < 10 ? "0" : "") + std::to_string(n % 100);
  }
  errors::Error UnmarshalJSON(std::string_view raw) {
    if (raw.size() >= 2 && raw.front() == '"') raw = raw.substr(1, raw.size() - 2);
    const size_t dot = raw.find('.');
    if (dot == std::string_view::npos) return errors::New("cents: no point in " + std::string(raw));
    n = std::stoll(std::string(raw.substr(0, dot))) * 100 +
        std::stoll(std::string(raw.substr(dot + 1)));
    return nullptr;
  }
};

// A value type with a text form only.
struct Code {
  std::string text;  // upper-case code
  std::string MarshalText() const { return "<" + text + ">"; }
  errors::Error UnmarshalText(std::string_view s) {
    if (s.size() < 2 || s.front() != '<' || s.back() != '>') return errors::New("code: bad text");
    text = std::string(s.substr(1, s.size() - 2));
    return nullptr;
  }
};

enum class Color : int32_t { kNone = 0, kRed = 1, kBlue = 2 };

struct Inner {
  int64_t A = 0;  // first number
  std::string B;  // a text

  static constexpr auto JsonFields() {
    return std::tuple{Field("A", &Inner::A), Field("B", &Inner::B)};
  }
};

struct All {
  bool Flag = false;
  int64_t Int = 0;
  int32_t Small = 0;
  uint8_t Byte = 0;
  double Float = 0;
  std::string Text;
  Color Hue = Color::kNone;
  std::vector<int64_t> List;
  std::vector<uint8_t> Bytes;
  std::vector<bool> Flags;
  std::map<std::string, int64_t> Map;
  std::map<int64_t, std::string> IntMap;
  std::optional<int64_t> Maybe;
  std::optional<std::vector<int64_t>> MaybeList;
  Inner Nested;
  std::vector<Inner> Records;
  Cents Money;
  Code Tag;
  RawJSON Any;

  static constexpr auto JsonFields() {
    using T = All;
    return std::tuple{Field("Flag", &T::Flag),     Field("Int", &T::Int),
                      Field("Small", &T::Small),   Field("Byte", &T::Byte),
                      Field("Float", &T::Float),   Field("Text", &T::Text),
                      Field("Hue", &T::Hue),       Field("List", &T::List),
                      Field("Bytes", &T::Bytes),   Field("Flags", &T::Flags),
                      Field("Map", &T::Map),       Field("IntMap", &T::IntMap),
                      Field("Maybe", &T::Maybe),   Field("MaybeList", &T::MaybeList),
                      Field("Nested", &T::Nested), Field("Records", &T::Records),
                      Field("Money", &T::Money),   Field("Tag", &T::Tag),
                      Field("Any", &T::Any)};
  }
};

// The same members, all marked OmitEmpty.
struct Omitting : All {
  static constexpr auto JsonFields() {
    using T = Omitting;
    constexpr unsigned o = OmitEmpty;
    return std::tuple{Field("Flag", &T::Flag, o),     Field("Int", &T::Int, o),
                      Field("Small", &T::Small, o),   Field("Byte", &T::Byte, o),
                      Field("Float", &T::Float, o),   Field("Text", &T::Text, o),
                      Field("Hue", &T::Hue, o),       Field("List", &T::List, o),
                      Field("Bytes", &T::Bytes, o),   Field("Flags", &T::Flags, o),
                      Field("Map", &T::Map, o),       Field("IntMap", &T::IntMap, o),
                      Field("Maybe", &T::Maybe, o),   Field("MaybeList", &T::MaybeList, o),
                      Field("Nested", &T::Nested, o), Field("Records", &T::Records, o),
                      Field("Money", &T::Money, o),   Field("Tag", &T::Tag, o),
                      Field("Any", &T::Any, o)};
  }
};

constexpr std::string_view kAllEmpty =
    R"({"Flag":false,"Int":0,"Small":0,"Byte":0,"Float":0,"Text":"","Hue":0,"List":null,)"
    R"("Bytes":null,"Flags":null,"Map":null,"IntMap":null,"Maybe":null,"MaybeList":null,)"
    R"("Nested":{"A":0,"B":""},"Records":null,"Money":0.00,"Tag":"\u003c\u003e","Any":null})";

constexpr std::string_view kAllSet =
    R"({"Flag":true,"Int":-9223372036854775808,"Small":2147483647,"Byte":255,"Float":1e-7,)"
    R"("Text":"a\u003cb\u003e\u0026\"\\\n","Hue":2,"List":[1,-2,3],"Bytes":"AQL/",)"
    R"("Flags":[true,false],"Map":{"B":2,"a":1},"IntMap":{"10":"ten","9":"nine"},"Maybe":0,)"
    R"("MaybeList":[],"Nested":{"A":7,"B":"x"},"Records":[{"A":1,"B":""},{"A":2,"B":"y"}],)"
    R"("Money":12.05,"Tag":"\u003cAB\u003e","Any":{"k":[1.50,"\u003c"]}})";

template <class T>
std::string MustMarshal(const T& v) {
  auto [s, err] = Marshal(v);
  EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
  return s;
}

TEST(CodecTest, WritesEveryMemberInOrder) {
  EXPECT_EQ(MustMarshal(All{}), kAllEmpty);

  All a;
  a.Flag = true;
  a.Int = INT64_MIN;
  a.Small = INT32_MAX;
  a.Byte = 255;
  a.Float = 1e-7;
  a.Text = "a<b>&\"\\\n";
  a.Hue = Color::kBlue;
  a.List = {1, -2, 3};
  a.Bytes = {1, 2, 255};
  a.Flags = {true, false};
  a.Map = {{"a", 1}, {"B", 2}};
  a.IntMap = {{9, "nine"}, {10, "ten"}};
  a.Maybe = 0;
  a.MaybeList = std::vector<int64_t>{};
  a.Nested = {7, "x"};
  a.Records = {{1, ""}, {2, "y"}};
  a.Money = {1205};
  a.Tag = {"AB"};
  auto [any, err] = RawJSON::Parse(R"( { "k" : [ 1.50 , "<" ] } )");
  ASSERT_EQ(err, nullptr);
  a.Any = any;
  EXPECT_EQ(MustMarshal(a), kAllSet);
}

// 32-bit floats keep their own shortest digits: 2.6f is 2.6, not the
// digits of the double it widens to.
TEST(CodecTest, Float32) {
  struct Case {
    float v;
    std::string_view json;
  };
  for (const Case& c : {Case{2.6f, "2.6"}, Case{0.1f, "0.1"}, Case{0, "0"}, Case{-1.5f, "-1.5"},
                        Case{16777216.0f, "16777216"}, Case{3e20f, "300000000000000000000"},
                        Case{1e21f, "1e+21"}, Case{1e-7f, "1e-7"}}) {
    auto [text, err] = Marshal(c.v);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(text, c.json);
    float back = -9;
    EXPECT_EQ(Unmarshal(text, back), nullptr) << text;
    EXPECT_EQ(back, c.v) << text;
  }
  float f = 7;
  EXPECT_EQ(Unmarshal("1e-60", f), nullptr);
  EXPECT_EQ(f, 0.0f);
  f = 7;
  EXPECT_NE(Unmarshal("1e39", f), nullptr);
  EXPECT_EQ(f, 7.0f);
  EXPECT_NE(Unmarshal("\"1\"", f), nullptr);
  EXPECT_NE(Marshal(std::nanf("")).err, nullptr);
}

TEST(CodecTest, RoundTrip) {
  for (std::string_view text : {kAllEmpty, kAllSet}) {
    All a;
    ASSERT_EQ(Unmarshal(text, a), nullptr) << text;
    EXPECT_EQ(MustMarshal(a), text);
  }
}

TEST(CodecTest, OmitEmpty) {
  // Empty values are left out; records and own-form values never are.
  EXPECT_EQ(MustMarshal(Omitting{}),
            R"({"Nested":{"A":0,"B":""},"Money":0.00,"Tag":"\u003c\u003e"})");

  // An optional holding an empty value, and an empty optional list, are set.
  Omitting o;
  o.Maybe = 0;
  o.MaybeList = std::vector<int64_t>{};
  o.Float = -0.0;  // equals 0: left out
  o.Hue = Color::kRed;
  EXPECT_EQ(MustMarshal(o),
            R"({"Hue":1,"Maybe":0,"MaybeList":[],"Nested":{"A":0,"B":""},"Money":0.00,)"
            R"("Tag":"\u003c\u003e"})");
}

// Own-form value types decide their emptiness by themselves, whatever else is
// included: a number-like type by equality with its default, a type with
// IsEmpty by that, and a time type (IsZero) never.
TEST(CodecTest, OmitEmptyOwnFormTypes) {
  struct Amount {  // like the model's Decimal
    int64_t raw = 0;
    std::string MarshalJSON() const { return std::to_string(raw); }
    errors::Error UnmarshalJSON(std::string_view) { return nullptr; }
    bool operator==(const Amount&) const = default;
  };
  struct Maybe {  // like the model's Variant
    int64_t n = -1;
    std::string MarshalJSON() const { return std::to_string(n); }
    errors::Error UnmarshalJSON(std::string_view) { return nullptr; }
    bool IsEmpty() const { return n < 0; }
  };
  struct Day {  // like the model's dates and instants
    int64_t n = 0;
    std::string MarshalText() const { return std::to_string(n); }
    errors::Error UnmarshalText(std::string_view) { return nullptr; }
    bool IsZero() const { return n == 0; }
    bool operator==(const Day&) const = default;
  };
  struct Rec {
    Amount A;
    Maybe M;
    Day D;
    static constexpr auto JsonFields() {
      return std::tuple{Field("A", &Rec::A, OmitEmpty), Field("M", &Rec::M, OmitEmpty),
                        Field("D", &Rec::D, OmitEmpty)};
    }
  };
  EXPECT_EQ(MustMarshal(Rec{}), R"({"D":"0"})");
  EXPECT_EQ(MustMarshal(Rec{{5}, {0}, {2}}), R"({"A":5,"M":0,"D":"2"})");
}

TEST(CodecTest, KeysWithoutRegardToCase) {
  struct Keys {
    int64_t Name = 0;
    int64_t name = 0;
    int64_t Sort = 0;
    int64_t Kelvin = 0;
    static constexpr auto JsonFields() {
      return std::tuple{Field("Name", &Keys::Name), Field("name", &Keys::name),
                        Field("Sort", &Keys::Sort), Field("Kelvin", &Keys::Kelvin)};
    }
  };
  struct Case {
    std::string json;
    int64_t Name, name, Sort, Kelvin;
  };
  const Case cases[] = {
      {R"({"Name":1,"name":2})", 1, 2, 0, 0},  // exact matches win
      {R"({"NAME":3})", 3, 0, 0, 0},           // else the first folded match
      {R"({"sORT":4,"kelvin":5})", 0, 0, 4, 5},
      {"{\"\xC5\xBFort\":6}", 0, 0, 6, 0},  // long s folds to s
      {"{\"\xE2\x84\xAA"
       "elvin\":7}",
       0, 0, 0, 7},  // Kelvin sign folds to k
      {R"({"Unknown":1,"Nam":2,"Names":3})", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Keys k;
    ASSERT_EQ(Unmarshal(c.json, k), nullptr) << c.json;
    EXPECT_EQ(k.Name, c.Name) << c.json;
    EXPECT_EQ(k.name, c.name) << c.json;
    EXPECT_EQ(k.Sort, c.Sort) << c.json;
    EXPECT_EQ(k.Kelvin, c.Kelvin) << c.json;
  }
}

TEST(CodecTest, ReadingKeepsWhatIsNotInTheText) {
  All a;
  a.Int = 5;
  a.Text = "kept";
  a.List = {1};
  a.Maybe = 3;
  a.Map = {{"x", 1}};
  a.Nested = {1, "n"};
  a.Money = {250};
  ASSERT_EQ(Unmarshal(R"({"Int":null,"Text":null,"Nested":null,"Money":null,"Flag":true})", a),
            nullptr);
  EXPECT_EQ(a.Int, 5);
  EXPECT_EQ(a.Text, "kept");
  EXPECT_EQ(a.Nested.B, "n");
  EXPECT_EQ(a.Money.n, 250);
  EXPECT_TRUE(a.Flag);
  EXPECT_EQ(a.List, std::vector<int64_t>{1});

  // null makes lists, maps and optionals absent.
  ASSERT_EQ(Unmarshal(R"({"List":null,"Maybe":null,"Map":null,"Any":null})", a), nullptr);
  EXPECT_TRUE(a.List.empty());
  EXPECT_FALSE(a.Maybe.has_value());
  EXPECT_TRUE(a.Map.empty());
  EXPECT_TRUE(a.Any.IsAbsent());

  // A nested record is read into the value it has; a map takes the new keys.
  ASSERT_EQ(Unmarshal(R"({"Nested":{"A":9},"Map":{"y":2}})", a), nullptr);
  EXPECT_EQ(a.Nested.A, 9);
  EXPECT_EQ(a.Nested.B, "n");
  EXPECT_EQ(a.Map, (std::map<std::string, int64_t>{{"y", 2}}));
}

TEST(CodecTest, MismatchesAreReportedAndSkipped) {
  struct Case {
    std::string json;
    std::string err;
  };
  const Case cases[] = {
      {R"({"Int":"5"})", "json: cannot unmarshal string into field Int of type int64"},
      {R"({"Int":1.5})", "json: cannot unmarshal number 1.5 into field Int of type int64"},
      {R"({"Int":1e2})", "json: cannot unmarshal number 1e2 into field Int of type int64"},
      {R"({"Int":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Int of type int64"},
      {R"({"Small":2147483648})",
       "json: cannot unmarshal number 2147483648 into field Small of type int32"},
      {R"({"Byte":256})", "json: cannot unmarshal number 256 into field Byte of type uint8"},
      {R"({"Byte":-1})", "json: cannot unmarshal number -1 into field Byte of type uint8"},
      {R"({"Flag":1})", "json: cannot unmarshal number 1 into field Flag of type bool"},
      {R"({"Float":1e400})",
       "json: cannot unmarshal number 1e400 into field Float of type float64"},
      {R"({"Text":5})", "json: cannot unmarshal number 5 into field Text of type string"},
      {R"({"List":{}})", "json: cannot unmarshal object into field List of type array"},
      {R"({"List":[1,"x"]})", "json: cannot unmarshal string into field List of type int64"},
      {R"({"Nested":{"A":true}})", "json: cannot unmarshal bool into field Nested.A of type int64"},
      {R"({"Records":[{"B":[]}]})",
       "json: cannot unmarshal array into field Records.B of type string"},
      {R"({"Map":{"a":"b"}})", "json: cannot unmarshal string into field Map.a of type int64"},
      {R"({"IntMap":{"x":"b"}})", "json: cannot unmarshal key x into map key of type int64"},
      {R"({"Bytes":"AQ="})", "illegal base64 data at input byte 3"},
      {R"({"Money":"12"})", "cents: no point in 12"},
      {R"({"Tag":"AB"})", "code: bad text"},
      {R"({"Tag":1})", "json: cannot unmarshal number 1 into field Tag of type string"},
  };
  for (const Case& c : cases) {
    All a;
    a.Int = 1;
    std::string json = c.json;
    json.insert(json.size() - 1, R"(,"Text":"after")");
    if (c.json.find("\"Text\"") != std::string::npos) json = c.json;
    const errors::Error err = Unmarshal(json, a);
    ASSERT_NE(err, nullptr) << json;
    EXPECT_EQ(err->Error(), c.err) << json;
    if (json != c.json) {
      EXPECT_EQ(a.Text, "after") << json;  // the rest is still read
    }
  }

  int64_t top = 0;
  const errors::Error err = Unmarshal(R"("x")", top);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "json: cannot unmarshal string into value of type int64");
}

TEST(CodecTest, SyntaxErrorsAssignNothing) {
  const std::string texts[] = {"",
                               " ",
                               R"({"Int":1)",
                               R"({"Int":1} x)",
                               R"({"Int":01})",
                               R"({"Int":1,})",
                               "{'Int':1}",
                               R"({"Int":1}{})",
                               "nul"};
  for (const std::string& text : texts) {
    All a;
    const errors::Error err = Unmarshal(text, a);
    ASSERT_NE(err, nullptr) << text;
    EXPECT_EQ(err->Error().rfind("json: ", 0), 0u) << err->Error();
    EXPECT_EQ(a.Int, 0) << text;
  }
}

// Runs fn on a thread of its own whose stack has `bytes`, smaller than any
// thread of the server has.
void OnSmallStack(size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* f) -> void* {
    (*static_cast<const std::function<void()>*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Arrays or objects nested `depth` deep, with a number in the innermost one.
std::string Nested(size_t depth, bool objects) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s.append(objects ? "{\"a\":" : "[");
  s.append("1");
  for (size_t i = 0; i < depth; ++i) s.push_back(objects ? '}' : ']');
  return s;
}

TEST(CodecTest, NestingLimitHoldsOnASmallStack) {
  // The parser under the reader recurses once per level, so a deep text
  // must be refused before the native stack runs out, even on a small one.
  OnSmallStack(256 * 1024, [] {
    for (const bool objects : {false, true}) {
      auto [at, err] = RawJSON::Parse(Nested(kMaxNesting, objects));
      EXPECT_EQ(err, nullptr) << objects;
      EXPECT_EQ(at.Bytes(), Nested(kMaxNesting, objects));
      for (const size_t depth : {kMaxNesting + 1, size_t{10'000}, size_t{1'000'000}}) {
        auto [deep, derr] = RawJSON::Parse(Nested(depth, objects));
        EXPECT_EQ(errors::Text(derr), "json: nesting deeper than 128 levels") << depth;
        std::vector<int64_t> list;
        EXPECT_EQ(errors::Text(Unmarshal(Nested(depth, objects), list)),
                  "json: nesting deeper than 128 levels");
      }
    }
  });
}

TEST(CodecTest, Texts) {
  struct Case {
    std::string json;  // a JSON string as read
    std::string text;  // the text held
    std::string back;  // the text written again
  };
  const Case cases[] = {
      {R"("plain")", "plain", R"("plain")"},
      {R"("\u003c\u003e\u0026")", "<>&", R"("\u003c\u003e\u0026")"},
      {R"("<>&")", "<>&", R"("\u003c\u003e\u0026")"},
      {R"("\u00e9\ud83d\ude00\/")", "é😀/", R"("é😀/")"},
      {"\"a\xFF"
       "b\"",
       "a\xEF\xBF\xBD"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},  // bad byte: U+FFFD
      {"\"\xE2\x80\xA8\"", "\xE2\x80\xA8", R"("\u2028")"},
      {R"("tab\tnul\u0000")", std::string("tab\tnul\0", 8), R"("tab\tnul\u0000")"},
  };
  for (const Case& c : cases) {
    std::string s;
    ASSERT_EQ(Unmarshal(c.json, s), nullptr) << c.json;
    EXPECT_EQ(s, c.text) << c.json;
    EXPECT_EQ(MustMarshal(s), c.back) << c.json;
  }
  // Invalid UTF-8 in a written text: one U+FFFD escape per bad byte.
  EXPECT_EQ(MustMarshal(std::string("x\xC0\xAFy")), R"("x\ufffd\ufffdy")");
}

TEST(CodecTest, Bytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string json;
  };
  const Case cases[] = {
      {{}, "null"},
      {{'f'}, R"("Zg==")"},
      {{'f', 'o'}, R"("Zm8=")"},
      {{'f', 'o', 'o'}, R"("Zm9v")"},
      {{1, 2}, R"("AQI=")"},
      {{0xFB, 0xFF, 0xBF}, R"("+/+/")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustMarshal(c.bytes), c.json);
    std::vector<uint8_t> back = {9};
    ASSERT_EQ(Unmarshal(c.json, back), nullptr) << c.json;
    EXPECT_EQ(back, c.bytes) << c.json;
  }
  // An array of numbers is read as well; line breaks in Base64 are skipped.
  std::vector<uint8_t> b;
  ASSERT_EQ(Unmarshal("[1,2,255]", b), nullptr);
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 2, 255}));
  ASSERT_EQ(Unmarshal(R"("Zm9v\r\nZm8=")", b), nullptr);
  EXPECT_EQ(b, (std::vector<uint8_t>{'f', 'o', 'o', 'f', 'o'}));
}

TEST(CodecTest, Base64Faults) {
  struct Case {
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"Zg", "illegal base64 data at input byte 0"},
      {"Zm9", "illegal base64 data at input byte 0"},
      {"Zg=", "illegal base64 data at input byte 3"},
      {"Z===", "illegal base64 data at input byte 1"},
      {"=", "illegal base64 data at input byte 0"},
      {"Zg==Zg==", "illegal base64 data at input byte 4"},
      {"Zg=x", "illegal base64 data at input byte 2"},
      {"Zm9v!", "illegal base64 data at input byte 4"},
      {"Zm-v", "illegal base64 data at input byte 2"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    const errors::Error err = DecodeBase64(c.text, out);
    ASSERT_NE(err, nullptr) << c.text;
    EXPECT_EQ(err->Error(), c.err) << c.text;
  }
}

TEST(CodecTest, Floats) {
  struct Case {
    std::string json;
    double value;
    std::string back;
  };
  const Case cases[] = {
      {"0", 0, "0"},
      {"1.0", 1, "1"},
      {"-2.5e0", -2.5, "-2.5"},
      {"1e21", 1e21, "1e+21"},
      {"123456789012345678901", 123456789012345678901.0, "123456789012345680000"},
      {"0.000001", 1e-6, "0.000001"},
      {"1e-400", 0, "0"},  // too small to represent: 0
  };
  for (const Case& c : cases) {
    double f = -1;
    ASSERT_EQ(Unmarshal(c.json, f), nullptr) << c.json;
    EXPECT_EQ(f, c.value) << c.json;
    EXPECT_EQ(MustMarshal(f), c.back) << c.json;
  }
  All a;
  a.Float = std::nan("");
  auto [s, err] = Marshal(a);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "json: unsupported value: NaN");
  EXPECT_EQ(s, "");
  std::string out = "kept";
  EXPECT_NE(AppendMarshal(out, a), nullptr);
  EXPECT_EQ(out, "kept");
}

TEST(CodecTest, RawJSON) {
  struct Case {
    std::string json;
    std::string kept;
  };
  const Case cases[] = {
      {"12", "12"},
      {"1.50", "1.50"},
      {"-0.0e+5", "-0.0e+5"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {R"( "a<\u0062" )", R"("a\u003cb")"},
      {"true", "true"},
      {R"([ 1 , [ ] , { } , { "a" : null , "b" : [ false ] } ])",
       R"([1,[],{},{"a":null,"b":[false]}])"},
      {"null", ""},  // absent
  };
  for (const Case& c : cases) {
    RawJSON raw = RawJSON::From(std::string("old")).value;
    ASSERT_EQ(Unmarshal(c.json, raw), nullptr) << c.json;
    EXPECT_EQ(raw.Bytes(), c.kept) << c.json;
    EXPECT_EQ(MustMarshal(raw), c.kept.empty() ? "null" : c.kept) << c.json;
  }
  // A value made in code, and read back out.
  auto [raw, err] = RawJSON::From(int64_t{42});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(raw.Bytes(), "42");
  int64_t n = 0;
  ASSERT_EQ(raw.To(n), nullptr);
  EXPECT_EQ(n, 42);
  auto [bad, perr] = RawJSON::Parse("[1,");
  EXPECT_NE(perr, nullptr);
  EXPECT_TRUE(bad.IsAbsent());
}

struct Base {
  int64_t ID = 0;
  std::string Name;
  int64_t Shadowed = 0;
  static constexpr auto JsonFields() {
    return std::tuple{Field("ID", &Base::ID), Field("Name", &Base::Name),
                      Field("Shadowed", &Base::Shadowed)};
  }
};

struct Middle : Base {
  int64_t Extra = 0;
  static constexpr auto JsonFields() {
    return std::tuple{Embed<Base>(), Field("Extra", &Middle::Extra)};
  }
};

struct Outer : Middle {
  std::string Own;
  int64_t Shadow = 0;  // written under the key of Base::Shadowed
  static constexpr auto JsonFields() {
    return std::tuple{Field("Own", &Outer::Own), Embed<Middle>(),
                      Field("Shadowed", &Outer::Shadow)};
  }
};

TEST(CodecTest, EmbeddedRecords) {
  Outer o;
  o.ID = 1;
  o.Name = "n";
  o.Shadowed = 2;
  o.Extra = 3;
  o.Own = "own";
  o.Shadow = 4;
  // Base's members at the top level in their place; the outer key wins.
  const std::string want = R"({"Own":"own","ID":1,"Name":"n","Extra":3,"Shadowed":4})";
  EXPECT_EQ(MustMarshal(o), want);
  Outer back;
  ASSERT_EQ(Unmarshal(want, back), nullptr);
  EXPECT_EQ(back.ID, 1);
  EXPECT_EQ(back.Name, "n");
  EXPECT_EQ(back.Extra, 3);
  EXPECT_EQ(back.Shadow, 4);
  EXPECT_EQ(back.Shadowed, 0);
}

TEST(CodecTest, Containers) {
  std::vector<std::vector<int64_t>> nested = {{1}, {}, {2, 3}};
  EXPECT_EQ(MustMarshal(nested), "[[1],null,[2,3]]");
  std::vector<std::vector<int64_t>> back;
  ASSERT_EQ(Unmarshal("[[1],null,[2,3],[]]", back), nullptr);
  EXPECT_EQ(back, (std::vector<std::vector<int64_t>>{{1}, {}, {2, 3}, {}}));

  std::map<std::string, std::vector<std::string>> m = {{"<", {"a"}}, {"&", {}}};
  EXPECT_EQ(MustMarshal(m), R"({"\u0026":null,"\u003c":["a"]})");

  // Integer keys are ordered by their text.
  std::map<int64_t, int64_t> im = {{-1, 1}, {2, 2}, {10, 3}};
  EXPECT_EQ(MustMarshal(im), R"({"-1":1,"10":3,"2":2})");
  std::map<int64_t, int64_t> imBack;
  ASSERT_EQ(Unmarshal(R"({"-1":1,"10":3,"2":2})", imBack), nullptr);
  EXPECT_EQ(imBack, im);
}

}  // namespace
}  // namespace omnix::json
