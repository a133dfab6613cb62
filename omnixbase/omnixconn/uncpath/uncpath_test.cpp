#include "omnixbase/omnixconn/uncpath/uncpath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/platform/settings_store.h"

namespace omnix::uncpath {
namespace {

TEST(UncPathTest, MappedDrivesBecomeTheirRemotePath) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("omnix_uncpath_" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(path);
    out << R"({"HKEY_CURRENT_USER":{"Network\\N":{"RemotePath":"\\\\127.0.0.2\\share"}}})";
  }
  platform::SetSettingsStorePath(path.string());
  const struct {
    std::string in, out;
  } cases[] = {
      {"N:\\e\\a.omnix", "\\\\127.0.0.2\\share\\e\\a.omnix"},
      {"n:\\a.omnix", "\\\\127.0.0.2\\share\\a.omnix"},
      {"M:\\e\\a.omnix", "M:\\e\\a.omnix"},  // not mapped
      {"N:", "N:"},                          // two characters
      {"N:a.omnix", "N:a.omnix"},
      {"/srv/events/a.omnix", "/srv/events/a.omnix"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.in), c.out) << c.in;
  std::filesystem::remove(path);
  platform::SetSettingsStorePath("");
}

}  // namespace
}  // namespace omnix::uncpath
