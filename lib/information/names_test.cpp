#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "lib/helpers/syserr.h"
#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "lib/information/testing.h"

namespace omnix::information {
namespace {

using testing::CopyFixture;
using testing::TempDir;

// The file back end on a folder with the fixture's first names.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    CopyFixture(dir_, "fixture_Names2.csv", "Names2.csv");
    errors::Error err = InitWithDir(dir_.path());  // no Countries.csv: only that fails
    EXPECT_NE(errors::Text(err).find("error loading countries from file"), std::string::npos);
  }
  void TearDown() override { ResetForTesting(); }

  namesFile& names() { return dynamic_cast<namesFile&>(*CurrentSources().names); }
  citiesFile& cities() { return dynamic_cast<citiesFile&>(*CurrentSources().cities); }
  void Save() { SavePass(names(), cities(), citiesFile::Clock::now()); }

  NameInfo Lookup(std::string_view name) {
    auto [info, found, err] = GetName(name);
    EXPECT_EQ(err, nullptr);
    EXPECT_TRUE(found) << name;
    return info;
  }

  TempDir dir_;
};

TEST_F(NamesTest, GetSexFromCounts) {
  const struct {
    std::string name;  // counts m/f in the fixture
    bool decide;
    std::string want;
  } cases[] = {
      {"Zero", false, ""},        // 0/0
      {"One", false, "m"},        // 1/0
      {"Fifty", false, "m/f"},    // 50/1: not more than 50 times
      {"Fifty", true, "m"},       //
      {"FiftyOne", false, "m"},   // 51/1
      {"Anna", false, "f"},       // 0/120
      {"Andrea", false, "f/m"},   // 30/40
      {"Andrea", true, "f"},      //
      {"Kim", false, "f/m"},      // 7/7: equal counts give f first
      {"Kim", true, "f"},         //
      {"Unknown", false, ""},     //
      {"anna-lena", false, "f"},  // a double name by its known part
  };
  for (const auto& c : cases) {
    auto [sex, err] = GetSex(c.name, c.decide);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(sex, c.want) << c.name << " decide=" << c.decide;
  }
}

TEST_F(NamesTest, GetNameOfDoubleNames) {
  EXPECT_EQ(Lookup("ANNA").Name, "Anna");  // the key is upper case, the name as stored
  EXPECT_EQ(Lookup("Anna-Maria").Name, "Anna");
  EXPECT_EQ(Lookup("Maria Anna").Name, "Anna");  // the first known part
  EXPECT_EQ(Lookup("Kim-Anna").Name, "Kim");
  EXPECT_FALSE(GetName("Maria-Luisa").found);
  EXPECT_FALSE(GetName("TwoFields").found);  // a line with two fields is no record
  auto [freq, err] = GetNameFrequency("Andrea");
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(freq, 70);
  EXPECT_EQ(GetNameFrequency("nobody").value, 0);
}

TEST_F(NamesTest, SetSex) {
  // A double name whose first part is known raises that part's count.
  ASSERT_EQ(SetSex("Anna-Maria", "f"), nullptr);
  EXPECT_EQ(Lookup("Anna").CountF, 121);
  EXPECT_EQ(Lookup("Anna-Maria").Name, "Anna");  // no record of its own was made

  ASSERT_EQ(SetSex("Anton", "m"), nullptr);
  EXPECT_EQ(Lookup("Anton").CountM, 81);

  // Only exactly "f" or "m" count; the record is stored all the same.
  ASSERT_EQ(SetSex("Neuname", "F"), nullptr);
  NameInfo fresh = Lookup("NEUNAME");
  EXPECT_EQ(fresh.Name, "Neuname");
  EXPECT_EQ(fresh.CountM, 0);
  EXPECT_EQ(fresh.CountF, 0);

  // Empty names and names with digits are ignored.
  ASSERT_EQ(SetSex("", "m"), nullptr);
  ASSERT_EQ(SetSex("R2D2", "m"), nullptr);
  EXPECT_FALSE(GetName("R2D2").found);
}

TEST_F(NamesTest, FrequentNames) {
  const struct {
    std::string prefix;
    int64_t maxNo;
    std::vector<std::string> want;
  } cases[] = {
      {"an", 10, {"Anna", "Anton", "Andrea"}},  // most bearers first
      {"AN", 2, {"Anna", "Anton"}},
      {"", 10, {}},
      {"ö", 10, {"Ölaf"}},  // the first letter upper-cased, also beyond ASCII
      {"50%", 10, {"50%name"}},
      {"5%", 10, {}},  // "%" matches only itself here
      {"x", 10, {}},
  };
  for (const auto& c : cases) {
    auto [list, err] = FrequentNames(c.prefix, c.maxNo);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(list, c.want) << c.prefix;
  }
  // No positive maximum gives at most 4.
  EXPECT_EQ(FrequentNames("", 0).value.size(), 0u);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(SetSex("Zzname" + std::string(1, 'a' + i), "m"), nullptr);
  EXPECT_EQ(FrequentNames("zz", 0).value.size(), 4u);
  EXPECT_EQ(FrequentNames("zz", -3).value.size(), 4u);
}

TEST_F(NamesTest, SaverWritesLearnedNamesWhole) {
  ASSERT_EQ(SetSex("Kim", "m"), nullptr);
  Save();
  // Every record, CRLF between lines, no final line break.
  const std::string saved = dir_.Read("Names2.csv");
  EXPECT_NE(saved.find("Kim;8;7\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Anna;0;120"), std::string::npos);
  EXPECT_EQ(saved.find("TwoFields"), std::string::npos);
  EXPECT_NE(saved.back(), '\n');
  // No temporary file is left, and the file is not writable for everyone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.file("Names2.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWOTH, 0u);

  // Nothing changed since: the next pass writes nothing.
  std::filesystem::remove(dir_.file("Names2.csv"));
  Save();
  EXPECT_FALSE(std::filesystem::exists(dir_.file("Names2.csv")));
}

TEST(NamesFile, MissingFileStartsAnEmptyList) {
  ResetForTesting();
  TempDir dir;
  InitWithDir(dir.path());
  // The first call reports the missing file, later ones work on an empty list.
  EXPECT_TRUE(errors::Is(GetName("Anna").err, helpers::ErrNotExist()));
  auto [info, found, err] = GetName("Anna");
  EXPECT_EQ(err, nullptr);
  EXPECT_FALSE(found);
  ASSERT_EQ(SetSex("Anna", "f"), nullptr);
  SavePass(dynamic_cast<namesFile&>(*CurrentSources().names),
           dynamic_cast<citiesFile&>(*CurrentSources().cities), citiesFile::Clock::now());
  EXPECT_EQ(dir.Read("Names2.csv"), "Anna;0;1");
  ResetForTesting();
}

TEST(NamesFile, UnreadableFileIsNeverOverwritten) {
  ResetForTesting();
  TempDir dir;
  // A folder in the file's place: it exists but cannot be read as a file.
  std::filesystem::create_directory(dir.file("Names2.csv"));
  InitWithDir(dir.path());
  for (int i = 0; i < 2; ++i) {  // tried again on every call
    EXPECT_NE(GetName("Anna").err, nullptr);
    EXPECT_NE(SetSex("Anna", "f"), nullptr);
  }
  SavePass(dynamic_cast<namesFile&>(*CurrentSources().names),
           dynamic_cast<citiesFile&>(*CurrentSources().cities), citiesFile::Clock::now());
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("Names2.csv")));
  ResetForTesting();
}

TEST_F(NamesTest, NamesTheFileCannotHoldAreNotLearned) {
  for (std::string_view name : {"Eve;1;2", "Eve\r\nMallory;5;5"}) {
    ASSERT_EQ(SetSex(name, "f"), nullptr);
    EXPECT_FALSE(GetName(name).found);
  }
  Save();
  EXPECT_EQ(dir_.Read("Names2.csv"),
            testing::TempDir::ReadPath(testing::FixtureDir() + "/fixture_Names2.csv"));
}

TEST(Uninitialized, LookupsFailInAControlledWay) {
  ResetForTesting();
  EXPECT_EQ(GetName("Anna").err, ErrNotInitialized());
  EXPECT_EQ(GetSex("Anna", true).err, ErrNotInitialized());
  EXPECT_EQ(SetSex("Anna", "f"), ErrNotInitialized());
  EXPECT_EQ(FrequentNames("An", 4).err, ErrNotInitialized());
  EXPECT_EQ(GetCities("11111", 276).err, ErrNotInitialized());
  EXPECT_EQ(GetCity("11111", 276).err, ErrNotInitialized());
  EXPECT_EQ(GetZIP("Musterstadt", 276).err, ErrNotInitialized());
  EXPECT_EQ(SetZipAndCity("11111", "Musterstadt", 276), ErrNotInitialized());
  EXPECT_EQ(GetStateByZIP("11111", 276).err, ErrNotInitialized());
  EXPECT_EQ(GetBanks("12345678", 276).err, ErrNotInitialized());
  EXPECT_EQ(BICFromIBAN("DE89123456780000000000").err, ErrNotInitialized());
  EXPECT_FALSE(FindCountry("DE").found);
  EXPECT_TRUE(GetCountries().empty());
}

}  // namespace
}  // namespace omnix::information
