#include "lib/helpers/general/http_params.h"

#include <gtest/gtest.h>

namespace omnix::helpers {
namespace {

TEST(HTTPParamsTest, ParsingPieces) {
  HTTPParams p;
  p.Parse("a=1&B=two+words&&c&d=&e=%41%2b&bad=%zz&semi=1;x=2&f=x=y&a=2&A=3&g=%4", false);
  struct Case {
    std::string_view key;
    bool exists;
    std::string_view value;
  };
  const Case cases[] = {
      {"a", true, "1"},                              // first value wins, also over other cases
      {"A", true, "1"},                              // getters lower-case the key
      {"b", true, "two words"},                      // '+' is a blank
      {"c", true, ""},                               // no '=': empty value
      {"d", true, ""},          {"e", true, "A+"},   // percent-decoded
      {"bad", false, ""},                            // bad percent sequence: skipped
      {"semi", false, ""},                           // piece with ';': skipped
      {"x", false, ""},         {"f", true, "x=y"},  // split at the first '='
      {"g", false, ""},                              // truncated percent sequence
      {"missing", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.Exists(c.key), c.exists) << c.key;
    EXPECT_EQ(p.GetString(c.key), c.value) << c.key;
  }
}

TEST(HTTPParamsTest, ParseStartsAfresh) {
  HTTPParams p;
  p.Parse("a=1", false);
  p.Parse("b=2", false);
  EXPECT_FALSE(p.Exists("a"));
  EXPECT_EQ(p.GetString("b"), "2");
}

TEST(HTTPParamsTest, UnicodeKeysAndWindows1252Values) {
  HTTPParams p;
  // Key "ÄB" in UTF-8, value "Müller €" in Windows-1252.
  p.Parse("%C3%84B=M%FCller+%80", true);
  EXPECT_EQ(p.GetString("\xC3\xA4\x62"), "M\xC3\xBCller \xE2\x82\xAC");
  EXPECT_EQ(p.GetString("\xC3\x84\x42"), "M\xC3\xBCller \xE2\x82\xAC");

  p.Parse("%C3%84B=M%FCller", false);  // values stay as their bytes
  EXPECT_EQ(p.GetString("\xC3\xA4"
                        "b"),
            "M\xFCller");
}

TEST(HTTPParamsTest, TypedGetters) {
  HTTPParams p;
  p.Parse(
      "i=42&neg=-7&plus=%2B5&sp=+1&f=1.5&big=9223372036854775808&d=12.5&dc=1,5&t=1&tm=-1&y=YES&"
      "ja=Ja&w=wahr&no=0&x=xyz&e=",
      false);
  const std::pair<std::string_view, int64_t> ints[] = {
      {"i", 42}, {"neg", -7}, {"plus", 5}, {"sp", 0}, {"f", 0}, {"big", 0}, {"x", 0}, {"none", 0}};
  for (const auto& [k, want] : ints) EXPECT_EQ(p.GetInt(k), want) << k;

  const std::pair<std::string_view, double> decimals[] = {
      {"d", 12.5}, {"i", 42}, {"dc", 0}, {"x", 0}, {"none", 0}};
  for (const auto& [k, want] : decimals) {
    EXPECT_EQ(p.GetDecimal(k), decimal::Decimal::FromFloat(want)) << k;
  }

  const std::pair<std::string_view, bool> bools[] = {
      {"t", true},   {"tm", true}, {"y", true},  {"ja", true},    {"w", true},
      {"no", false}, {"x", false}, {"e", false}, {"none", false},
  };
  for (const auto& [k, want] : bools) EXPECT_EQ(p.GetBool(k), want) << k;
}

}  // namespace
}  // namespace omnix::helpers
