#include "omnixserver/pkg/events/engine/times/time_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/date/time.h"

namespace omnix::times {
namespace {

using decimal::Decimal;

// A time from its parts; fraction in ten-thousandths of a second.
Decimal T(int64_t days, int64_t hours, int64_t minutes, int64_t seconds, int64_t fraction = 0) {
  return Decimal((((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 10000 + fraction);
}
Decimal Sec(int64_t seconds, int64_t fraction = 0) { return T(0, 0, 0, seconds, fraction); }

struct FormatCase {
  std::string format;
  Decimal time;
  std::string printed;
};

TEST(TimeFormatTest, Table) {
  const std::vector<FormatCase> cases = {
      // The empty format is h:mm:ss,kk.
      {"", T(0, 3, 5, 7, 2500), "3:05:07,25"},
      {"", Decimal(0), "0:00:00,00"},
      {"", Sec(-5), ""},  // no sign mode: negative times print nothing
      // Upper-case letters make leading units optional.
      {"HH:MM:ss,kk", Sec(307, 2500), "5:07,25"},
      {"HH:MM:ss,kk", T(0, 1, 5, 7, 2500), "1:05:07,25"},
      {"HH:MM:ss,kk", Sec(7), "07,00"},
      {"HH:MM", Sec(300), "5"},
      {"H:MM:SS", Decimal(0), ""},
      {"H:MM:SS", T(0, 1, 0, 0), "1:00:00"},
      {"-D:HH:MM:Ss,kk", T(1, 1, 1, 1, 1230), "1:01:01:01,12"},
      {"-D:HH:MM:Ss,kk", Sec(-61), "-1:01,00"},
      {"-D:HH:MM:Ss,kk", Sec(5), "5,00"},
      {"+HH:MM:ss,kk", Sec(61), "+1:01,00"},
      {"+HH:MM:ss,kk", Decimal(0), "+00,00"},
      {"+HH:MM:ss,kk", Sec(-61), "-1:01,00"},
      // Upper-case K drop trailing zeros, and an empty fraction its separator.
      {"h:mm:ss,KK", T(0, 1, 2, 5), "1:02:05"},
      {"h:mm:ss,KK", T(0, 1, 2, 5, 5000), "1:02:05,5"},
      {"h:mm:ss,kK", T(0, 1, 2, 5, 5000), "1:02:05,5"},
      {"h:mm:ss,kK", T(0, 1, 2, 5), "1:02:05,0"},
      {"h:mm:ss,Kk", T(0, 1, 2, 5), "1:02:05,00"},
      {"h:mm:ss,KKKKK", T(0, 1, 2, 5), "1:02:05"},  // more K than digits: stops at empty
      {"h:mm:ss,KKKKK", T(0, 1, 2, 5, 5000), "1:02:05,5"},
      {"ss,kkkk", Sec(7, 1999), "07,1999"},
      {"ss,kkkkkk", Sec(7, 1999), "07,1999"},
      {"s.k", Sec(7, 1999), "7.1"},  // cut, never rounded
      // The largest unit shown takes the overflow; % reduces modulo it.
      {"mm:ss", T(0, 1, 2, 5), "62:05"},
      {"%mm:ss", T(0, 1, 2, 5), "02:05"},
      {"hh:mm", T(0, 25, 0, 0), "25:00"},
      {"%hh:mm", T(0, 25, 0, 0), "01:00"},
      {"%ss", Sec(125), "05"},
      {"ss", Sec(125), "125"},
      {"dd:hh", T(2, 3, 0, 0), "02:03"},
      {"DD:hh", T(2, 3, 0, 0), "2:03"},
      // 12-hour dial and am/pm.
      {"g:mm a", T(0, 15, 7, 0), "3:07 pm"},
      {"g:mm a", Sec(54420), "3:07 pm"},
      {"g:mm A", Decimal(0), "0:00 AM"},
      {"G:mm A", Decimal(0), "00 AM"},
      {"g:mm a", T(0, 12, 0, 0), "12:00 pm"},
      {"g:mm a", T(0, 24, 0, 0), "12:00 am"},
      {"g:mm a", T(0, 25, 30, 0), "1:30 am"},
      {"mm a", T(0, 2, 5, 0), "125 am"},  // no hours shown: always am
      // Runs of three and of four or more.
      {"hhh:mm", T(0, 5, 0, 0), "005:00"},
      {"HHH:mm", T(0, 5, 0, 0), "5:00"},
      {"HHH:mm", Decimal(0), "00"},
      {"HhH:mm", Decimal(0), "0:00"},  // two upper-case: at most two zeros go
      {"x HHH", T(0, 5, 0, 0), "x 005"},
      {"hhhh:mm", T(0, 5, 0, 0), "5:00"},
      {"hhhhhh:mm", T(0, 123, 0, 0), "123:00"},
      // Text: a backslash escapes a letter; - + % are text after the first part.
      {"ss \\sec", Sec(7), "07 sec"},
      {"ss\\", Sec(7), "07"},  // a backslash at the end prints nothing
      {"ss-%+", Sec(7), "07-%+"},
      {"+-ss", Sec(-7), "-07"},  // the last sign character wins
      {"+-ss", Sec(7), "07"},
      {"Zeit: h:mm", T(0, 1, 2, 0), "Zeit: 1:02"},
      {"ss″KK", Sec(7), "07"},  // a separator of several bytes goes as a whole
      {"ss″KK", Sec(7, 5000), "07″5"},
      {"\u017F", Sec(7), "07"},  // long s upper-cases to S: seconds, two bytes long
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTime(c.time, c.format), c.printed)
        << "format \"" << c.format << "\", time " << c.time.ToString();
  }
}

TEST(TimeFormatTest, Parse) {
  const TimeFormat f("-D:hH:MM:Ss,kK");
  EXPECT_EQ(f.PlusMinus(), tfPlusMinusMinus);
  EXPECT_FALSE(f.Modulo());
  EXPECT_FALSE(f.HasUTC());
  std::vector<std::tuple<int, int, int, std::string>> parts;
  for (const auto& p : f.Parts()) parts.emplace_back(p.partType, p.digits, p.flex, p.text);
  using P = std::tuple<int, int, int, std::string>;
  EXPECT_EQ(parts, (std::vector<P>{P{tfDays, 1, 1, ""}, P{tfText, 0, 0, ":"}, P{tfHours, 2, 1, ""},
                                   P{tfText, 0, 0, ":"}, P{tfMinutes, 2, 2, ""},
                                   P{tfText, 0, 0, ":"}, P{tfSeconds, 2, 1, ""},
                                   P{tfText, 0, 0, ","}, P{tfFraction, 2, 1, ""}}));

  // An escaped character is a part of its own; plain text after it joins it.
  parts.clear();
  const TimeFormat escaped("%x \\sec");
  for (const auto& p : escaped.Parts()) {
    parts.emplace_back(p.partType, p.digits, p.flex, p.text);
  }
  EXPECT_EQ(parts, (std::vector<P>{P{tfText, 0, 0, "x "}, P{tfText, 0, 0, "sec"}}));
  EXPECT_TRUE(TimeFormat("%x").Modulo());

  EXPECT_EQ(TimeFormat("Kk").Parts().at(0).flex, 0);
  EXPECT_EQ(TimeFormat("kKK").Parts().at(0).flex, 2);
  EXPECT_EQ(TimeFormat("hhhhhh").Parts().at(0).digits, 4);
  EXPECT_EQ(TimeFormat("").Format(), "");  // the text stays as given
  EXPECT_EQ(TimeFormat("").Parts().size(), 7u);
  EXPECT_EQ(TimeFormat("aA").Parts().size(), 2u);
}

TEST(TimeFormatTest, UTC) {
  const datetime::DateTime start = datetime::New(2024, 5, 1, 10, 0, 0);
  const Decimal t = T(0, 1, 0, 2, 5000);
  EXPECT_EQ(FormatTime(t, "UTC", &start), "2024-05-01T11:00:02.5Z");
  EXPECT_EQ(FormatTime(t, "utc", &start), "2024-05-01T11:00:02.5Z");
  EXPECT_EQ(FormatTime(t, "Utc2", &start), "240501T110002.5Z");
  EXPECT_EQ(FormatTime(Sec(0, 1239), "UTC", &start), "2024-05-01T10:00:00.123Z");
  EXPECT_EQ(FormatTime(Sec(0, 9), "UTC", &start), "2024-05-01T10:00:00Z");
  EXPECT_EQ(FormatTime(Sec(1, 1200), "UTC2", &start), "240501T100001.12Z");
  EXPECT_EQ(FormatTime(T(0, 15, 0, 0), "UTC", &start), "2024-05-02T01:00:00Z");

  // No UTC start, or a negative time: empty text.
  EXPECT_EQ(FormatTime(t, "UTC"), "");
  EXPECT_EQ(FormatTime(Sec(-1), "UTC", &start), "");

  // The instant is printed in the start's own zone.
  const datetime::DateTime zoned(
      date::MakeTime(2024, 5, 1, 10, 0, 0, 0, date::FixedZone("CEST", 2 * 3600)), true);
  EXPECT_EQ(FormatTime(t, "UTC", &zoned), "2024-05-01T11:00:02.5Z");

  // A sum that lands on the zero date prints the zero instant.
  const datetime::DateTime zero = datetime::ZeroDate();
  EXPECT_EQ(FormatTime(Decimal(0), "UTC", &zero), "0001-01-01T00:00:00Z");
  EXPECT_EQ(FormatTime(Decimal(0), "UTC2", &zero), "010101T000000Z");

  EXPECT_TRUE(GetTimeFormat("utc")->HasUTC());
  EXPECT_TRUE(GetTimeFormat("UTC2")->HasUTC());
  EXPECT_FALSE(GetTimeFormat("UTC3")->HasUTC());
  EXPECT_FALSE(GetTimeFormat("h:mm")->HasUTC());
  EXPECT_EQ(GetTimeFormat("utc")->PlusMinus(), tfPlusMinusNone);
}

TEST(TimeFormatTest, CacheByExactText) {
  const auto a = GetTimeFormat("hh:mm");
  EXPECT_EQ(GetTimeFormat("hh:mm"), a);
  EXPECT_EQ(GetTimeFormat("hh:mm"), a);  // now through the last-used shortcut
  const auto b = GetTimeFormat("HH:MM");
  EXPECT_NE(b, a);
  EXPECT_EQ(GetTimeFormat("hh:mm"), a);
  EXPECT_EQ(b->Format(), "HH:MM");
}

TEST(TimeFormatTest, CacheIsEmptiedWhenItGrowsPastItsBound) {
  testhook::ResetFormatCache();
  std::vector<std::shared_ptr<const TimeFormat>> kept;
  for (int i = 1; i <= 1001; ++i) kept.push_back(GetTimeFormat("hh:mm " + std::to_string(i)));
  EXPECT_EQ(testhook::FormatCacheSize(), 1001u);
  EXPECT_EQ(GetTimeFormat("hh:mm 1"), kept.front());  // still cached

  const auto fresh = GetTimeFormat("hh:mm 1002");
  EXPECT_EQ(testhook::FormatCacheSize(), 1u);
  EXPECT_EQ(GetTimeFormat("hh:mm 1002"), fresh);
  // Formats handed out before stay usable.
  EXPECT_EQ(kept.front()->FormatTime(T(0, 1, 2, 0)), "01:02 1");
  EXPECT_NE(GetTimeFormat("hh:mm 2"), kept[1]);  // parsed again
}

TEST(TimeFormatTest, ConcurrentFormatting) {
  const std::vector<std::string> formats = {"", "HH:MM:ss,kk", "+HH:MM:ss,kk", "g:mm a",
                                            "-D:HH:MM:Ss,kk"};
  std::vector<std::string> expected;
  for (const auto& f : formats) expected.push_back(TimeFormat(f).FormatTime(T(0, 13, 4, 5, 600)));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const size_t k = static_cast<size_t>(i + t) % formats.size();
        // Distinct texts now and then, so that the cache also gets emptied.
        if (i % 50 == 0) GetTimeFormat("ss " + std::to_string(t * 10000 + i));
        if (FormatTime(T(0, 13, 4, 5, 600), formats[k]) != expected[k]) wrong.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace omnix::times
