// Raw data fields: every name with its text form and kind, the record texts
// of both line formats and the JSON object, values shared by the whole list,
// and a context without a passing.
#include "omnixserver/pkg/events/engine/fields/rawdatafields/rawdata_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"

namespace omnix::rawdatafields {
namespace {

using engine::testing::OpenEvent;

decimal::Decimal dec(std::string_view s) {
  auto [d, err] = decimal::Decimal::FromString(s);
  EXPECT_EQ(err, nullptr) << s;
  return d;
}

// A passing of the participant with bib 17 at Finish, with an empty
// transponder, loop 0 and no order ID or status flags.
class RawDataFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const gen::PartID p = ev.Add(17, 0);
    auto [recordID, err] = ev->PartIDs()->IDByPID(p);
    ASSERT_EQ(err, nullptr);
    model::RawData rd;
    rd.ID = 12;
    rd.PID = recordID;
    rd.TimingPoint = "Finish";
    rd.Time = dec("3725.5");
    model::Passing& ps = rd.Passing;
    ps.Hits = 5;
    ps.RSSI = -60;
    ps.Battery = dec("3.1");
    ps.Temperature = 21;
    ps.WakeupCounter = 7;
    ps.Channel = 2;
    ps.InternalData = "x";
    ps.DeviceID = "D1";
    ps.Port = 3000;
    ps.FileNo = 4;
    ps.PassingNo = 9;
    ps.Customer = 77;
    ps.Position.Latitude = 48.5;
    passing = rd;
  }

  // The field's value in a context holding the passing.
  variant::Variant value(std::string_view name, const model::RawData& rd) {
    gen::GetValueEnv env;
    env.CurrentRawDataEntry = std::make_shared<model::RawData>(rd);
    fields::FieldPtr f = ev.Get(name);
    if (!f) return {};
    return f->GetValue(1, &env);
  }
  std::string text(std::string_view name, const model::RawData& rd) {
    return value(name, rd).toString();
  }

  OpenEvent ev;
  model::RawData passing;
};

TEST_F(RawDataFieldsTest, NamesTextFormsAndKinds) {
  struct Case {
    std::string name;
    std::string text;
    variant::Type kind;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"rd_record", "RD_Record", variant::TypeRString, ""},
      {"RD_RecordV2", "RD_RecordV2", variant::TypeRString, ""},
      {"RD_RECORDJSON", "RD_RecordJSON", variant::TypeRString, ""},
      {"RD_ID", "RD_ID", variant::TypeRInt, "12"},
      {"RD_TimingPoint", "RD_TimingPoint", variant::TypeRString, "Finish"},
      {"RD_Bib", "RD_Bib", variant::TypeRInt, "17"},
      {"RD_IDBib", "RD_Bib", variant::TypeRInt, "17"},
      {"RD_PID", "RD_PID", variant::TypeRInt, std::to_string(passing.PID)},
      {"RD_Transponder", "RD_Transponder", variant::TypeRString, ""},
      {"rd_time", "RD_Time", variant::TypeRDecimal, "3725.5"},
      {"RD_Time", "RD_Time", variant::TypeRDecimal, "3725.5"},
      {"RD_Result", "RD_Result", variant::TypeRInt, "0"},
      {"RD_DeviceID", "RD_DeviceID", variant::TypeRString, "D1"},
      {"RD_DecoderID", "RD_DeviceID", variant::TypeRString, "D1"},
      {"RD_DeviceName", "RD_DeviceName", variant::TypeRString, ""},
      {"RD_DecoderName", "RD_DeviceName", variant::TypeRString, ""},
      {"RD_Hits", "RD_Hits", variant::TypeRInt, "5"},
      {"RD_RSSI", "RD_RSSI", variant::TypeRInt, "-60"},
      {"RD_LoopID", "RD_LoopID", variant::TypeRInt, "0"},
      {"RD_Channel", "RD_Channel", variant::TypeRInt, "2"},
      {"RD_ChannelID", "RD_Channel", variant::TypeRInt, "2"},
      {"RD_OrderID", "RD_OrderID", variant::TypeRInt, "0"},
      {"RD_WakeupCounter", "RD_WakeupCounter", variant::TypeRInt, "7"},
      {"RD_Battery", "RD_Battery", variant::TypeRDecimal, "3.1"},
      {"RD_Temperature", "RD_Temperature", variant::TypeRInt, "21"},
      {"RD_StatusFlags", "RD_StatusFlags", variant::TypeRInt, "0"},
      {"RD_Latitude", "RD_Latitude", variant::TypeRFloat, "48.5"},
      {"RD_Longitude", "RD_Longitude", variant::TypeRFloat, "0"},
      {"RD_Port", "RD_Port", variant::TypeRInt, "3000"},
      {"RD_Invalid", "RD_Invalid", variant::TypeRBool, "0"},
      {"RD_IsMarker", "RD_IsMarker", variant::TypeRBool, "0"},
      {"RD_FileNo", "RD_FileNo", variant::TypeRInt, "4"},
      {"RD_PassingNo", "RD_PassingNo", variant::TypeRInt, "9"},
      {"RD_Customer", "RD_Customer", variant::TypeRInt, "77"},
      {"RD_Received", "RD_Received", variant::TypeRDateTime, ""},
      {"RD_Recevied", "RD_Received", variant::TypeRDateTime, ""},
      {"RD_UTCTime", "RD_UTCTime", variant::TypeRDateTime, ""},
  };
  for (const Case& c : cases) {
    fields::FieldPtr f = ev.Get(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    const auto* rf = dynamic_cast<const Field*>(f->Self(nullptr).get());
    ASSERT_NE(rf, nullptr) << c.name;
    EXPECT_EQ(f->ToString(false, 0), c.text) << c.name;
    const variant::Variant v = value(c.name, passing);
    EXPECT_EQ(variant::GetType(v), c.kind) << c.name;
    if (!c.value.empty()) {
      EXPECT_EQ(v.toString(), c.value) << c.name;
    }
  }
  RawDataFields h(ev->PartIDs());
  for (const std::string n : {"RD_", "RD", "rd_", "RD_Foo", "RD_InternalData", "XRD_Time"}) {
    EXPECT_FALSE(h.GetField(n, fields::kModeAll, nullptr).accepted) << n;
  }
}

TEST_F(RawDataFieldsTest, RecordTexts) {
  EXPECT_EQ(text("RD_Record", passing),
            "12;17;;01:02:05.500;0;5;-60;;0;2;0;7;3.1;21;0;D1;;3000;D1");
  EXPECT_EQ(text("RD_RecordV2", passing),
            "9;17;;01:02:05.500;;5;-60;x;0;2;0;;7;3.1;21;;D1;4;3000;D1");
  // Transponder, device name, loop, order ID and status flags when set.
  model::RawData set = passing;
  set.Passing.Vodiruvizad = "ABC123";
  set.Passing.DeviceName = "Box";
  set.Passing.LoopID = 3;
  set.Passing.OrderID = 44;
  set.Passing.StatusFlags = 2;
  set.Passing.UTCTime = date::FromUnixMilli(1714558272345, date::Location::UTC());
  EXPECT_EQ(text("RD_Record", set),
            "12;ABC123;;01:02:05.500;44;5;-60;;1;2;3;7;3.1;21;2;Box;;3000;D1");
  EXPECT_EQ(text("RD_RecordV2", set),
            "9;ABC123;2024-05-01;10:11:12.345;44;5;-60;x;1;2;3;;7;3.1;21;2;Box;4;3000;D1");
  // A UTC time early in year 1: whole days since 1 January of year 1.
  model::RawData early = passing;
  early.Passing.UTCTime =
      date::FromUnix(-62135596800 + 4 * 86400 + 3661, 999999999, date::Location::UTC());
  EXPECT_EQ(text("RD_RecordV2", early),
            "9;17;0000-00-04;01:01:01.999;;5;-60;x;0;2;0;;7;3.1;21;;D1;4;3000;D1");
  // A passing of no participant has bib 0.
  model::RawData stray = passing;
  stray.PID = 999999;
  EXPECT_EQ(text("RD_Bib", stray), "0");
  EXPECT_EQ(text("RD_Record", stray).substr(0, 6), "12;0;;");
}

TEST_F(RawDataFieldsTest, JSONRecord) {
  model::RawData rd = passing;
  rd.Passing.Vodiruvizad = "<a&b>";
  const std::string json = text("RD_RecordJSON", rd);
  const std::string head =
      "{\"ID\":12,\"PID\":" + std::to_string(rd.PID) +
      ",\"TimingPoint\":\"Finish\",\"Result\":0,\"Time\":3725.5,"
      "\"Invalid\":false,\"Passing\":{\"Vodiruvizad\":\"\\u003ca\\u0026b\\u003e\"";
  EXPECT_EQ(json.substr(0, head.size()), head);
  EXPECT_NE(json.find("\"WUC\":7"), std::string::npos) << json;
  EXPECT_NE(json.find("\"Battery\":3.1"), std::string::npos) << json;
  const std::string tail = "\"UTCTime\":\"0001-01-01T00:00:00Z\"},\"Bib\":17}";
  ASSERT_GE(json.size(), tail.size());
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  EXPECT_EQ(json.find(' '), std::string::npos);
}

TEST_F(RawDataFieldsTest, OnePassingForTheWholeList) {
  gen::PartIDList pids;
  for (gen::PartID p = 1; p <= 500; ++p) pids.push_back(p);
  gen::GetValueEnv env;
  env.CurrentRawDataEntry = std::make_shared<model::RawData>(passing);
  const variant::RList l = ev.Get("RD_Time")->GetValueMulti(pids, &env);
  ASSERT_EQ(l.Len(), 500);
  for (int64_t i = 0; i < l.Len(); ++i) ASSERT_EQ(l.Item(i).toString(), "3725.5") << i;
  // Without a passing every value is empty.
  gen::GetValueEnv none;
  for (gen::GetValueEnv* e : {&none, static_cast<gen::GetValueEnv*>(nullptr)}) {
    const variant::RList empty = ev.Get("RD_Record")->GetValueMulti({1, 2}, e);
    ASSERT_EQ(empty.Len(), 2);
    EXPECT_TRUE(empty.Item(0).IsEmpty());
    EXPECT_TRUE(empty.Item(1).IsEmpty());
  }
  // No dependency: the passing comes from the caller.
  dependency::Dependency d;
  ev.Get("RD_Time")->AddDependency(d);
  EXPECT_TRUE(d.GetEntityIDs().empty());
}

}  // namespace
}  // namespace omnix::rawdatafields
