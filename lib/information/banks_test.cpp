#include <gtest/gtest.h>

#include "lib/helpers/syserr.h"
#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "lib/information/testing.h"

namespace omnix::information {
namespace {

using testing::TempDir;

class BanksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    testing::CopyFixture(dir_, "fixture_Banks276.csv", "Banks276.csv");
    InitWithDir(dir_.path());
  }
  void TearDown() override { ResetForTesting(); }

  TempDir dir_;
};

TEST_F(BanksTest, NamesOfABranchInGermanOrder) {
  const struct {
    std::string branch;
    std::vector<std::string> want;
  } cases[] = {
      // Case ignored, accents counted; the line without a name is skipped.
      {"12345678", {"fixture bank alpha", "Fixture Bank Älpha", "Fixture Bank Zeta"}},
      {"87654321", {"Fixture Bank Other"}},
      {"1234567", {}},  // the whole first field must match
      {"", {}},
  };
  for (const auto& c : cases) {
    auto [names, err] = GetBanks(c.branch, 276);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(names, c.want) << c.branch;
  }
}

TEST_F(BanksTest, MissingFileIsAWrappedOpenError) {
  auto [names, err] = GetBanks("12345678", 40);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(errors::Is(err, helpers::ErrNotExist()));
  EXPECT_NE(err->Unwrap(), nullptr);  // wrapped, with the file's path in its text
  EXPECT_NE(errors::Text(err).find("Banks40.csv"), std::string::npos);
}

TEST_F(BanksTest, OverlongLineEndsTheReading) {
  std::string data = "1;Before\n1;" + std::string(banksFile::kMaxLine, 'x') + "\n1;After";
  dir_.Write("Banks40.csv", data);
  auto [names, err] = GetBanks("1", 40);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(names, std::vector<std::string>{"Before"});

  // A line of exactly the limit is read.
  data = "1;" + std::string(banksFile::kMaxLine - 2, 'y') + "\n1;After";
  dir_.Write("Banks40.csv", data);
  EXPECT_EQ(GetBanks("1", 40).value.size(), 2u);
}

TEST_F(BanksTest, FilesCannotResolveIBANs) {
  auto [bic, err] = BICFromIBAN("DE89123456780000000000");
  EXPECT_EQ(bic, "");
  EXPECT_EQ(errors::Text(err), "not supported yet");
}

}  // namespace
}  // namespace omnix::information
