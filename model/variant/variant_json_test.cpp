#include "model/variant/variant_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <limits>
#include <string>

#include "model/variant/testing.h"
#include "model/variant/variant_map.h"

namespace omnix::variant {
namespace {

using testing::Describe;

struct TextCase {
  std::string in;
  bool hashed;
  std::string want;
};

TEST(ToVariantTest, TextsByShape) {
  const TextCase cases[] = {
      {"2024-05-01", false, "date:2024-05-01"},
      {"2024-05-01 10:00:00", false, "dt:2024-05-01 10:00:00"},
      {"2024-05-01T10:00:00Z", false, "dt:2024-05-01 10:00:00 +00:00"},
      {"2024-05-01T10:00:00+02:00", false, "dt:2024-05-01 10:00:00 +02:00"},
      {"1899-12-30", false, "date:1899-12-30"},
      {"0001-01-01", false, "date:1899-12-30"},  // an empty date becomes the old zero date
      {"2024-5-1", false, "text:2024-5-1"},
      {"2024-05-1x", false, "text:2024-05-1x"},  // the shape fits, the date does not read
      {"2024-05-01T10:00", false, "text:2024-05-01T10:00"},
      {"2024-05-01 25:00:00", false, "text:2024-05-01 25:00:00"},
      {"#2024-05-01#", false, "text:#2024-05-01#"},
      {"hello", false, "text:hello"},
      {"", false, "text:"},
      {"#2024-05-01#", true, "date:2024-05-01"},
      {"x2024-05-01y", true, "date:2024-05-01"},  // the frame is not checked
      {"#2024-05-01 10:00:00#", true, "dt:2024-05-01 10:00:00"},
      {"#2024-05-01T10:00:00Z#", true, "dt:2024-05-01 10:00:00 +00:00"},
      {"#2024-05-01T10:00:00-05:00#", true, "dt:2024-05-01 10:00:00 -05:00"},
      {"2024-05-01", true, "text:2024-05-01"},
      {"#2024-13-45#", true, "date:2025-02-14"},  // ISO dates roll over
      {"#2024-05-xx#", true, "text:#2024-05-xx#"},
      {"#", true, "text:#"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(ToVariant2(boost::json::value(c.in), c.hashed)), c.want)
        << c.in << " hashed " << c.hashed;
  }
}

TEST(ToVariantTest, OtherValues) {
  // Numbers read from JSON text carry no integer kind: every one is a float.
  const std::pair<const char*, const char*> cases[] = {
      {"30", "float:30"},
      {"-2.5", "float:-2.5"},
      {"9007199254740993", "float:9007199254740992"},
      {"18446744073709551615", "float:18446744073709551616"},
      {"-9223372036854775808", "float:-9223372036854775808"},
      {"true", "bool:true"},
      {"false", "bool:false"},
      {"null", "empty"},
      {"[1]", "empty"},
      {"{}", "empty"},
  };
  for (const auto& [json, want] : cases) {
    VariantMap m;
    ASSERT_EQ(m.UnmarshalJSON(std::string(R"({"v":)") + json + "}"), nullptr) << json;
    EXPECT_EQ(Describe(m.at("v")), want) << json;
  }
}

TEST(ToVariantTest, NativeValues) {
  // A native integer keeps its kind and its exact value, beyond 2^53 too;
  // integers of other widths have no Variant kind.
  const std::pair<boost::json::value, const char*> cases[] = {
      {boost::json::value(int64_t{30}), "int:30"},
      {boost::json::value(int64_t{9007199254740993}), "int:9007199254740993"},
      {boost::json::value(std::numeric_limits<int64_t>::min()), "int:-9223372036854775808"},
      {boost::json::value(uint64_t{30}), "empty"},
      {boost::json::value(30.0), "float:30"},
      {boost::json::value(true), "bool:true"},
      {boost::json::value(nullptr), "empty"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(Describe(ToVariant(in)), want) << boost::json::serialize(in);
  }
}

TEST(VariantMapTest, UnmarshalAndGetItem) {
  VariantMap m;
  ASSERT_EQ(m.UnmarshalJSON(R"({"Name":"Anna","Age":30,"X":null,"Born":"2001-02-03",
                                "L":[1],"Ok":true})"),
            nullptr);
  EXPECT_EQ(m.size(), 6u);
  EXPECT_EQ(Describe(m.at("Name")), "text:Anna");
  EXPECT_EQ(Describe(m.at("Age")), "float:30");
  EXPECT_EQ(Describe(m.at("X")), "empty");
  EXPECT_EQ(Describe(m.at("Born")), "date:2001-02-03");
  EXPECT_EQ(Describe(m.at("L")), "empty");
  EXPECT_EQ(Describe(m.at("Ok")), "bool:true");

  auto [v, found] = m.GetItem("name");
  EXPECT_TRUE(found);
  EXPECT_EQ(Describe(v), "text:Anna");
  EXPECT_TRUE(m.GetItem("X").found);  // present, holding the empty value
  EXPECT_TRUE(m.GetItem("AGE").found);
  auto [none, missing] = m.GetItem("Nam");
  EXPECT_FALSE(missing);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(VariantMapTest, ExactKeyWinsOverCaseFolding) {
  VariantMap m;
  m["Key"] = RInt(1);
  m["KEY"] = RInt(2);
  m["straße"] = RInt(3);
  EXPECT_EQ(Describe(m.GetItem("KEY").value), "int:2");
  EXPECT_EQ(Describe(m.GetItem("Key").value), "int:1");
  EXPECT_EQ(Describe(m.GetItem("key").value), "int:2");  // first in key order
  EXPECT_EQ(Describe(m.GetItem("STRAßE").value), "int:3");
  EXPECT_FALSE(m.GetItem("STRASSE").found);
}

TEST(VariantMapTest, UnmarshalReplacesOrKeeps) {
  VariantMap m;
  m["old"] = RInt(1);
  for (const char* bad : {"", "{", R"({"a":1,})", "[1,2]", "\"text\"", "5"}) {
    EXPECT_NE(m.UnmarshalJSON(bad), nullptr) << bad;
    EXPECT_EQ(m.size(), 1u) << bad;
  }
  ASSERT_EQ(m.UnmarshalJSON(R"({"new":"x"})"), nullptr);
  EXPECT_EQ(m.size(), 1u);
  EXPECT_TRUE(m.GetItem("new").found);
  EXPECT_FALSE(m.GetItem("old").found);
  ASSERT_EQ(m.UnmarshalJSON(R"({"k":1,"k":"last"})"), nullptr);
  EXPECT_EQ(Describe(m.at("k")), "text:last");  // a repeated key: the last one counts
  ASSERT_EQ(m.UnmarshalJSON("null"), nullptr);
  EXPECT_TRUE(m.empty());
}

TEST(VariantMapTest, NumbersBeyondFloatAreRefused) {
  // A float has no infinity in JSON, so such a map could not be written back.
  for (const char* bad : {R"({"a":1e400})", R"({"a":-1e400})", R"({"x":"y","a":1E+309})"}) {
    VariantMap m;
    m["old"] = RInt(1);
    const errors::Error err = m.UnmarshalJSON(bad);
    EXPECT_THAT(errors::Text(err), ::testing::StartsWith("json: cannot unmarshal number ")) << bad;
    EXPECT_THAT(errors::Text(err), ::testing::EndsWith(" into field a of type float64")) << bad;
    ASSERT_EQ(m.size(), 1u) << bad;  // left as it was
    EXPECT_EQ(Describe(m.at("old")), "int:1");
  }
  // The largest float and the smallest steps toward zero still read.
  VariantMap m;
  ASSERT_EQ(m.UnmarshalJSON(R"({"max":1.7976931348623157e308,"tiny":1e-400})"), nullptr);
  EXPECT_EQ(m.at("max").AsFloat64(), std::numeric_limits<double>::max());
  EXPECT_EQ(m.at("tiny").AsFloat64(), 0.0);
}

TEST(VariantMapTest, MarshalJSON) {
  VariantMap m;
  m["b"] = RFloat(0.5);
  m["a"] = RString("<x>");
  m["B"] = Variant();
  m["d"] = testing::Day(2024, 5, 1);
  m["e"] = testing::Dec("1.50");
  m["f"] = RFloat(1e21);
  auto [text, err] = m.MarshalJSON();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(text, R"({"B":null,"a":"\u003cx\u003e","b":0.5,"d":"2024-05-01","e":1.5,"f":1e+21})");
  EXPECT_EQ(VariantMap().MarshalJSON().value, "{}");

  m["nan"] = RFloat(std::numeric_limits<double>::quiet_NaN());
  std::string out = "[";
  EXPECT_NE(m.AppendMarshalJSON(out), nullptr);
  EXPECT_EQ(out, "[");

  // What is written reads back (numbers as floats).
  m.erase("nan");
  VariantMap back;
  ASSERT_EQ(back.UnmarshalJSON(text), nullptr);
  EXPECT_EQ(Describe(back.at("a")), "text:<x>");
  EXPECT_EQ(Describe(back.at("d")), "date:2024-05-01");
  EXPECT_EQ(Describe(back.at("e")), "float:1.5");
}

}  // namespace
}  // namespace omnix::variant
