#include <date/tz.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "lib/log/format_writers.h"
#include "lib/log/log.h"
#include "lib/log/record_time.h"
#include "lib/log/testing.h"

namespace omnix::log::detail {
namespace {

using testhook::CaptureWriter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr std::string_view kTs = R"("log_timestamp":"2024-05-01T10:00:00.250000+02:00")";

std::string Pad(std::string_view key) {
  std::string s = "\n    " + std::string(key);
  s.append(key.size() + 1 < 27 ? 27 - key.size() : 1, ' ');
  return s;
}

// The console line of one record, plain or coloured.
std::string Console(std::string_view record, bool color = false) {
  auto out = std::make_shared<CaptureWriter>();
  auto [n, err] = NewConsoleWriter(out, color)->Write(record);
  EXPECT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(n, record.size());
  const auto writes = out->Writes();
  return writes.size() == 1 ? writes[0] : "<" + std::to_string(writes.size()) + " writes>";
}

TEST(ConsoleTest, PlainLayout) {
  struct Case {
    const char* name;
    std::string record;
    std::string want;
  };
  const std::string ts(kTs);
  const Case cases[] = {
      {"message and level only", R"({"log_level":"info","level":1,)" + ts + R"(,"msg":"hello"})",
       "INF 2024-05-01 10:00:00.250000 hello  \n"},
      {"no message, no caller, no fields", R"({"log_level":"info",)" + ts + "}",
       "INF 2024-05-01 10:00:00.250000 \n"},
      {"caller", R"({"log_level":"warn",)" + ts + R"(,"msg":"m","caller":"a.cpp:3"})",
       "WRN 2024-05-01 10:00:00.250000 m \n    a.cpp:3\n"},
      // The error is shown quoted but with every quotation mark at its ends
      // removed, the one of a trailing \" too.
      {"error first, level hidden, stack below its name",
       R"({"log_level":"error","level":3,"z":"a b\nc","a":1,)"
       R"("stack":"Stack:\n    > f                        x.cpp:1\n",)"
       R"("error":"x\ny \"q\"",)" +
           ts + R"(,"msg":"m"})",
       "ERR 2024-05-01 10:00:00.250000 m  " + Pad("error") + R"(x\ny \"q\)" + " " + Pad("a") +
           "1 " + " " + Pad("stack") + "\n    > f                        x.cpp:1\n" + " " +
           Pad("z") + "a b\nc\n"},
      {"other values",
       R"({"log_level":"debug",)" + ts +
           R"(,"b":true,"n":null,"l":[1,"a<"],"m":{"k":1.50},"c":"\u0001x","e":"","u":"é"})",
       "DBG 2024-05-01 10:00:00.250000  " + Pad("b") + "true " + Pad("c") + R"("\x01x")" + " " +
           Pad("e") + " " + Pad("l") + R"([1,"a\u003c"])" + " " + Pad("m") + R"({"k":1.50})" + " " +
           Pad("n") + "null " + Pad("u") + "é\n"},
      {"number error is not shown", R"({"error":12})", "??? <nil>  " + Pad("error") + "\n"},
      {"long key", R"({"a_key_of_more_than_27_chars_":1})",
       "??? <nil>  \n    a_key_of_more_than_27_chars_ 1\n"},
      {"numeric level", R"({"log_level":12,)" + ts + "}", "12 2024-05-01 10:00:00.250000 \n"},
      {"unknown level", R"({"log_level":"verbose",)" + ts + "}",
       "??? 2024-05-01 10:00:00.250000 \n"},
      {"level of another kind", R"({"log_level":true,)" + ts + "}",
       "TRU 2024-05-01 10:00:00.250000 \n"},
      {"numeric timestamp", R"({"log_level":"info","log_timestamp":0})",
       "INF 1970-01-01 00:00:00.000000 \n"},
      {"negative numeric timestamp", R"({"log_level":"info","log_timestamp":-1})",
       "INF 1969-12-31 23:59:59.000000 \n"},
      {"fractional timestamp", R"({"log_level":"info","log_timestamp":1.5})", "INF 1.5 \n"},
      {"unparseable timestamp", R"({"log_level":"info","log_timestamp":"yesterday"})",
       "INF yesterday \n"},
      {"out-of-range timestamp",
       R"({"log_level":"info","log_timestamp":"2024-02-30T10:00:00.250000Z"})",
       "INF 2024-02-30T10:00:00.250000Z \n"},
      {"UTC timestamp", R"({"log_level":"info","log_timestamp":"2024-05-01T10:00:00.000001Z"})",
       "INF 2024-05-01 10:00:00.000001 \n"},
      {"only the first object", R"({"msg":"a"} {"msg":"b"})", "??? <nil> a \n"},
      {"null record", "null", "??? <nil> \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Console(c.record), c.want) << c.name;
}

TEST(ConsoleTest, ColouredLayout) {
  const std::string rec = R"({"log_level":"error","level":3,"k":"v",)"
                          R"("stack":"Stack:\n    > f x.cpp:1\n","error":"E",)" +
                          std::string(kTs) + R"(,"msg":"m","caller":"a.cpp:3"})";
  EXPECT_EQ(Console(rec, true),
            "\x1b[1;31mERR\x1b[0m \x1b[90m2024-05-01 10:00:00.250000\x1b[0m m \n    "
            "\x1b[90ma.cpp:3\x1b[0m \x1b[35m" +
                Pad("error") + "\x1b[0mE \x1b[36m" + Pad("k") + "\x1b[0mv  \x1b[35m" +
                Pad("stack") + "\x1b[0m\x1b[90m\n    > f x.cpp:1\n\x1b[0m\n");
  const std::pair<const char*, std::string> marks[] = {
      {"trace", "\x1b[35mTRC\x1b[0m"},   {"debug", "\x1b[33mDBG\x1b[0m"},
      {"info", "\x1b[32mINF\x1b[0m"},    {"warn", "\x1b[31mWRN\x1b[0m"},
      {"fatal", "\x1b[1;31mFTL\x1b[0m"}, {"panic", "\x1b[1;31mPNC\x1b[0m"},
      {"other", "\x1b[37m???\x1b[0m"},
  };
  for (const auto& [level, mark] : marks) {
    EXPECT_EQ(Console(R"({"log_level":")" + std::string(level) + "\"}", true),
              mark + " \x1b[90m<nil>\x1b[0m \n")
        << level;
  }
}

TEST(ConsoleTest, NotAnObjectIsAnError) {
  for (const char* bad : {"", "{", "[1]", "not json"}) {
    auto out = std::make_shared<CaptureWriter>();
    auto [n, err] = NewConsoleWriter(out, false)->Write(bad);
    EXPECT_EQ(n, 0u) << bad;
    ASSERT_TRUE(err) << bad;
    EXPECT_THAT(errors::Text(err), StartsWith("cannot decode event: ")) << bad;
    EXPECT_THAT(out->Writes(), IsEmpty()) << bad;
  }
}

TEST(JsonFormatTest, WritesTheRecordUnchanged) {
  auto out = std::make_shared<CaptureWriter>();
  EXPECT_EQ(NewFormatWriter(FormatJSON, out), out);
  EXPECT_NE(NewFormatWriter(static_cast<Format>(7), out), out);  // plain console
}

std::string HostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

TEST(GelfTest, Mapping) {
  struct Case {
    const char* name;
    std::string record;
    std::string want;
  };
  const std::string host = HostName();
  const Case cases[] = {
      {"full record",
       R"({"log_level":"info","level":1,"log_timestamp":"2024-05-01T10:00:00.250000+02:00",)"
       R"("msg":"hi <b>","k":"a&b","n":{"b":1.50,"a":[1,2]},"caller":"x.cpp:1"})",
       R"({"_caller":"x.cpp:1","_k":"a\u0026b","_log_level":"info","_n":{"a":[1,2],"b":1.50},)"
       R"("host":")" +
           host +
           R"(","level":1,"short_message":"hi \u003cb\u003e","timestamp":1714550400.25,)"
           R"("version":"1.1"})"},
      {"own host kept, no message, no time", R"({"host":"box","level":3})",
       R"({"host":"box","level":3,"short_message":null,"version":"1.1"})"},
      {"null host replaced", R"({"host":null,"msg":"m"})",
       R"({"host":")" + host + R"(","level":null,"short_message":"m","version":"1.1"})"},
      {"Z and no fraction", R"({"log_timestamp":"1970-01-01T00:00:01Z"})",
       R"({"host":")" + host +
           R"(","level":null,"short_message":null,"timestamp":1,)"
           R"("version":"1.1"})"},
      {"unparseable time left out", R"({"log_timestamp":"2024-05-01 10:00:00"})",
       R"({"host":")" + host + R"(","level":null,"short_message":null,"version":"1.1"})"},
  };
  for (const Case& c : cases) {
    auto out = std::make_shared<CaptureWriter>();
    auto [n, err] = NewGelfWriter(out)->Write(c.record);
    EXPECT_FALSE(err) << c.name;
    EXPECT_THAT(out->Writes(), ElementsAre(c.want)) << c.name;
  }
}

TEST(GelfTest, NotAnObjectIsAnError) {
  auto out = std::make_shared<CaptureWriter>();
  auto [n, err] = NewGelfWriter(out)->Write("[");
  EXPECT_EQ(n, 0u);
  EXPECT_THAT(errors::Text(err), StartsWith("cannot decode event: "));
  EXPECT_THAT(out->Writes(), IsEmpty());
}

TEST(RecordTimeTest, Layout) {
  using namespace std::chrono;
  const auto at = [](int y, int mo, int d, int h, int mi, int s, int us) {
    return system_clock::time_point(sys_days(year(y) / mo / d) + hours(h) + minutes(mi) +
                                    seconds(s) + microseconds(us));
  };
  struct Case {
    const char* zone;
    system_clock::time_point t;
    const char* want;
  };
  const Case cases[] = {
      {"UTC", at(2024, 5, 1, 10, 0, 0, 5), "2024-05-01T10:00:00.000005+00:00"},
      {"Europe/Berlin", at(2024, 5, 1, 8, 0, 0, 250000), "2024-05-01T10:00:00.250000+02:00"},
      {"Europe/Berlin", at(2024, 1, 1, 8, 0, 0, 0), "2024-01-01T09:00:00.000000+01:00"},
      {"America/New_York", at(2024, 5, 1, 0, 30, 0, 999999), "2024-04-30T20:30:00.999999-04:00"},
      {"Asia/Kolkata", at(2024, 5, 1, 0, 0, 0, 0), "2024-05-01T05:30:00.000000+05:30"},
      {"UTC", at(1969, 12, 31, 23, 59, 59, 999999), "1969-12-31T23:59:59.999999+00:00"},
  };
  for (const Case& c : cases) {
    Buffer s;
    AppendTimeIn(s, c.t, ::date::locate_zone(c.zone));
    EXPECT_EQ(s.view(), c.want) << c.zone;
  }
  // The cached local form (tests run with TZ=UTC) gives the same text.
  for (const Case& c : cases) {
    Buffer cached, direct;
    AppendTime(cached, c.t);
    AppendTimeIn(direct, c.t, LocalZone());
    EXPECT_EQ(cached.view(), direct.view());
  }
}

TEST(MarshalStackTest, OnlyErrorsWithAStack) {
  EXPECT_FALSE(MarshalStack(errors::Foreign("plain")));
  const auto stack = MarshalStack(errors::New("E"));
  ASSERT_TRUE(stack);
  EXPECT_THAT(*stack, StartsWith("Stack:\n    > "));
  EXPECT_THAT(*stack, HasSubstr("formats_test.cpp"));
}

}  // namespace
}  // namespace omnix::log::detail
