#include "omnixserver/pkg/events/memdb/settings/setting/setting.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace omnix::setting {
namespace {

namespace fs = std::filesystem;

// MD5 of "abc" and of the empty text.
constexpr std::string_view kAbcHash = "900150983cd24fb0d6963f7d28e17f72";
constexpr std::string_view kEmptyHash = "d41d8cd98f00b204e9800998ecf8427e";

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A private settings directory, configured for the test and forgotten after.
class SettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "omnix-setting-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    dir_ = root_ + "/pictures";  // not there yet: SaveExternal creates it
    SetSettingsDir(dir_);
  }
  void TearDown() override {
    SetSettingsDir("");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string root_;  // the test's private folder
  std::string dir_;   // the settings directory below it
};

TEST_F(SettingTest, SavesUnderHashAndReadsBack) {
  auto [h, err] = SaveExternal("abc");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(h, kAbcHash);
  const std::string path = dir_ + "/90/" + std::string(kAbcHash) + ".dat";
  EXPECT_EQ(readFile(path), "abc");
  auto [text, rerr] = GetExternal(h);
  ASSERT_EQ(rerr, nullptr) << errors::Text(rerr);
  EXPECT_EQ(text, "abc");

  // Saving again rewrites the same file; no temporary file is left behind.
  ASSERT_EQ(SaveExternal("abc").err, nullptr);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(SettingTest, EmptyTextStillGetsAFile) {
  auto [h, err] = SaveExternal("");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(h, kEmptyHash);
  const std::string path = dir_ + "/d4/" + std::string(kEmptyHash) + ".dat";
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(GetExternal(h).value, "");
}

TEST_F(SettingTest, FileHoldsWindows1252AndHashIsOverUtf8) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC";  // "Grüße €"
  auto [h, err] = SaveExternal(text);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(h, "c2d9cb867a8247ec486e7cb3d510fd7a");
  EXPECT_EQ(readFile(ExternalPath(dir_, h)), "Gr\xFC\xDF\x65 \x80");
  EXPECT_EQ(GetExternal(h).value, text);
}

TEST_F(SettingTest, TrailingSlashMakesNoDifference) {
  EXPECT_EQ(ExternalPath("/srv/pics", kAbcHash), ExternalPath("/srv/pics/", kAbcHash));
  EXPECT_EQ(ExternalPath("/srv/pics", kAbcHash),
            "/srv/pics/90/900150983cd24fb0d6963f7d28e17f72.dat");
}

TEST_F(SettingTest, OnlyHashesLeadToFiles) {
  // The hash comes from the event file: nothing but 32 hex digits may name a file.
  std::ofstream(root_ + "/secret.dat") << "secret";
  const char* bad[] = {"",
                       "a",
                       "9001",
                       "900150983cd24fb0d6963f7d28e17f7",    // 31 digits
                       "900150983cd24fb0d6963f7d28e17f722",  // 33 digits
                       "900150983cd24fb0d6963f7d28e17f7g",
                       "../secret",
                       "../../../../../../../../etc/passwd",
                       "/etc/passwd",
                       "90/../../secret0000000000000000000"};
  for (const char* h : bad) {
    auto [text, err] = GetExternal(h);
    ASSERT_NE(err, nullptr) << h;
    EXPECT_EQ(errors::Text(err), "md5 hash value invalid") << h;
    EXPECT_EQ(text, "") << h;
  }
  EXPECT_TRUE(ValidHash(kAbcHash));
  EXPECT_TRUE(ValidHash("900150983CD24FB0D6963F7D28E17F72"));
}

TEST_F(SettingTest, MissingFileIsTheSystemsError) {
  auto [text, err] = GetExternal(kAbcHash);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("No such file"), std::string::npos) << errors::Text(err);
}

TEST_F(SettingTest, NoSettingsDirectory) {
  SetSettingsDir("");
  EXPECT_NE(SaveExternal("abc").err, nullptr);
  auto [text, err] = GetExternal(kAbcHash);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "settings directory not configured");
}

TEST_F(SettingTest, FolderThatCannotBeMadeIsAnError) {
  std::ofstream(root_ + "/afile") << "x";
  SetSettingsDir(root_ + "/afile");
  auto [h, err] = SaveExternal("abc");
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(h, "");
}

TEST_F(SettingTest, NothingIsWorldWritable) {
  // Even with an empty umask no folder or file may come out writable by all.
  const mode_t old = ::umask(0);
  auto [h, err] = SaveExternal("abc");
  ::umask(old);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  for (const std::string& p : {dir_, dir_ + "/90", ExternalPath(dir_, h)}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << p;
  }
}

}  // namespace
}  // namespace omnix::setting
