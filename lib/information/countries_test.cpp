#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/syserr.h"
#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "lib/information/testing.h"

namespace omnix::information {
namespace {

using testing::CopyFixture;
using testing::TempDir;

class CountriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    CopyFixture(dir_, "fixture_Countries.csv", "Countries.csv");
    ASSERT_EQ(loadCountriesFromFile(dir_.path()), nullptr);
  }
  void TearDown() override { ResetForTesting(); }

  TempDir dir_;
};

TEST_F(CountriesTest, ReadsEveryColumnOfARow) {
  auto de = GetCountry(276);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->IsoNo, 276);
  EXPECT_EQ(de->Alpha2, "DE");
  EXPECT_EQ(de->Alpha3, "DEU");
  EXPECT_EQ(de->IOCName, "GER");
  EXPECT_EQ(de->UCIName, "GER");
  EXPECT_EQ(de->Name, "Germany");
  EXPECT_EQ(de->DeciSep, ",");
  EXPECT_EQ(de->AreaCode, "49");
  EXPECT_EQ(de->Currency, "EUR");
  EXPECT_EQ(de->CurrencyName, "Euro");
  EXPECT_EQ(de->CurrencyFracName, "Cent");
  EXPECT_TRUE(de->IsEU);
  // "used" and "forwardts" are no translations; the empty ForwardTS is ignored anyway.
  const std::map<std::string, std::string> want = {
      {"de", "Deutschland"}, {"en", "Germany"}, {"fr", "Allemagne"}};
  EXPECT_EQ(de->Translations, want);

  auto [json, err] = json::Marshal(*de);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(json, R"({"IsoNo":276,"Alpha2":"DE","Alpha3":"DEU","IOCName":"GER","UCIName":"GER",)"
                  R"("Name":"Germany","DeciSep":",","AreaCode":"49","Currency":"EUR",)"
                  R"("CurrencyName":"Euro","CurrencyFracName":"Cent","IsEU":true})");
}

TEST_F(CountriesTest, QuotingRulesOfTheFile) {
  // Austria's EU flag is a bare 1: too short, so ignored.
  ASSERT_NE(GetCountry(40), nullptr);
  EXPECT_FALSE(GetCountry(40)->IsEU);
  // Afghanistan's number is a bare 4: ignored, so the row is dropped.
  EXPECT_EQ(GetCountry(4), nullptr);
  // "008" is read as 8; the row with number 0 and the short line are dropped.
  ASSERT_NE(GetCountry(8), nullptr);
  EXPECT_EQ(GetCountry(8)->Alpha2, "AL");
  EXPECT_EQ(GetCountry(0), nullptr);
  EXPECT_EQ(GetCountry(999), nullptr);

  std::vector<int64_t> numbers;
  for (const Country& c : GetCountries()) numbers.push_back(c.IsoNo);
  EXPECT_EQ(numbers, (std::vector<int64_t>{8, 40, 196, 276, 818}));
}

TEST(CountriesFile, EdgeCasesOfNumbersAndLines) {
  ResetForTesting();
  TempDir dir;
  dir.Write("Countries.csv",
            "IsoNo;IsoAlpha2;EU\n"
            "\"4\";\"AF\";\"1\"\n"     // a quoted digit is read
            "4;\"XX\";\"1\"\n"         // a bare digit is not: this row is dropped
            "\"12\";\"DZ\"\n"          // fewer fields than the header: skipped
            "\"8\";\"AL\";\"0\";x\n"   // more fields are ignored
            "\"8\";\"A2\";\"0\"\n"     // a later row with the same number replaces
            "\"abc\";\"QQ\";\"1\"\n"   // an unreadable number counts as 0: dropped
            "\"-5\";\"NN\";\"1\"\n"    // not positive: dropped
            "\"5000\";\"BG\";\"1\"\n"  // beyond the ISO range: dropped
            "\r\n");
  ASSERT_EQ(loadCountriesFromFile(dir.path()), nullptr);
  std::vector<std::string> codes;
  for (const Country& c : GetCountries()) codes.push_back(c.Alpha2);
  EXPECT_EQ(codes, (std::vector<std::string>{"AF", "A2"}));
  EXPECT_TRUE(GetCountry(4)->IsEU);
  EXPECT_EQ(GetCountry(5000), nullptr);
  ResetForTesting();
}

TEST(CountriesFile, MissingFileLeavesTheTableEmpty) {
  ResetForTesting();
  TempDir dir;
  errors::Error err = loadCountriesFromFile(dir.path());
  EXPECT_TRUE(errors::Is(err, helpers::ErrNotExist()));
  EXPECT_TRUE(GetCountries().empty());
  EXPECT_FALSE(FindCountry("DE").found);
}

TEST_F(CountriesTest, FindCountry) {
  const struct {
    std::string text;
    int64_t want;  // 0 = nothing found
  } cases[] = {
      {"276", 276},        // the ISO number as decimal text
      {"040", 0},          // ... without leading zeros
      {"40", 40},          //
      {"de", 276},         // alpha-2 in any case
      {"DE", 276},         //
      {"deu", 276},        // alpha-3
      {"Ger", 276},        // IOC / UCI code
      {"GERMANY", 276},    // default name
      {"austria", 40},     // the English translation
      {"ÖSTERREICH", 40},  // the default name, lower-cased beyond ASCII
      {"Deutschland", 0},  // other translations are not searched
      {"", 0},             //
      {"Atlantis", 0},     //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto [country, found] = FindCountry(c.text);
    EXPECT_EQ(found, c.want != 0);
    EXPECT_EQ(country ? country->IsoNo : 0, c.want);
    // The second answer comes from the cache and is the same.
    auto [again, foundAgain] = FindCountry(c.text);
    EXPECT_EQ(again, country);
    EXPECT_EQ(foundAgain, found);
  }
}

TEST_F(CountriesTest, FindCacheKeepsEveryExactTextButNotTheEmptyOne) {
  EXPECT_EQ(detail::findCacheSize(), 0u);
  EXPECT_EQ(FindCountry("de").country, FindCountry("DE").country);
  EXPECT_EQ(detail::findCacheSize(), 2u);
  EXPECT_FALSE(FindCountry("").found);
  EXPECT_FALSE(FindCountry("nowhere").found);  // a miss is cached too
  EXPECT_EQ(detail::findCacheSize(), 3u);
  // Loading again starts a fresh cache.
  ASSERT_EQ(loadCountriesFromFile(dir_.path()), nullptr);
  EXPECT_EQ(detail::findCacheSize(), 0u);
}

TEST_F(CountriesTest, ThreadsAnswerAlikeAndAnswersOutliveAReload) {
  // Each thread answers from copies of its own; all give the same countries.
  const std::string texts[] = {"GER", "austria", "276", "Atlantis", "de"};
  const int64_t want[] = {276, 40, 276, 0, 276};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        for (size_t i = 0; i < std::size(texts); ++i) {
          auto [country, found] = FindCountry(texts[i]);
          if (found != (want[i] != 0) || (country ? country->IsoNo : 0) != want[i]) ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(detail::findCacheSize(), std::size(texts));

  // A country handed out stays readable after the table was loaded again,
  // and the next answer comes from the new table.
  auto [before, found] = FindCountry("GER");
  ASSERT_TRUE(found);
  ASSERT_EQ(loadCountriesFromFile(dir_.path()), nullptr);
  EXPECT_EQ(before->Name, "Germany");
  auto [after, foundAfter] = FindCountry("GER");
  ASSERT_TRUE(foundAfter);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, GetCountry(276));
  // Without a table nothing is found, also by a thread that asked before.
  ResetForTesting();
  EXPECT_FALSE(FindCountry("GER").found);
  EXPECT_EQ(before->IsoNo, 276);
}

TEST_F(CountriesTest, GetCountryOutsideTheTable) {
  EXPECT_EQ(GetCountry(-1), nullptr);
  EXPECT_EQ(GetCountry(0), nullptr);
  EXPECT_EQ(GetCountry(277), nullptr);  // beyond the table
  EXPECT_EQ(GetCountry(100), nullptr);  // an empty slot
  EXPECT_EQ(GetCountry(INT64_MAX), nullptr);
  EXPECT_NE(GetCountry(818), nullptr);
}

TEST(CountryName, LanguageFallbacks) {
  const struct {
    std::map<std::string, std::string> translations;
    std::string lang;
    std::string want;
  } cases[] = {
      {{{"de", "Deutschland"}}, "DE", "Deutschland"},
      // de-AT tries de-at, then at, then de, then the default name.
      {{{"de-at", "A"}, {"at", "B"}, {"de", "C"}}, "de-AT", "A"},
      {{{"at", "B"}, {"de", "C"}}, "de-AT", "B"},
      {{{"de", "C"}}, "de-AT", "C"},
      {{}, "de-AT", "Default"},
      // Three parts are no language-region pair.
      {{{"de", "C"}}, "de-at-x", "Default"},
      {{{"de", "C"}}, "", "Default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    Country country;
    country.Name = "Default";
    country.Translations = c.translations;
    EXPECT_EQ(country.GetCountryName(c.lang), c.want);
  }
}

TEST_F(CountriesTest, SortedByGermanOrderIgnoringCase) {
  std::vector<std::string> names;
  for (const CountrySimple& c : GetCountriesSorted("de")) names.push_back(c.Name);
  // Ä sorts with A and Ö with O, not behind Z as in byte order.
  EXPECT_EQ(names, (std::vector<std::string>{"Ägypten", "Albanien", "Deutschland", "Österreich",
                                             "Zypern"}));

  auto sorted = GetCountriesSorted("en");
  ASSERT_EQ(sorted.size(), 5u);
  EXPECT_EQ(sorted.front().Name, "Albania");
  EXPECT_EQ(sorted.front().IsoNo, 8);
  auto [json, err] = json::Marshal(sorted.front());
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(json, R"({"IsoNo":8,"Name":"Albania"})");
}

TEST(CountriesData, GeneratedFileLoads) {
  ResetForTesting();
  ASSERT_EQ(loadCountriesFromFile(OMNIX_INFORMATION_DATA), nullptr);
  EXPECT_GT(GetCountries().size(), 240u);
  auto [de, found] = FindCountry("DEU");
  ASSERT_TRUE(found);
  EXPECT_EQ(de->IsoNo, 276);
  EXPECT_EQ(de->GetCountryName("de"), "Deutschland");
  EXPECT_EQ(de->GetCountryName("en"), "Germany");
  EXPECT_EQ(de->IOCName, "");  // not in the source of the file
  EXPECT_EQ(FindCountry("4").country, GetCountry(4));
  EXPECT_EQ(GetCountry(4)->Alpha3, "AFG");
  ResetForTesting();
}

TEST(States, FileLines) {
  TempDir dir;
  testing::CopyFixture(dir, "fixture_States.csv", "States.csv");
  statesFile states(dir.path());
  ASSERT_EQ(states.Load(), nullptr);
  const struct {
    int64_t id;
    std::string name;
    bool known;
  } cases[] = {
      {1, "Fixture State One", true},
      {2, "Fixture State Two; with a semicolon", true},  // the whole rest of the line
      {3, "", false},
      {0, "", false},  // the line without ";" was skipped, not read as state 0
  };
  for (const auto& c : cases) {
    auto [name, known] = states.GetStateNameByID(c.id);
    EXPECT_EQ(name, c.name) << c.id;
    EXPECT_EQ(known, c.known) << c.id;
  }
}

TEST(States, MissingFileIsNoError) {
  TempDir dir;
  statesFile states(dir.path());
  EXPECT_EQ(states.Load(), nullptr);
  EXPECT_FALSE(states.GetStateNameByID(1).second);
}

}  // namespace
}  // namespace omnix::information
