#include "omnixserver/pkg/server/config/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/log/testing.h"

namespace omnix::config {
namespace {

std::vector<std::string> messages(const log::testhook::Capture& c) {
  std::vector<std::string> out;
  for (const std::string& rec : c.Writes()) {
    out.emplace_back(boost::json::parse(rec).as_object().at("msg").as_string());
  }
  return out;
}

// Restores the current directory at the end of a test.
struct cwdGuard {
  std::filesystem::path saved = std::filesystem::current_path();
  ~cwdGuard() { std::filesystem::current_path(saved); }
};

TEST(WorkingDir, IsTheExecutablesFolderWhateverTheCurrentDirectory) {
  cwdGuard g;
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  log::testhook::Capture capture;
  std::string dir = getOsWorkingDir();
  EXPECT_EQ(dir, exe.parent_path().string());
  EXPECT_EQ(messages(capture), (std::vector<std::string>{"workdir: " + dir}));
}

TEST(WorkingDir, AFlagIsTakenUnchangedAndNothingIsLogged) {
  log::testhook::Capture capture;
  InitWorkingDir("relative/../dir");
  EXPECT_EQ(WorkingDir(), "relative/../dir");
  EXPECT_TRUE(messages(capture).empty());
  InitWorkingDir("");
  EXPECT_EQ(WorkingDir(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
  EXPECT_EQ(messages(capture).size(), 1u);
}

}  // namespace
}  // namespace omnix::config
