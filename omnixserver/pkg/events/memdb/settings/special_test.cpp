#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::settings {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_days;
using TimePoint = std::chrono::system_clock::time_point;

TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi) {
  return sys_days(std::chrono::year(y) / mo / d) + hours(h) + minutes(mi);
}

// Sets TZ for the test's life and puts the previous value back.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTZ() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;  // TZ before the test
};

class SpecialTest : public ::testing::Test {
 protected:
  std::shared_ptr<Settings> fresh() {
    auto [s, err] = NewSettings(ev_.db(), ev_.la());
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return s;
  }
  void save(Settings& s, const char* name, const char* value) {
    auto [changed, err] = s.SaveValue(name, variant::RString(value), 0, 0);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }

  memdbtest::EventFile ev_;
};

TEST(CollationTest, NamesAreComparedWithCase) {
  struct Case {
    const char* name;
    const char* tag;
  } cases[] = {{"German", "de"},
               {"german", "de"},
               {"English", "en"},
               {"english", "de"},
               {"", "de"},
               {"Klingon", "de"},
               {"SerbianLatin", "sr-Latn"},
               {"LatinAmericanSpanish", "es-419"},
               {"ModernStandardArabic", "ar-001"},
               {"TraditionalChinese", "zh-Hant"},
               {"Zulu", "zu"},
               {"Afrikaans", "af"}};
  for (const auto& c : cases) EXPECT_EQ(getCollation(c.name), c.tag) << c.name;
}

TEST_F(SpecialTest, CollatorFollowsSavesAtOnceAndDeletesWithinTheHour) {
  locked::FakeClock clock(utc(2024, 6, 1, 10, 15));
  auto s = fresh();
  // German sorts "ä" with "a", Swedish after "z".
  EXPECT_LT(s->GetCollator().Compare("\xC3\xA4", "z"), 0);
  EXPECT_EQ(s->GetCollator().Compare("abc", "ABC"), 0);  // case is ignored

  save(*s, "Collation", "Swedish");
  EXPECT_GT(s->GetCollator().Compare("\xC3\xA4", "z"), 0);

  ASSERT_EQ(s->Delete("Collation", 0, 0), nullptr);
  EXPECT_GT(s->GetCollator().Compare("\xC3\xA4", "z"), 0);
  clock.Set(utc(2024, 6, 1, 10, 59));
  EXPECT_GT(s->GetCollator().Compare("\xC3\xA4", "z"), 0);
  clock.Set(utc(2024, 6, 1, 11, 0));
  EXPECT_LT(s->GetCollator().Compare("\xC3\xA4", "z"), 0);
}

TEST_F(SpecialTest, OffsetFollowsDaylightSavingWithinTheHour) {
  // Berlin goes to summer time on 31 March 2024 at 01:00 UTC.
  locked::FakeClock clock(utc(2024, 3, 31, 0, 30));
  auto s = fresh();
  save(*s, "EventTimeZone", "Europe/Berlin");
  EXPECT_EQ(s->UTCOffset(), 3600);
  EXPECT_EQ(s->TimeZone().String(), "Europe/Berlin");
  clock.Set(utc(2024, 3, 31, 0, 59));
  EXPECT_EQ(s->UTCOffset(), 3600);  // cached until the full hour
  clock.Set(utc(2024, 3, 31, 1, 0));
  EXPECT_EQ(s->UTCOffset(), 7200);
  EXPECT_EQ(s->GetValue("UTCOffset").value.toInt(), 7200);

  // Saving the zone drops the cache at once.
  save(*s, "eventtimezone", "America/New_York");
  EXPECT_EQ(s->UTCOffset(), -4 * 3600);
}

TEST_F(SpecialTest, UnknownZoneGivesOffsetZeroAndTheMachinesZone) {
  ScopedTZ tz("Asia/Tokyo");
  locked::FakeClock clock(utc(2024, 6, 1, 10, 0));
  auto s = fresh();
  save(*s, "EventTimeZone", "Mars/Olympus_Mons");
  EXPECT_EQ(s->UTCOffset(), 0);
  EXPECT_EQ(s->TimeZone(), date::Location::Local());
}

TEST_F(SpecialTest, UnsetZoneIsTheMachinesZone) {
  ScopedTZ tz("Asia/Tokyo");
  locked::FakeClock clock(utc(2024, 6, 1, 10, 0));
  auto s = fresh();
  EXPECT_EQ(s->UTCOffset(), 9 * 3600);
  EXPECT_EQ(s->TimeZone(), date::Location::Local());
}

TEST_F(SpecialTest, DateLayout) {
  auto s = fresh();
  EXPECT_EQ(s->DateLayout(), "");
  struct Case {
    const char* format;
    const char* layout;
  } cases[] = {
      {"dd.mm.yyyy", "02.01.2006"}, {"mm/dd/yy", "01/02/06"}, {"yyyy-mm-dd", "2006-01-02"}};
  for (const auto& c : cases) {
    save(*s, "SpecialDateFormat", c.format);
    EXPECT_EQ(s->DateLayout(), c.layout) << c.format;
  }
}

// Phone numbers need the reference data of the event's country.
class CellPhoneTest : public SpecialTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new memdbtest::TempDir();
    std::ofstream(dir_->File("Countries.csv"))
        << "IsoNo;IsoAlpha2;IsoAlpha3;IOCCode;UCICode;Name;DeciSep;AreaCode;Currency;CurrencyName;"
           "CurrencyFracName;EU;en;de\n"
        << "\"276\";\"DE\";\"DEU\";\"GER\";\"GER\";\"Germany\";\",\";\"49\";\"EUR\";\"Euro\";"
           "\"Cent\";\"1\";\"Germany\";\"Deutschland\"\n"
        << "\"040\";\"AT\";\"AUT\";\"AUT\";\"AUT\";\"Austria\";\",\";\"43\";\"EUR\";\"Euro\";"
           "\"Cent\";\"1\";\"Austria\";\"Österreich\"\n";
    errors::Error err = information::InitWithDir(dir_->path());
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  static void TearDownTestSuite() {
    information::ResetForTesting();
    delete dir_;
  }

  static memdbtest::TempDir* dir_;  // holds the reference data
};
memdbtest::TempDir* CellPhoneTest::dir_ = nullptr;

TEST_F(CellPhoneTest, InternationalForm) {
  auto s = fresh();
  save(*s, "EventCountry", "Germany");
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {" 0171 1234567;+43 664 111;0041791234 ", "+491711234567;+43664111;+41791234"},
      // A blank before the plus sign makes the part a national number.
      {"0171 1;  +43 664 111", "+491711;+4943664111"},
      {"01711;;0172", "+491711;+49;+49172"},
      {"(0)171-22/33",
       "+4917122"
       "33"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(s->CheckCellPhone(c.in), c.want) << "[" << c.in << "]";

  save(*s, "EventCountry", "AUT");
  EXPECT_EQ(s->CheckCellPhone("0664 111"), "+43664111");
  save(*s, "EventCountry", "Atlantis");
  EXPECT_EQ(s->CheckCellPhone("0664 111"), "+664111");
}

}  // namespace
}  // namespace omnix::settings
