#include "lib/platform/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace omnix::platform {
namespace {

TEST(SettingsStoreTest, ReadsTextValuesWithoutRegardToCase) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("omnix_store_" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(path);
    out << R"({"HKEY_CURRENT_USER":{"Network\\N":{"RemotePath":"\\\\srv\\share","Kind":3}}})";
  }
  SetSettingsStorePath(path.string());
  auto [t, err] = ReadStoredText("HKEY_CURRENT_USER", "network\\n", "remotepath");
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(t.found);
  EXPECT_EQ(t.value, "\\\\srv\\share");
  EXPECT_FALSE(ReadStoredText("HKEY_CURRENT_USER", "Network\\M", "RemotePath").value.found);
  EXPECT_FALSE(ReadStoredText("HKEY_CURRENT_USER", "Network\\N", "Other").value.found);
  EXPECT_NE(ReadStoredText("HKEY_CURRENT_USER", "Network\\N", "Kind").err, nullptr);
  {
    std::ofstream out(path);
    out << "{broken";
  }
  EXPECT_NE(ReadStoredText("HKEY_CURRENT_USER", "Network\\N", "RemotePath").err, nullptr);
  std::filesystem::remove(path);
  auto [none, nerr] = ReadStoredText("HKEY_CURRENT_USER", "Network\\N", "RemotePath");
  EXPECT_EQ(nerr, nullptr);
  EXPECT_FALSE(none.found);
  SetSettingsStorePath("");
}

}  // namespace
}  // namespace omnix::platform
