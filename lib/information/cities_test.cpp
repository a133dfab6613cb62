#include <gtest/gtest.h>

#include <filesystem>

#include "lib/helpers/syserr.h"
#include "lib/helpers/unicode.h"
#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "lib/information/testing.h"

namespace omnix::information {
namespace {

using testing::CopyFixture;
using testing::TempDir;

// The file back end on a folder with the fixture's German cities and states.
class CitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    CopyFixture(dir_, "fixture_Cities276.csv", "Cities276.csv");
    CopyFixture(dir_, "fixture_States.csv", "States.csv");
    CopyFixture(dir_, "fixture_Countries.csv", "Countries.csv");
    ASSERT_EQ(InitWithDir(dir_.path()), nullptr);
  }
  void TearDown() override { ResetForTesting(); }

  citiesFile& cities() { return dynamic_cast<citiesFile&>(*CurrentSources().cities); }
  void Save(citiesFile::Clock::time_point now = citiesFile::Clock::now()) {
    SavePass(dynamic_cast<namesFile&>(*CurrentSources().names), cities(), now);
  }
  // The entry of the pair as the source holds it, the city matched without
  // regard to case.
  cityInfo Entry(std::string_view zip, std::string_view city) {
    auto [entries, err] = cities().GetCities(zip, 276);
    EXPECT_EQ(err, nullptr);
    for (const cityInfo& c : entries) {
      if (c.NameUC == helpers::ToUpper(city)) return c;
    }
    ADD_FAILURE() << zip << " " << city << " not found";
    return {};
  }

  TempDir dir_;
};

TEST_F(CitiesTest, Lookups) {
  const struct {
    std::string zip;
    std::string city;  // GetCity
  } byZip[] = {
      {"11111", "Musterstadt"},     // 5 and 5: the first in file order
      {"22222", "Beispielhausen"},  // 8 beats 7
      {"44444", ""},                // an entry of frequency 0 is never the answer
      {"55555", ""},                // a line with five fields is no entry
      {"", ""},
  };
  for (const auto& c : byZip) {
    auto [city, err] = GetCity(c.zip, 276);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(city, c.city) << c.zip;
  }
  EXPECT_EQ(GetZIP("PROBEORT", 276).value, "33333");
  EXPECT_EQ(GetZIP("Nullstadt", 276).value, "");
  EXPECT_EQ(GetZIP("", 276).value, "");

  auto [names, err] = GetCities("22222", 276);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"Beispielhausen", "Beispielheim"}));
  EXPECT_TRUE(GetCities("", 276).value.empty());
}

TEST_F(CitiesTest, LearningPairs) {
  const struct {
    std::string zip, city;
    int64_t before;  // frequency before (0 = new pair)
    int64_t after;
    int64_t state;
  } cases[] = {
      {"11111", "musterstadt", 5, 7, 1},  // +2, matched without regard to case
      {"11111", "Musterstadt", 7, 8, 1},  // 7 becomes 8
      {"11111", "Musterstadt", 8, 8, 1},  // 8 stays 8
      {"33333", "Probeort", 20, 8, 3},    // 20 from the file falls to 8
      {"22222", "Neuhausen", 0, 1, 0},    // the last entry of the ZIP has no state
      {"11111", "Neudorf", 0, 1, 0},      // the last has none, though earlier ones have
      {"33333", "Neuort", 0, 2, 3},       // the last entry of the ZIP has a state
      {"99999", "Ganzneu", 0, 1, 0},      // an unknown ZIP
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zip + " " + c.city);
    if (c.before > 0) {
      EXPECT_EQ(Entry(c.zip, c.city).Frequency, c.before);
    }
    ASSERT_EQ(SetZipAndCity(c.zip, c.city, 276), nullptr);
    const cityInfo e = Entry(c.zip, c.city);
    EXPECT_EQ(e.Frequency, c.after);
    EXPECT_EQ(e.StateID, c.state);
    EXPECT_FALSE(e.Imported);
  }
}

TEST_F(CitiesTest, IgnoredArguments) {
  EXPECT_EQ(SetZipAndCity("", "X", 276), nullptr);
  EXPECT_EQ(SetZipAndCity("1", "", 276), nullptr);
  EXPECT_EQ(SetZipAndCity("1", "X", 0), nullptr);
  // A pair the file cannot hold would corrupt it: not learned.
  EXPECT_EQ(SetZipAndCity("11111", "Evil\r\n0;66666;Fake;9", 276), nullptr);
  EXPECT_EQ(SetZipAndCity("1;2", "X", 276), nullptr);
  Save();
  EXPECT_EQ(dir_.Read("Cities276.csv"),
            testing::TempDir::ReadPath(testing::FixtureDir() + "/fixture_Cities276.csv"));
}

TEST_F(CitiesTest, MissingFileOfACountry) {
  EXPECT_TRUE(errors::Is(GetCity("1010", 40).err, helpers::ErrNotExist()));
  EXPECT_TRUE(errors::Is(GetZIP("Wien", 40).err, helpers::ErrNotExist()));
  EXPECT_TRUE(errors::Is(SetZipAndCity("1010", "Wien", 40), helpers::ErrNotExist()));
  Save();
  EXPECT_FALSE(std::filesystem::exists(dir_.file("Cities40.csv")));
  // Tried again on each call: a file that appears is read.
  dir_.Write("Cities40.csv", "9;1010;Wien;3");
  EXPECT_EQ(GetCity("1010", 40).value, "Wien");
}

TEST_F(CitiesTest, SaverWritesChangedCountriesAndRetriesAfterAFailure) {
  ASSERT_EQ(SetZipAndCity("33333", "Neuort", 276), nullptr);
  // A folder in the file's place makes the rename fail.
  std::filesystem::remove(dir_.file("Cities276.csv"));
  std::filesystem::create_directory(dir_.file("Cities276.csv"));
  std::filesystem::create_directory(dir_.file("Cities276.csv/keep"));
  Save();
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("Cities276.csv")));

  // The country stays unsaved and is written by the next pass.
  std::filesystem::remove_all(dir_.file("Cities276.csv"));
  Save();
  EXPECT_EQ(dir_.Read("Cities276.csv"),
            "1;11111;Musterstadt;5\r\n1;11111;Musterdorf;5\r\n0;11111;Nullheim;0\r\n"
            "2;22222;Beispielheim;7\r\n0;22222;Beispielhausen;8\r\n3;33333;Probeort;20\r\n"
            "0;44444;Nullstadt;0\r\n3;33333;Neuort;2");
  // Saved: a later pass does not write it again.
  std::filesystem::remove(dir_.file("Cities276.csv"));
  Save();
  EXPECT_FALSE(std::filesystem::exists(dir_.file("Cities276.csv")));
}

TEST_F(CitiesTest, IdleCacheIsDropped) {
  const auto start = citiesFile::Clock::now();
  EXPECT_EQ(GetCity("33333", 276).value, "Probeort");
  dir_.Write("Cities276.csv", "0;33333;Anderswo;4");

  Save(start + std::chrono::seconds(290));  // not idle long enough: still cached
  EXPECT_EQ(GetCity("33333", 276).value, "Probeort");

  Save(citiesFile::Clock::now() + std::chrono::seconds(301));
  EXPECT_EQ(GetCity("33333", 276).value, "Anderswo");  // read again
}

TEST_F(CitiesTest, StateByZIP) {
  dir_.Write("Cities840.csv", "2;33333;Sample City;4\n0;44444-1234;Whole;4\n1;44444;Part;4");
  const struct {
    std::string zip;
    int64_t country;
    std::string name;
    bool found;
  } cases[] = {
      {"11111", 276, "Fixture State One", true},
      {"22222", 276, "Fixture State Two; with a semicolon", true},  // first entry with a state
      {"33333", 276, "", false},                                    // state 3 is not in the file
      {"44444", 276, "", false},                                    // no entry has a state
      {"", 276, "", false},
      {"33333-6789", 840, "Fixture State Two; with a semicolon", true},  // ZIP+4: five digits
      {"44444-1234", 840, "Fixture State One", true},
  };
  for (const auto& c : cases) {
    auto [name, found, err] = GetStateByZIP(c.zip, c.country);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(name, c.name) << c.zip;
    EXPECT_EQ(found, c.found) << c.zip;
  }
  // Other countries use the whole ZIP.
  dir_.Write("Cities40.csv", "1;1010-2;Wien;3");
  EXPECT_TRUE(GetStateByZIP("1010-2", 40).found);
}

}  // namespace
}  // namespace omnix::information
