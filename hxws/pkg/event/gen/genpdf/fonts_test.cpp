#include "hxws/pkg/event/gen/genpdf/fonts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/helpers/general/general.h"

namespace omnix::genpdf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";
const std::string kUrw = "/usr/share/fonts/opentype/urw-base35/";

// A temporary folder, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "genpdf-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;  // the folder
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void copyInto(const std::string& src, const std::string& dest) {
  fs::create_directories(fs::path(dest).parent_path());
  fs::copy_file(src, dest, fs::copy_options::overwrite_existing);
}

// Waits until cond holds; false after a minute (a scan on a loaded machine
// under the sanitizers can take many seconds).
template <class Cond>
bool eventually(Cond cond) {
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    if (cond()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return cond();
}

// The font file at src with a naming table of its own: family, subfamily and
// full name (IDs 1, 2 and 4, Windows English), so that tests can hold fonts
// of names the machine lacks. The new table is appended and the table
// directory pointed at it.
std::string renamedFont(const std::string& src, const std::string& family,
                        const std::string& subFamily, const std::string& full) {
  std::string font = readAll(src);
  auto u16 = [](std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
  };
  const std::pair<int, std::string> names[] = {{1, family}, {2, subFamily}, {4, full}};
  std::string table, strings;
  u16(table, 0);
  u16(table, 3);
  u16(table, 6 + 12 * 3);
  for (const auto& [id, text] : names) {
    u16(table, 3);      // Windows
    u16(table, 1);      // Unicode BMP
    u16(table, 0x409);  // English (United States)
    u16(table, static_cast<uint32_t>(id));
    u16(table, static_cast<uint32_t>(text.size() * 2));
    u16(table, static_cast<uint32_t>(strings.size()));
    for (char c : text) u16(strings, static_cast<unsigned char>(c));
  }
  table += strings;
  while (font.size() % 4) font.push_back('\0');
  uint32_t offset = static_cast<uint32_t>(font.size());
  font += table;
  auto be16 = [&font](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(font[at]) << 8 |
                                 static_cast<unsigned char>(font[at + 1]));
  };
  auto put32 = [&font](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) font[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  unsigned numTables = be16(4);
  for (unsigned t = 0; t < numTables; ++t) {
    size_t rec = 12 + 16 * t;
    if (font.compare(rec, 4, "name") == 0) {
      put32(rec + 8, offset);
      put32(rec + 12, static_cast<uint32_t>(table.size()));
    }
  }
  return font;
}

Options quiet(const std::string& cacheDir = "") {
  Options o;
  o.scanDesktop = false;
  o.cacheDir = cacheDir;
  return o;
}

TEST(FontRegistry, TrueTypeWinsOverOpenTypeOfTheSameName) {
  TempDir dir;
  // The same font under both extensions; the ".otf" file sorts later by name
  // but is read first.
  copyInto(kDejaVu + "DejaVuSans.ttf", dir / "a.ttf");
  copyInto(kDejaVu + "DejaVuSans.ttf", dir / "z.otf");
  FontRegistry reg(quiet());
  auto [added, err] = reg.readFontDir(dir.path());
  ASSERT_FALSE(err);
  EXPECT_TRUE(added);
  EXPECT_EQ(reg.FilesParsed(), (std::vector<std::string>{"z.otf", "a.ttf"}));
  auto font = reg.Lookup("DejaVu Sans");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->FileName, dir / "a.ttf");
  EXPECT_EQ(font->ListName, "DejaVu Sans");
  // A second scan takes up nothing, a missing folder adds nothing.
  EXPECT_FALSE(reg.readFontDir(dir.path()).value);
  auto missing = reg.readFontDir(dir / "none");
  EXPECT_FALSE(missing.value);
  EXPECT_FALSE(missing.err);
}

TEST(FontRegistry, UnreadableFileStaysTakenUp) {
  TempDir dir;
  std::ofstream(dir / "broken.ttf") << "no font at all";
  FontRegistry reg(quiet());
  EXPECT_FALSE(reg.readFontDir(dir.path()).value);
  copyInto(kDejaVu + "DejaVuSans.ttf", dir / "broken.ttf");
  EXPECT_FALSE(reg.readFontDir(dir.path()).value);
  EXPECT_FALSE(reg.Lookup("DejaVu Sans"));
  EXPECT_EQ(reg.FilesParsed(), std::vector<std::string>{"broken.ttf"});
}

TEST(FontRegistry, Resolutions) {
  TempDir dir;
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-ExtraLight.ttf",
                        "DejaVuSansMono.ttf", "DejaVuSerif.ttf", "DejaVuSansCondensed.ttf"}) {
    copyInto(kDejaVu + f, dir / f);
  }
  copyInto(kUrw + "NimbusSans-Regular.otf", dir / "NimbusSans-Regular.otf");
  FontRegistry reg(quiet());
  ASSERT_TRUE(reg.readFontDir(dir.path()).value);
  struct Case {
    std::string request;  // the name asked for
    std::string file;     // the file answered; empty for "not found"
  };
  const Case cases[] = {
      {"DejaVu Sans", dir / "DejaVuSans.ttf"},                   // exact
      {"DejaVu Sans Bold", dir / "DejaVuSans-Bold.ttf"},         // exact
      {"dejavu sans", dir / "DejaVuSans.ttf"},                   // the shortest of the prefix
      {"dejavusansextralt", dir / "DejaVuSans-ExtraLight.ttf"},  // light written lt
      {"DejaVu Sans Extra-Light", dir / "DejaVuSans-ExtraLight.ttf"},
      {"DEJAVU-SANS-MONO", dir / "DejaVuSansMono.ttf"},
      {"DejaVu Sans Cond", dir / "DejaVuSansCondensed.ttf"},
      {"DejaVu Se", dir / "DejaVuSerif.ttf"},
      {"Nimbus Sans", dir / "NimbusSans-Regular.otf"},  // OpenType
      {"Comic Sans", ""},
      // Not installed: the metric-compatible Liberation faces.
      {"Arial", kLiberation + "LiberationSans-Regular.ttf"},
      {"Arial Bold", kLiberation + "LiberationSans-Bold.ttf"},
      {"Arial Bold Italic", kLiberation + "LiberationSans-BoldItalic.ttf"},
      {"Times New Roman", kLiberation + "LiberationSerif-Regular.ttf"},
      {"Times New Roman Italic", kLiberation + "LiberationSerif-Italic.ttf"},
      {"Courier New", kLiberation + "LiberationMono-Regular.ttf"},
      {"Courier New Bold", kLiberation + "LiberationMono-Bold.ttf"},
      {"Arial Narrow", ""},
  };
  // Twice: the second round answers from what the first remembered.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.request);
      auto [path, err] = reg.getFontFileName(c.request);
      if (c.file.empty()) {
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Error(), "font " + c.request + " not found");
        EXPECT_EQ(errors::No(err), 404);
      } else {
        ASSERT_FALSE(err) << err->Error();
        EXPECT_EQ(path, c.file);
      }
    }
  }
  // The bytes of a resolved name.
  auto [bytes, err] = reg.GetFontFile("DejaVu Sans Mono");
  ASSERT_FALSE(err);
  EXPECT_EQ(bytes, readAll(kDejaVu + "DejaVuSansMono.ttf"));
}

TEST(FontRegistry, InstalledFontOfTheNameWinsOverTheStandIn) {
  FontRegistry reg(quiet());
  reg.addFont("Arial", "", "Arial", "Regular", "/fonts/arial.ttf");
  reg.addFont("Arial Bold Italic", "", "Arial", "Bold Italic", "/fonts/arialbi.ttf");
  EXPECT_EQ(reg.getFontFileName("Arial").value, "/fonts/arial.ttf");
  EXPECT_EQ(reg.getFontFileName("Arial Bold Italic").value, "/fonts/arialbi.ttf");
  EXPECT_EQ(reg.getFontFileName("arial bold italic").value, "/fonts/arialbi.ttf");
  EXPECT_EQ(reg.getFontFileName("Times New Roman").value,
            kLiberation + "LiberationSerif-Regular.ttf");
}

TEST(FontRegistry, KeysOfOneFile) {
  FontRegistry reg(quiet());
  reg.addFont("Full", "Compatible", "Family", "Sub", "/f.ttf");
  reg.addFont("Other", "", "Lone", "", "/g.ttf");
  EXPECT_EQ(reg.Lookup("Full"), (Font{"/f.ttf", "Compatible"}));
  EXPECT_EQ(reg.Lookup("Compatible"), (Font{"/f.ttf", "Compatible"}));
  EXPECT_EQ(reg.Lookup("Family Sub"), (Font{"/f.ttf", "Compatible"}));
  EXPECT_EQ(reg.Lookup("Lone"), (Font{"/g.ttf", "Other"}));
  EXPECT_FALSE(reg.Lookup(""));
}

TEST(FontRegistry, FontListOrder) {
  FontRegistry reg(quiet());
  EXPECT_TRUE(reg.FontList().value.empty());
  int n = 0;
  for (const char* name : {"zeta", "alpha", "Ähnlich", "Alpha", "beta", "Beta"}) {
    reg.addFont(name, "", "", "", "/f" + std::to_string(n++) + ".ttf");
  }
  reg.addFont("Other", "zeta", "", "", "/g.ttf");  // a list name seen before
  auto [list, err] = reg.FontList();
  ASSERT_FALSE(err);
  EXPECT_EQ(list, (std::vector<std::string>{"Ähnlich", "Alpha", "alpha", "Beta", "beta", "zeta"}));
}

TEST(FontRegistry, Uploads) {
  TempDir dir, cache;
  FontRegistry desktop(quiet());
  auto err = desktop.AddFontFile("x.ttf", readAll(kDejaVu + "DejaVuSans.ttf"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Error(), "no fontdir");
  EXPECT_EQ(errors::No(err), 422);

  FontRegistry reg(quiet(cache.path()));
  reg.StartOnline(dir.path(), "t");
  std::string font = readAll(kDejaVu + "DejaVuSerif.ttf");
  struct Case {
    std::string name;   // the uploaded file name
    std::string bytes;  // its content
    std::string error;  // the message; empty when taken
  };
  const Case cases[] = {
      {"a/b.ttf", font, "name not allowed"},
      {"/tmp/b.ttf", font, "name not allowed"},
      {"..x.ttf", font, "name not allowed"},
      {"b\\c.ttf", font, "name not allowed"},
      {"", font, "name not allowed"},
      {"serif.woff", font, "file extension needs to be .ttf or .otf"},
      {"serif.ttf.txt", font, "file extension needs to be .ttf or .otf"},
      {"junk.ttf", "not a font", "could not parse file"},
      {"Serif.TTF", font, ""},
      {"Serif.TTF", font, "file already existing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto uerr = reg.AddFontFile(c.name, c.bytes);
    if (c.error.empty()) {
      EXPECT_FALSE(uerr);
    } else {
      ASSERT_TRUE(uerr);
      EXPECT_EQ(uerr->Error(), c.error);
      EXPECT_EQ(errors::No(uerr), 400);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "junk.ttf"));
  EXPECT_FALSE(fs::exists("/tmp/b.ttf") && readAll("/tmp/b.ttf") == font);
  EXPECT_EQ(readAll(dir / "Serif.TTF"), font);
  EXPECT_EQ(fs::status(dir / "Serif.TTF").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(eventually([&] { return reg.Lookup("DejaVu Serif").has_value(); }));
  EXPECT_EQ(reg.getFontFileName("DejaVu Serif").value, dir / "Serif.TTF");
}

TEST(FontRegistry, UploadedArialReplacesTheStandIn) {
  TempDir dir, cache;
  copyInto(kDejaVu + "DejaVuSans.ttf", dir / "DejaVuSans.ttf");
  FontRegistry reg(quiet(cache.path()));
  reg.StartOnline(dir.path(), "a");
  ASSERT_TRUE(eventually([&] { return reg.Lookup("DejaVu Sans").has_value(); }));
  EXPECT_EQ(reg.getFontFileName("Arial").value, kLiberation + "LiberationSans-Regular.ttf");
  EXPECT_EQ(reg.getFontFileName("Arial Bold Italic").value,
            kLiberation + "LiberationSans-BoldItalic.ttf");
  ASSERT_FALSE(reg.AddFontFile("arial.ttf", renamedFont(kLiberation + "LiberationSans-Regular.ttf",
                                                        "Arial", "Regular", "Arial")));
  EXPECT_TRUE(eventually([&] { return reg.getFontFileName("Arial").value == dir / "arial.ttf"; }));
  EXPECT_EQ(reg.getFontFileName("Arial Regular").value, dir / "arial.ttf");
  // Only the regular face came: the others keep their stand-ins until theirs come.
  EXPECT_EQ(reg.getFontFileName("Arial Bold Italic").value,
            kLiberation + "LiberationSans-BoldItalic.ttf");
  ASSERT_FALSE(
      reg.AddFontFile("arialbi.ttf", renamedFont(kLiberation + "LiberationSans-BoldItalic.ttf",
                                                 "Arial", "Bold Italic", "Arial Bold Italic")));
  EXPECT_TRUE(eventually(
      [&] { return reg.getFontFileName("Arial Bold Italic").value == dir / "arialbi.ttf"; }));
  EXPECT_EQ(reg.FontList().value,
            (std::vector<std::string>{"Arial", "Arial Bold Italic", "DejaVu Sans"}));
}

TEST(FontRegistry, FailureKeptThroughRestartAndMendedByUpload) {
  TempDir dir, cache;
  copyInto(kDejaVu + "DejaVuSans.ttf", dir / "DejaVuSans.ttf");
  {
    FontRegistry reg(quiet(cache.path()));
    reg.StartOnline(dir.path(), "one");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "fonts-one.json"); }));
    EXPECT_EQ(errors::No(reg.getFontFileName("DejaVu Serif").err), 404);
    EXPECT_EQ(reg.getFontFileName("dejavu").value, dir / "DejaVuSans.ttf");
    ASSERT_FALSE(reg.persist(dir / "fonts-one.json"));
  }
  EXPECT_EQ(fs::status(dir / "fonts-one.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  FontRegistry reg(quiet(cache.path()));
  reg.StartOnline(dir.path(), "one");
  EXPECT_EQ(errors::No(reg.getFontFileName("DejaVu Serif").err), 404);
  // A match found before stays, whatever comes later.
  EXPECT_EQ(reg.getFontFileName("dejavu").value, dir / "DejaVuSans.ttf");
  ASSERT_FALSE(reg.AddFontFile("DejaVuSerif.ttf", readAll(kDejaVu + "DejaVuSerif.ttf")));
  EXPECT_TRUE(eventually([&] { return !reg.getFontFileName("DejaVu Serif").err; }));
  EXPECT_EQ(reg.getFontFileName("DejaVu Serif").value, dir / "DejaVuSerif.ttf");
  EXPECT_EQ(reg.getFontFileName("dejavu").value, dir / "DejaVuSans.ttf");
}

TEST(FontRegistry, BrokenListFileKeepsTheTable) {
  TempDir dir;
  std::ofstream(dir / "fonts-b.json") << "{\"Fonts\": [";
  FontRegistry reg(quiet());
  reg.addFont("Kept", "", "", "", "/kept.ttf");
  EXPECT_TRUE(reg.restore(dir / "fonts-b.json"));
  EXPECT_TRUE(reg.restore(dir / "missing.json"));
  EXPECT_EQ(reg.getFontFileName("Kept").value, "/kept.ttf");
  // A list file written and read back is the same table.
  EXPECT_EQ(errors::No(reg.getFontFileName("Gon").err), 404);
  ASSERT_FALSE(reg.persist(dir / "fonts-c.json"));
  FontRegistry back(quiet());
  ASSERT_FALSE(back.restore(dir / "fonts-c.json"));
  EXPECT_EQ(back.Lookup("Kept"), (Font{"/kept.ttf", "Kept"}));
  back.addFont("Gone", "", "", "", "/gone.ttf");
  EXPECT_EQ(back.getFontFileName("Gone").value, "/gone.ttf");   // exact keys see new fonts
  EXPECT_EQ(errors::No(back.getFontFileName("Gon").err), 404);  // the remembered failure
}

TEST(FontRegistry, RestartReadsNoFontAgain) {
  TempDir dir, cache;
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) copyInto(kDejaVu + f, dir / f);
  std::atomic<int> reads{0};
  auto counting = [&reads](const std::string& cache) {
    Options o = quiet(cache);
    o.readFile = [&reads](const std::string& path) -> errors::Result<std::string> {
      ++reads;
      return {readAll(path), nullptr};
    };
    return o;
  };
  {
    FontRegistry reg(counting(cache.path()));
    reg.StartOnline(dir.path(), "srv");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "fonts-srv.json"); }));
  }
  EXPECT_EQ(reads, 2);
  {
    FontRegistry reg(counting(cache.path()));
    reg.StartOnline(dir.path(), "srv");
    EXPECT_EQ(reg.getFontFileName("DejaVu Serif").value, dir / "DejaVuSerif.ttf");
    EXPECT_EQ(reg.FontList().value, (std::vector<std::string>{"DejaVu Sans", "DejaVu Serif"}));
  }  // waits for the start-up scan
  EXPECT_EQ(reads, 2);
}

TEST(FontRegistry, LocalCacheIsPrivate) {
  TempDir dir, cache;
  copyInto(kDejaVu + "DejaVuSans.ttf", dir / "DejaVuSans.ttf");
  std::string cacheDir = cache / "fonts";
  ASSERT_EQ(::mkdir(cacheDir.c_str(), 0755), 0);
  FontRegistry reg(quiet(cacheDir));
  reg.StartOnline(dir.path(), "c");
  EXPECT_EQ(fs::status(cacheDir).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_TRUE(eventually([&] { return reg.Lookup("DejaVu Sans").has_value(); }));
  auto [bytes, err] = reg.GetFontFile("DejaVu Sans");
  ASSERT_FALSE(err);
  std::string copy = reg.localCacheFile(dir / "DejaVuSans.ttf");
  EXPECT_EQ(copy, cacheDir + "/" + helpers::GetMD5Hash(dir / "DejaVuSans.ttf"));
  EXPECT_EQ(readAll(copy), bytes);
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The copy is what is served from now on.
  fs::remove(dir / "DejaVuSans.ttf");
  EXPECT_EQ(reg.GetFontFile("DejaVu Sans").value, bytes);
}

TEST(FontRegistry, ForeignCacheFolderIsNotUsed) {
  TempDir dir, cache;
  copyInto(kDejaVu + "DejaVuSans.ttf", dir / "DejaVuSans.ttf");
  std::string real = cache / "real";
  fs::create_directory(real);
  std::vector<std::string> refused{cache / "link"};  // another's folder planted as a link
  fs::create_directory_symlink(real, refused[0]);
  if (::geteuid() == 0) {
    // Running as root: a folder of another user can be made.
    refused.push_back(cache / "other");
    fs::create_directory(refused[1]);
    ASSERT_EQ(::chown(refused[1].c_str(), 65534, 65534), 0);
  }
  for (const auto& cacheDir : refused) {
    SCOPED_TRACE(cacheDir);
    FontRegistry reg(quiet(cacheDir));
    reg.StartOnline(dir.path(), "f");
    ASSERT_TRUE(eventually([&] { return reg.Lookup("DejaVu Sans").has_value(); }));
    auto [bytes, err] = reg.GetFontFile("DejaVu Sans");
    ASSERT_FALSE(err);
    EXPECT_EQ(bytes, readAll(kDejaVu + "DejaVuSans.ttf"));
    EXPECT_TRUE(fs::is_empty(cacheDir));
  }
}

TEST(FontRegistry, PeriodicScanFindsNewFiles) {
  TempDir dir, cache;
  Options o = quiet(cache.path());
  o.scanInterval = 10ms;
  FontRegistry reg(o);
  reg.StartOnline(dir.path(), "p");
  // Readers keep the table busy while the scans write to it.
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        reg.getFontFileName("DejaVu Sans Mono");
        reg.FontList();
      }
    });
  }
  copyInto(kDejaVu + "DejaVuSansMono.ttf", dir / "mono.ttf");
  EXPECT_TRUE(eventually([&] { return reg.Lookup("DejaVu Sans Mono").has_value(); }));
  EXPECT_TRUE(eventually([&] { return fs::exists(dir / "fonts-p.json"); }));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(reg.getFontFileName("DejaVu Sans Mono").value, dir / "mono.ttf");
}

TEST(FontRegistry, DesktopFoldersWithSubFolders) {
  TempDir root;
  // The same file name twice: only the first in path order is read.
  copyInto(kDejaVu + "DejaVuSans.ttf", root / "a/x/DejaVuSans.ttf");
  copyInto(kDejaVu + "DejaVuSans-Bold.ttf", root / "b/DejaVuSans.ttf");
  copyInto(kUrw + "NimbusSans-Regular.otf", root / "b/deep/er/NimbusSans-Regular.otf");
  Options o;
  o.desktopFolders = {root.path(), root / "missing"};
  FontRegistry reg(o);
  EXPECT_EQ(reg.getFontFileName("DejaVu Sans").value, root / "a/x/DejaVuSans.ttf");
  EXPECT_EQ(errors::No(reg.getFontFileName("DejaVu Sans Bold").err), 404);
  EXPECT_EQ(reg.getFontFileName("Nimbus Sans").value, root / "b/deep/er/NimbusSans-Regular.otf");
  EXPECT_EQ(errors::No(reg.AddFontFile("x.ttf", readAll(kDejaVu + "DejaVuSans.ttf"))), 422);
}

TEST(FontRegistry, MachineFolders) {
  FontRegistry reg;
  auto [path, err] = reg.getFontFileName("DejaVu Sans");
  ASSERT_FALSE(err);
  EXPECT_EQ(fs::path(path).filename(), "DejaVuSans.ttf");
  EXPECT_THAT(reg.FontList().value, testing::Contains("Liberation Sans"));
}

TEST(FontRegistry, NormalizedNames) {
  EXPECT_EQ(NormalizeFontName("DejaVu Sans ExtraLight"), "dejavusansextralt");
  EXPECT_EQ(NormalizeFontName("Open-Sans Light Italic"), "opensansltitalic");
}

}  // namespace
}  // namespace omnix::genpdf
