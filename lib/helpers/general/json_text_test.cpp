#include "lib/helpers/general/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "lib/json/json.h"

namespace omnix::helpers {
namespace {

std::string Quote(std::string_view s) {
  std::string out;
  AddJSONStringToBuilder(out, s);
  return out;
}

TEST(AddJSONStringToBuilderTest, Escapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"back\\slash", R"("back\\slash")"},
      {"\t\n\r", R"("\t\n\r")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"\xff"
       "a\xc3",
       R"("\ufffda\ufffd")"},                // one escape per bad byte
      {"\xe2\x82", R"("\ufffd\ufffd")"},     // a cut sequence: two bad bytes
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD stays
      {"M\u00fcller \u20ac", "\"M\u00fcller \u20ac\""},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(Quote(s), want) << s;

  std::string builder = "x";
  AddJSONStringToBuilder(builder, "y");
  EXPECT_EQ(builder, "x\"y\"");  // appends
}

TEST(AddJSONStringToBuilderTest, FollowsTheTables) {
  for (int c = 0; c < 128; ++c) {
    const std::string got = Quote(std::string(1, static_cast<char>(c)));
    const bool unescaped = got.size() == 3;
    EXPECT_EQ(unescaped, htmlSafeSet[c]) << c;
    if (!unescaped && got.size() == 8) {  // the \u00xx form
      EXPECT_EQ(got.substr(1, 6), std::string("\\u00") + hexChars[c >> 4] + hexChars[c & 0xF]);
    }
  }
  EXPECT_EQ(hexChars, "0123456789abcdef");
}

TEST(MapSliceTest, OrderDuplicatesAndNesting) {
  MapSlice inner = NewMapSlice(1);
  inner.Append("z", 1);
  MapSlice m = NewMapSlice(8);
  EXPECT_GE(m.Items.capacity(), 8u);
  m.Append("b", "text<&>");
  m.Append("a", int64_t{-3});
  m.Append("b", true);  // duplicates are all written
  m.Append("n", nullptr);
  m.Append("x", JSONValue());
  m.Append("f", 1.5);
  m.Append("list", std::vector<int>{1, 2});
  m.Append("map", std::map<std::string, std::string>{{"k", "v"}});
  m.Append("in", inner);
  {
    const std::string gone = "view";
    m.Append("<key>\u2028", std::string_view(gone));  // kept as a copy
  }

  auto [json, err] = m.MarshalJSON();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(json, R"({"b":"text\u003c\u0026\u003e","a":-3,"b":true,"n":null,"x":null,"f":1.5,)"
                  R"("list":[1,2],"map":{"k":"v"},"in":{"z":1},"\u003ckey\u003e\u2028":"view"})");

  EXPECT_EQ(NewMapSlice(0).MarshalJSON().value, "{}");
}

TEST(MapSliceTest, SortByBytes) {
  MapSlice m;
  for (std::string_view k : {"b", "ab", "a", "B", "\u00e4", "a"}) m.Append(std::string(k), 0);
  m.Sort();
  std::vector<std::string> keys;
  for (const MapItem& it : m.Items) keys.push_back(it.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "a", "ab", "b", "\u00e4"}));
}

TEST(MapSliceTest, WriterErrorGivesNoOutput) {
  MapSlice inner;
  inner.Append("bad", std::nan(""));
  MapSlice m;
  m.Append("ok", 1);
  m.Append("in", inner);
  auto [json, err] = m.MarshalJSON();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "json: unsupported value: NaN");
  EXPECT_EQ(json, "");

  std::string out = "keep";
  EXPECT_NE(m.AppendMarshalJSON(out), nullptr);
  EXPECT_EQ(out, "keep");
}

TEST(ParseJSONErrorTest, Bodies) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"Error":"not found"})", "not found"},
      {R"({"error":"lower"})", "lower"},
      {R"({"ERROR":"upper","other":[1,2]})", "upper"},
      {R"( {"Error" : "spaced"} )", "spaced"},
      {R"({"Error":""})", R"({"Error":""})"},
      {R"({"Error":5})", R"({"Error":5})"},
      {R"({"Error":null})", R"({"Error":null})"},
      {R"({"Message":"x"})", R"({"Message":"x"})"},
      {R"(["Error"])", R"(["Error"])"},
      {"null", "null"},
      {"Internal Server Error", "Internal Server Error"},
      {R"({"Error":"x"} trailing)", R"({"Error":"x"} trailing)"},
      {"", ""},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(ParseJSONError(body), want) << body;
}

}  // namespace
}  // namespace omnix::helpers
