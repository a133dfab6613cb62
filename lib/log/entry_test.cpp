#include "lib/log/entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "lib/log/log.h"
#include "lib/log/test_util.h"
#include "lib/log/testing.h"

namespace omnix::log {
namespace {

using testhook::CaptureWriter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testutil::Norm;

class Position final : public Coords {
 public:
  std::string CoordsString() const override { return "47.5,-8.25"; }
};

// A position that must not be asked: the entry is empty.
class UnaskedPosition final : public Coords {
 public:
  std::string CoordsString() const override {
    ADD_FAILURE() << "position asked by an empty entry";
    return "";
  }
};

class Request final : public RequestContext {
 public:
  std::map<std::string, std::any> values;
  const std::any* Value(const ContextKey& key) const override {
    auto it = values.find(key.name());
    return it == values.end() ? nullptr : &it->second;
  }
};

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override { testhook::ResetWriters(); }
  void TearDown() override { testhook::ResetWriters(); }

  static std::shared_ptr<CaptureWriter> Add(const std::string& name, Level level) {
    auto out = std::make_shared<CaptureWriter>();
    SetWriter(name, WithOutput(out), FormatJSON, level);
    return out;
  }
  // The record of one info call on a single writer at `level` (debug: no
  // caller), between the numeric level and the timestamp.
  static std::string Members(const std::function<void(Entry&)>& build, Level level = DebugLevel) {
    testhook::ResetWriters();
    auto out = Add("default", level);
    Entry e = Info();
    build(e);
    e.Msg("m");
    const auto writes = out->Writes();
    if (writes.size() != 1) return "<" + std::to_string(writes.size()) + " records>";
    const std::string rec = Norm(writes[0]);
    constexpr std::string_view kHead = R"({"log_level":"info","level":1)";
    constexpr std::string_view kTail = R"(,"log_timestamp":"TS","msg":"m"})"
                                       "\n";
    if (!rec.starts_with(kHead) || !rec.ends_with(kTail)) return "<bad record " + rec + ">";
    return rec.substr(kHead.size(), rec.size() - kHead.size() - kTail.size());
  }
};

TEST_F(EntryTest, FieldOperationsWriteTheirKeys) {
  const Position pos;
  const uint8_t v4[] = {192, 168, 0, 1};
  const uint8_t v6[] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const uint8_t mapped[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 7};
  const uint8_t bytes[] = {'a', 0x01, '"', 0xff};
  const int64_t ids[] = {7, -8};
  const std::chrono::system_clock::time_point t =
      std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + std::chrono::hours(10) +
      std::chrono::microseconds(250000);
  struct Case {
    const char* name;
    std::function<void(Entry&)> op;
    std::string want;
  };
  const Case cases[] = {
      {"LogType", [](Entry& e) { e.LogType("t"); }, R"(,"log_type":"t")"},
      {"Category", [](Entry& e) { e.Category("c"); }, R"(,"category":"c")"},
      {"DeviceID", [](Entry& e) { e.DeviceID("d"); }, R"(,"device":"d")"},
      {"EventID", [](Entry& e) { e.EventID("ev"); }, R"(,"eventID":"ev")"},
      {"Customer", [](Entry& e) { e.Customer(42); }, R"(,"customer":42)"},
      {"Customers", [&](Entry& e) { e.Customers(ids); }, R"(,"customers":[7,-8])"},
      {"Customers empty", [](Entry& e) { e.Customers({}); }, R"(,"customers":[])"},
      {"LinkID", [](Entry& e) { e.LinkID(3); }, R"(,"linkID":3)"},
      {"User", [](Entry& e) { e.User("u"); }, R"(,"user":"u")"},
      {"TimingPoint", [](Entry& e) { e.TimingPoint("FINISH"); }, R"(,"timingpoint":"FINISH")"},
      {"ExporterID", [](Entry& e) { e.ExporterID(9); }, R"(,"exporterID":9)"},
      {"StatusCode", [](Entry& e) { e.StatusCode(-400); }, R"(,"statusCode":-400)"},
      {"Position", [&](Entry& e) { e.Position(pos); }, R"(,"position":"47.5,-8.25")"},
      {"GeoCoords", [&](Entry& e) { e.GeoCoords("at", pos); }, R"(,"at":"47.5,-8.25")"},
      {"Bool", [](Entry& e) { e.Bool("b", true).Bool("c", false); }, R"(,"b":true,"c":false)"},
      {"Bytes", [&](Entry& e) { e.Bytes("raw", bytes); }, R"(,"raw":"a\u0001\"\ufffd")"},
      {"String escapes",
       [](Entry& e) { e.String("s", "tab\t nl\n <&> \x1f \\ \xc3\xa9 \xed\xa0\x80"); },
       R"(,"s":"tab\t nl\n <&> \u001f \\ )"
       "\xc3\xa9"
       R"( \ufffd\ufffd\ufffd")"},
      {"Duration", [](Entry& e) { e.Duration("d", std::chrono::milliseconds(1500)); },
       R"(,"d":1500)"},
      {"Duration fraction", [](Entry& e) { e.Duration("d", std::chrono::microseconds(250)); },
       R"(,"d":0.25)"},
      {"Float64", [](Entry& e) { e.Float64("f", 0.1).Float64("g", 1e21).Float64("h", -2.5e-7); },
       R"(,"f":0.1,"g":1000000000000000000000,"h":-0.00000025)"},
      {"Float64 special",
       [](Entry& e) {
         e.Float64("n", std::nan("")).Float64("p", INFINITY).Float64("m", -INFINITY);
       },
       R"(,"n":"NaN","p":"+Inf","m":"-Inf")"},
      {"Float32", [](Entry& e) { e.Float32("f", 0.1f); }, R"(,"f":0.1)"},
      {"Ints",
       [](Entry& e) {
         e.Int("a", -1)
             .Int8("b", -128)
             .Int16("c", 32767)
             .Int32("d", -5)
             .Int64("e", std::numeric_limits<int64_t>::min());
       },
       R"(,"a":-1,"b":-128,"c":32767,"d":-5,"e":-9223372036854775808)"},
      {"Uints",
       [](Entry& e) {
         e.Uint("a", 1)
             .Uint8("b", 255)
             .Uint16("c", 65535)
             .Uint32("d", 7)
             .Uint64("e", std::numeric_limits<uint64_t>::max());
       },
       R"(,"a":1,"b":255,"c":65535,"d":7,"e":18446744073709551615)"},
      {"IPAddr", [&](Entry& e) { e.IPAddr("v4", v4).IPAddr("v6", v6).IPAddr("mapped", mapped); },
       R"(,"v4":"192.168.0.1","v6":"2001:db8::1","mapped":"10.0.0.7")"},
      {"Time", [&](Entry& e) { e.Time("t", t); }, R"(,"t":"2024-05-01T10:00:00.250000+00:00")"},
      {"Fields in key order",
       [&](Entry& e) {
         e.Fields({{"b", 2},
                   {"a", "x"},
                   {"c", errors::FieldList{1, true, nullptr}},
                   {"d", errors::FieldMap{{"z", 0.5}, {"y", t}}}});
       },
       R"(,"a":"x","b":2,"c":[1,true,null],"d":{"y":"2024-05-01T10:00:00.250000+00:00","z":0.5})"},
      {"repeated key", [](Entry& e) { e.String("k", "1").String("k", "2"); },
       R"(,"k":"1","k":"2")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Members(c.op), c.want) << c.name;
}

TEST_F(EntryTest, ReqCtxWritesNonEmptyTexts) {
  struct Case {
    const char* name;
    std::map<std::string, std::any> values;
    std::string want;
  };
  const Case cases[] = {
      {"both",
       {{"X-Client-IP", std::string("10.0.0.1")}, {"X-Unique-ID", std::string("u1")}},
       R"(,"remote_address":"10.0.0.1","unique_id":"u1")"},
      {"empty text",
       {{"X-Client-IP", std::string()}, {"X-Unique-ID", std::string("u1")}},
       R"(,"unique_id":"u1")"},
      {"not a text", {{"X-Client-IP", 17}}, ""},
      {"nothing stored", {}, ""},
  };
  for (const Case& c : cases) {
    Request r;
    r.values = c.values;
    EXPECT_EQ(Members([&](Entry& e) { e.ReqCtx(r); }), c.want) << c.name;
  }
}

TEST_F(EntryTest, CallerNamesTheLevelCall) {
  auto out = Add("default", DebugLevel);
  const int line = __LINE__ + 1;
  Info().String("k", "v").Caller().Msg("m");
  EXPECT_THAT(out->Writes(), ElementsAre(HasSubstr(R"("k":"v","caller":")" + std::string(__FILE__) +
                                                   ":" + std::to_string(line) + "\"")));
}

TEST_F(EntryTest, EmptyEntryDoesNothing) {
  auto out = Add("default", ErrorLevel);
  const UnaskedPosition pos;
  Request r;
  Entry e = Info();
  ASSERT_FALSE(e);
  int augmented = 0;
  const Augment count([&augmented](Entry x) {
    ++augmented;
    return x;
  });
  e.Position(pos).GeoCoords("g", pos).ReqCtx(r).Augment(count).Stack().Caller();
  EXPECT_FALSE(e.Prefix("p"));
  e.Msg("m", count);
  e.Msgf("%d", 1);
  e.Err(errors::New("x"), "m");
  EXPECT_EQ(augmented, 0);
  EXPECT_THAT(out->Writes(), IsEmpty());
}

TEST_F(EntryTest, AnEntryIsWrittenOnce) {
  auto out = Add("default", DebugLevel);
  Entry e = Info();
  e.Msg("first");
  e.String("k", "v").Msg("second");
  e.Err(errors::New("x"), "third");
  EXPECT_THAT(out->Writes(), SizeIs(1));
}

TEST_F(EntryTest, PrefixGoesInFrontOfTheMessage) {
  for (int writers : {1, 2}) {
    testhook::ResetWriters();
    auto a = Add("default", DebugLevel);
    if (writers == 2) Add("second", InfoLevel);
    Info().Prefix("P").Msg("M");
    Info().Prefix("P").String("k", "v").Msg("M");
    Info().Prefix("n=").Msgf("%d", 5);
    Info().Prefix("old").Prefix("new:").Msg("M");
    Info().Prefix("P").Err(errors::New("E"), "");
    Info().Prefix("P").Errf(nullptr, "%s", "x");
    EXPECT_THAT(Norm(a->Writes()),
                ElementsAre(R"({"log_level":"info","level":1,"log_timestamp":"TS","msg":"PM"})"
                            "\n",
                            R"({"log_level":"info","level":1,"k":"v","log_timestamp":"TS",)"
                            R"("msg":"PM"})"
                            "\n",
                            R"({"log_level":"info","level":1,"log_timestamp":"TS","msg":"n=5"})"
                            "\n",
                            R"({"log_level":"info","level":1,"log_timestamp":"TS",)"
                            R"("msg":"new:M"})"
                            "\n",
                            R"({"log_level":"info","level":1,"stack":"STACK","error":"E",)"
                            R"("log_timestamp":"TS","msg":"P"})"
                            "\n",
                            R"({"log_level":"info","level":1,"log_timestamp":"TS","msg":"Px"})"
                            "\n"))
        << writers << " writers";
  }
}

TEST_F(EntryTest, PrefixSharesTheRecord) {
  auto out = Add("default", DebugLevel);
  Entry e = Info();
  Entry p = e.Prefix("P");
  e.String("k", "v");  // the same record as p's
  p.Msg("M");
  e.Msg("again");  // already written
  EXPECT_THAT(Norm(out->Writes()),
              ElementsAre(R"({"log_level":"info","level":1,"k":"v","log_timestamp":"TS",)"
                          R"("msg":"PM"})"
                          "\n"));
}

TEST_F(EntryTest, AugmenterResultCountsOnlyForMsg) {
  auto out = Add("default", DebugLevel);
  const Augment prefix([](Entry e) { return e.Prefix("P:"); });
  Info().Augment(prefix).Msg("M");
  Info().Msg("M", prefix);
  Info().Msg("M", String("k", "v"), Fields{{"n", 1}});
  EXPECT_THAT(Norm(out->Writes()),
              ElementsAre(R"({"log_level":"info","level":1,"log_timestamp":"TS","msg":"M"})"
                          "\n",
                          R"({"log_level":"info","level":1,"log_timestamp":"TS","msg":"P:M"})"
                          "\n",
                          R"({"log_level":"info","level":1,"k":"v","n":1,"log_timestamp":"TS",)"
                          R"("msg":"M"})"
                          "\n"));
}

TEST_F(EntryTest, AugmentersRunOncePerMember) {
  Add("a", DebugLevel);
  Add("default", InfoLevel);
  int calls = 0;
  const Augment count([&calls](Entry e) {
    ++calls;
    return e;
  });
  Info().Msg("M", count);
  EXPECT_EQ(calls, 2);
  Info().Augment(count).Msg("M");
  EXPECT_EQ(calls, 4);
}

TEST_F(EntryTest, ErrorVisibilityFollowsTheWriterLevel) {
  const errors::Error err = errors::New("E", errors::Fields{{"b", 2}, {"a", 1}});
  struct Case {
    Level writer;
    std::function<void()> call;
    std::string want;
  };
  const Case cases[] = {
      {InfoLevel, [&] { Warn().String("k", "v").Err(err, "M"); },
       R"({"log_level":"warn","level":2,"k":"v","log_timestamp":"TS","msg":"M"})"},
      {InfoLevel, [&] { Error().Err(err, "M"); },
       R"({"log_level":"error","level":3,"log_timestamp":"TS","msg":"M"})"},
      {InfoLevel, [&] { Error().Errf(err, "M%d", 1); },
       R"({"log_level":"error","level":3,"log_timestamp":"TS","msg":"M1"})"},
      {DebugLevel, [&] { Error().Err(err, "M"); },
       R"({"log_level":"error","level":3,"a":1,"b":2,"stack":"STACK","error":"E",)"
       R"("log_timestamp":"TS","msg":"M"})"},
      {DebugLevel, [&] { Error().Errf(err, ""); },
       R"({"log_level":"error","level":3,"a":1,"b":2,"stack":"STACK","error":"E",)"
       R"("log_timestamp":"TS","msg":"E"})"},
      {DebugLevel, [&] { Error().Err(errors::Foreign("foreign"), "M"); },
       R"({"log_level":"error","level":3,"stack":"STACK","error":"foreign",)"
       R"("log_timestamp":"TS","msg":"M"})"},
  };
  for (const Case& c : cases) {
    testhook::ResetWriters();
    auto out = Add("default", c.writer);
    c.call();
    EXPECT_THAT(Norm(out->Writes()), ElementsAre(c.want + "\n"));
  }

  // Several writers: the writer at info still hides the error.
  testhook::ResetWriters();
  auto debug = Add("a", DebugLevel);
  auto info = Add("default", InfoLevel);
  Warn().String("k", "v").Err(err, "M");
  EXPECT_THAT(debug->Writes(), ElementsAre(HasSubstr(R"("error":"E")")));
  EXPECT_THAT(Norm(info->Writes()), ElementsAre(R"({"log_level":"warn","level":2,"k":"v",)"
                                                R"("log_timestamp":"TS","msg":"M"})"
                                                "\n"));
}

// A prefix entry finishes like the plain entry it wraps, also when it was
// made from an entry that hides errors.
TEST_F(EntryTest, PrefixOfAHidingEntryFinishesAsPlain) {
  auto out = Add("default", InfoLevel);
  Warn().Prefix("P: ").Err(errors::New("E"), "M");
  EXPECT_THAT(out->Writes(), ElementsAre(HasSubstr(R"("error":"E","log_timestamp")")));
}

TEST_F(EntryTest, StackTextBeginsAtTheCaller) {
  auto out = Add("default", DebugLevel);
  const errors::Error err = errors::New("E");
  Error().Err(err, "M");
  ASSERT_THAT(out->Writes(), SizeIs(1));
  // The error package's own frame is left out: the first line is this test.
  EXPECT_THAT(out->Writes()[0], HasSubstr(R"("stack":"Stack:\n    > )"));
  EXPECT_THAT(out->Writes()[0], Not(HasSubstr("errors.New")));
  EXPECT_THAT(out->Writes()[0], HasSubstr("entry_test.cpp"));
}

}  // namespace
}  // namespace omnix::log
