#include "lib/helpers/resources/resources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/helpers/resources/testing.h"
#include "lib/helpers/syserr.h"

namespace omnix::resources {
namespace {

namespace fs = std::filesystem;

// A private folder with "source" and "dynamic" below it, removed afterwards.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "omnix-resources-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    src_ = root_ / "source";
    dyn_ = root_ / "dynamic";
    fs::create_directories(src_);
    fs::create_directories(dyn_);
    testhook::SetDirs(src_.string(), dyn_.string());
    oldMask_ = ::umask(0);  // the bits the package sets, not the ones umask leaves
  }
  void TearDown() override {
    ::umask(oldMask_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static void Put(const fs::path& p, std::string_view content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
  }
  static std::string Slurp(File& f) {
    std::string out;
    char buf[256];
    while (true) {
      auto [n, err] = f.Read(buf);
      if (err || n == 0) return out;
      out.append(buf, n);
    }
  }
  static mode_t Mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  fs::path root_, src_, dyn_;
  mode_t oldMask_ = 0;
};

TEST_F(ResourcesTest, InitSetsBothFoldersToTheGivenOrTheExecutablesFolder) {
  Put(root_ / "shipped.txt", "shipped");
  ASSERT_EQ(Init(root_.string(), "HXWS"), nullptr);
  auto [data, err] = Read("shipped.txt");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(data, "shipped");
  ASSERT_EQ(Write("written.txt", "w", 0644), nullptr);
  EXPECT_TRUE(fs::exists(root_ / "written.txt"));

  ASSERT_EQ(Init("", "Omnix"), nullptr);
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  auto [info, serr] = Stat(exe.filename().string());
  ASSERT_EQ(serr, nullptr) << errors::Text(serr);
  EXPECT_EQ(info.name, exe.filename().string());
  EXPECT_FALSE(info.isDir);
}

TEST_F(ResourcesTest, WriteCreatesFoldersAndNeverWorldWritableFiles) {
  ASSERT_EQ(Write("a/b/c.txt", "hello", 0666), nullptr);
  EXPECT_EQ(Mode(dyn_ / "a/b/c.txt"), 0664u);
  // Folders get search wherever the bits grant read.
  EXPECT_EQ(Mode(dyn_ / "a"), 0775u);
  EXPECT_EQ(Mode(dyn_ / "a/b"), 0775u);
  auto [data, err] = Read("a//b/./c.txt");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(data, "hello");

  // Rewriting truncates.
  ASSERT_EQ(Write("a/b/c.txt", "hi", 0600), nullptr);
  EXPECT_EQ(Read("a/b/c.txt").value, "hi");

  auto [f, oerr] = OpenFile("new.txt", O_CREAT | O_WRONLY, 0666);
  ASSERT_EQ(oerr, nullptr);
  EXPECT_EQ(f.Write("x").value, 1u);
  EXPECT_EQ(f.Close(), nullptr);
  EXPECT_EQ(Mode(dyn_ / "new.txt"), 0664u);
}

TEST_F(ResourcesTest, ReadAndStatFallBackToTheSourceFolderOnlyForMissingFiles) {
  Put(src_ / "only-source.txt", "from source");
  Put(src_ / "both.txt", "from source");
  Put(dyn_ / "both.txt", "from dynamic");

  struct Case {
    const char* name;
    const char* want;  // nullptr: the file does not exist
  } cases[] = {
      {"only-source.txt", "from source"},
      {"both.txt", "from dynamic"},
      {"missing.txt", nullptr},
  };
  for (const Case& c : cases) {
    auto [data, err] = Read(c.name);
    auto [info, serr] = Stat(c.name);
    if (c.want == nullptr) {
      EXPECT_TRUE(errors::Is(err, helpers::ErrNotExist())) << c.name << ": " << errors::Text(err);
      EXPECT_TRUE(errors::Is(serr, helpers::ErrNotExist())) << c.name;
      continue;
    }
    ASSERT_EQ(err, nullptr) << c.name;
    EXPECT_EQ(data, c.want) << c.name;
    ASSERT_EQ(serr, nullptr) << c.name;
    EXPECT_EQ(info.size, static_cast<int64_t>(std::string_view(c.want).size())) << c.name;
  }

  // OpenFile has no fallback.
  auto [f, err] = OpenFile("only-source.txt", O_RDONLY, 0);
  EXPECT_TRUE(errors::Is(err, helpers::ErrNotExist()));
}

TEST_F(ResourcesTest, OtherFailuresBelowTheDynamicFolderAreReturnedAtOnce) {
  // A folder where the file is expected: reading it fails, not with "missing".
  Put(src_ / "x.txt", "from source");
  fs::create_directories(dyn_ / "x.txt");
  auto [data, err] = Read("x.txt");
  ASSERT_NE(err, nullptr);
  EXPECT_FALSE(errors::Is(err, helpers::ErrNotExist()));
  EXPECT_EQ(data, "");
}

TEST_F(ResourcesTest, PermissionErrorBelowTheDynamicFolderIsReturned) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Put(src_ / "locked.txt", "from source");
  Put(dyn_ / "locked.txt", "secret");
  fs::permissions(dyn_ / "locked.txt", fs::perms::none);
  auto [ldata, lerr] = Read("locked.txt");
  EXPECT_TRUE(errors::Is(lerr, helpers::ErrPermission())) << errors::Text(lerr);
  EXPECT_EQ(ldata, "");
}

TEST_F(ResourcesTest, NamesThatLeaveTheFolderAreRefused) {
  Put(root_ / "outside.txt", "outside");
  for (const char* name : {"/etc/passwd", "../outside.txt", "a/../../outside.txt", ".."}) {
    EXPECT_NE(Read(name).err, nullptr) << name;
    EXPECT_NE(Stat(name).err, nullptr) << name;
    EXPECT_NE(OpenFile(name, O_RDONLY, 0).err, nullptr) << name;
    EXPECT_NE(Write(name, "x", 0644), nullptr) << name;
    EXPECT_NE(Remove(name), nullptr) << name;
    EXPECT_NE(RemoveAll(name), nullptr) << name;
  }
  EXPECT_TRUE(fs::exists(root_ / "outside.txt"));
  EXPECT_EQ(std::ifstream(root_ / "outside.txt").get(), 'o');
  // Climbing that stays inside is fine.
  EXPECT_EQ(Write("a/../inside.txt", "in", 0644), nullptr);
  EXPECT_TRUE(fs::exists(dyn_ / "inside.txt"));
}

TEST_F(ResourcesTest, HttpDirOpenStaysInsideItsFolder) {
  Put(dyn_ / "www/index.html", "index");
  Put(dyn_ / "secret.txt", "secret");
  Put(src_ / "www/shipped.css", "css");

  struct Case {
    const char* path;
    const char* want;  // content; "" for a missing file, nullptr for a refused path
  } cases[] = {
      {"index.html", "index"},   {"/index.html", "index"},  {"../index.html", "index"},
      {"/../../secret.txt", ""}, {"../secret.txt", ""},     {"sub/../index.html", "index"},
      {"shipped.css", "css"},  // from the source folder
      {"a\\b", nullptr},         {"c:secret.txt", nullptr}, {"bad\xff.txt", nullptr},
  };
  for (const Case& c : cases) {
    auto [f, err] = HttpDirOpen("www", c.path);
    if (c.want == nullptr) {
      EXPECT_NE(err, nullptr) << c.path;
      EXPECT_FALSE(errors::Is(err, helpers::ErrNotExist())) << c.path;
    } else if (*c.want == '\0') {
      EXPECT_TRUE(errors::Is(err, helpers::ErrNotExist())) << c.path << ": " << errors::Text(err);
    } else {
      ASSERT_EQ(err, nullptr) << c.path << ": " << errors::Text(err);
      EXPECT_EQ(Slurp(f), c.want) << c.path;
    }
  }
  // The folder itself opens (a file server lists it).
  auto [dir, err] = HttpDirOpen("www", "/");
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(dir.Stat().value.isDir);
}

TEST_F(ResourcesTest, RemoveAndRemoveAll) {
  Put(dyn_ / "f.txt", "f");
  Put(dyn_ / "tree/a/b.txt", "b");
  fs::create_directories(dyn_ / "empty");

  EXPECT_EQ(Remove("f.txt"), nullptr);
  EXPECT_FALSE(fs::exists(dyn_ / "f.txt"));
  EXPECT_EQ(Remove("empty"), nullptr);
  EXPECT_FALSE(fs::exists(dyn_ / "empty"));
  EXPECT_TRUE(errors::Is(Remove("f.txt"), helpers::ErrNotExist()));
  const errors::Error notEmpty = Remove("tree");
  EXPECT_TRUE(errors::Is(notEmpty, helpers::ErrExist())) << errors::Text(notEmpty);

  EXPECT_EQ(RemoveAll("tree"), nullptr);
  EXPECT_FALSE(fs::exists(dyn_ / "tree"));
  EXPECT_EQ(RemoveAll("tree"), nullptr);  // already gone
  // The folder itself stays.
  for (const char* name : {"", ".", "a/.."}) EXPECT_NE(RemoveAll(name), nullptr) << name;
  EXPECT_TRUE(fs::exists(dyn_));
}

TEST(SysErrorTest, TextAndKinds) {
  const errors::Error e = helpers::NewSysError("open", "/srv/x.txt", ENOENT);
  EXPECT_EQ(errors::Text(e), "open /srv/x.txt: No such file or directory");
  EXPECT_TRUE(errors::Is(e, helpers::ErrNotExist()));
  EXPECT_FALSE(errors::Is(e, helpers::ErrPermission()));
  // Also through a wrapper.
  EXPECT_TRUE(errors::Is(errors::WithMsg(e, "loading countries"), helpers::ErrNotExist()));
  EXPECT_TRUE(errors::Is(helpers::NewSysError("open", "x", EACCES), helpers::ErrPermission()));
}

}  // namespace
}  // namespace omnix::resources
