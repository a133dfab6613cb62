#include "omnixserver/cmd/omnixserver2/logfile.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;

TEST(RotatingFile, RotatesCompressesAndKeepsTheNewest) {
  fs::path dir = fs::temp_directory_path() / ("omnix_logfile_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    RotatingFile f((dir / "logfile.txt").string(), 100, 2);
    std::string line(60, 'x');
    line += "\n";
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(f.Write(line).err, nullptr);
    }
  }
  std::vector<std::string> gz;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n != "logfile.txt") gz.push_back(n);
  }
  // Six lines of 61 bytes in files of at most 100: five rotations, two kept.
  ASSERT_EQ(gz.size(), 2u);
  for (const auto& n : gz) {
    EXPECT_EQ(n.rfind("logfile-", 0), 0u) << n;
    EXPECT_NE(n.find(".txt.gz"), std::string::npos) << n;
    gzFile in = gzopen((dir / n).string().c_str(), "rb");
    char buf[256];
    int got = gzread(in, buf, sizeof buf);
    gzclose(in);
    EXPECT_EQ(got, 61) << n;
  }
  EXPECT_EQ(fs::file_size(dir / "logfile.txt"), 61u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace omnix::omnixserver2
