#include "hxws/pkg/translator/translator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unzip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/resources/resources.h"

namespace omnix::translator {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, std::string_view data) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

void SetModTime(const fs::path& p, std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(ns.count() / 1000000000);
  ts[0].tv_nsec = ts[1].tv_nsec = static_cast<long>(ns.count() % 1000000000);
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0) << p;
}

// A private folder with translations below "translations" and the web
// server's resource folder, removed at the end.
class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/translator-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    dir = root / "translations";
    fs::create_directories(dir);
    WriteAll(dir / "en.translation",
             "2024-01-02 03:04:05\tanna\tHELLO\tHello\r\n"
             "2024-01-02 03:04:05\tanna\tBYE\tBye\n"
             "\n"
             "2024-01-02 03:04:05\tanna\tTWICE\tfirst\n"
             "2024-01-02 03:04:05\tanna\tTWICE\tsecond\n"
             "broken\tline\tonly\n"
             "garbage\tbob\tsave\tSave\textra field\n"
             "2024-01-02 03:04:05\tanna\tGEN_FIELDS_NAME\tName\n");
    WriteAll(dir / "fr.translation",
             "2024-01-02 03:04:05\tluc\tHELLO\tBonjour\n"
             "2024-01-02 03:04:05\tluc\tONLYFR\tSeulement\n");
    WriteAll(dir / "de.translation", "2024-01-02 03:04:05\tmax\tHELLO\tHallo\n");
    ASSERT_FALSE(resources::Init(root.string(), "HXWS"));
    tr = NewTranslator(dir.string(), "", "b42");
  }
  void TearDown() override {
    if (tr) {
      EXPECT_FALSE(tr->Close());
    }
    fs::remove_all(root);
  }

  fs::path root;                   // the private folder
  fs::path dir;                    // its translations
  std::shared_ptr<Translator> tr;  // the translator under test
};

TEST_F(TranslatorTest, LanguageCodesAreCleaned) {
  struct Case {
    std::string code;  // as a caller names it
    bool prefix;       // checkPrefix
    std::string want;  // the cleaned code
  };
  const std::vector<Case> cases = {
      {"", true, "en"},
      {"", false, "en"},
      {"FR", true, "en-fr"},
      {"EN-gb!", true, "en-gb"},
      {"de-CH", true, "de-ch"},
      {"fr", false, "fr"},
      {"abcdefgh", true, "abcdefg"},
      {"fr-CH-x1", true, "fr-ch-x"},
      {"123", false, ""},
      {"../../x", false, "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tr->GetOrLoadTranslation(c.code, c.prefix)->Name(), c.want) << c.code;
  }
  tr->SetDefaultLang("DE");
  EXPECT_EQ(tr->GetDefaultLang(), "de");
  EXPECT_EQ(tr->GetOrLoadTranslation("fr", true)->Name(), "de-fr");
}

TEST_F(TranslatorTest, ChainsOverrideOnlyKeysOfTheBase) {
  auto enfr = tr->GetOrLoadTranslation("fr", true);
  EXPECT_EQ(enfr->GetItem("hello"), "Bonjour");
  EXPECT_EQ(enfr->GetItem("BYE"), "Bye");
  EXPECT_EQ(enfr->GetItem("ONLYFR"), "");  // a regional key the base lacks
  EXPECT_EQ(enfr->GetItem("TWICE"), "second");
  EXPECT_EQ(enfr->GetItem("SAVE"), "Save");  // a bad time stamp is no error
  EXPECT_EQ(enfr->GetItem("GEN_FIELDSBACK_NAME"), "NAME");
  auto fr = tr->GetOrLoadTranslation("fr", false);
  EXPECT_EQ(fr->GetItem("ONLYFR"), "Seulement");
  EXPECT_EQ(fr->GetItem("BYE"), "");
  auto none = tr->GetOrLoadTranslation("123", false);
  EXPECT_EQ(none->GetItem("HELLO"), "");
  EXPECT_EQ(tr->GetOrLoadTranslation("fr", true), enfr);  // cached
  // The item editor sees every valid line, duplicates included, in file order.
  auto [items, err] = tr->GetOrLoadTranslation("en", false)->GetTranslationFile();
  EXPECT_FALSE(err);
  std::vector<std::string> keys;
  for (const TranslationItem& i : items) keys.push_back(i.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"HELLO", "BYE", "TWICE", "TWICE", "SAVE",
                                            "GEN_FIELDS_NAME"}));
}

TEST_F(TranslatorTest, ItemsAreAppendedEscapedAndReadBack) {
  auto fr = tr->GetOrLoadTranslation("fr", false);
  TranslationItem item;
  item.Key = "NEW";
  item.User = "luc";
  item.Value = "a\\b\tc\nd";
  item.TimeStamp = std::chrono::sys_days{std::chrono::year{2025} / 6 / 7} + 8h + 9min + 10s;
  ASSERT_FALSE(fr->AddTranslationItem(item));
  const std::string file = ReadAll(dir / "fr.translation");
  EXPECT_TRUE(file.ends_with("2025-06-07 08:09:10\tluc\tNEW\ta\\\\b\\tc\\nd\r\n")) << file;
  auto [items, err] = fr->GetTranslationFile();
  EXPECT_FALSE(err);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].Key, "NEW");
  EXPECT_EQ(items[2].Value, "a\\b\tc\r\nd");
  EXPECT_EQ(items[2].TimeStamp, item.TimeStamp);
  // An escaped backslash before "t" or "n" stays a backslash and a letter.
  item.Value = "C:\\temp\\new";
  ASSERT_FALSE(fr->AddTranslationItem(item));
  EXPECT_EQ(fr->GetTranslationFile().value.back().Value, "C:\\temp\\new");
  // Files are not made writable for others.
  struct stat st;
  ASSERT_EQ(stat((dir / "fr.translation").c_str(), &st), 0);
  auto xx = tr->GetOrLoadTranslation("xx", false);
  ASSERT_FALSE(xx->AddTranslationItem(item));
  ASSERT_EQ(stat((dir / "xx.translation").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST_F(TranslatorTest, ItemsThatWouldBreakTheFileAreRefused) {
  auto fr = tr->GetOrLoadTranslation("fr", false);
  for (const auto& [key, user] : std::vector<std::pair<std::string, std::string>>{
           {"A\tB", "u"}, {"A\nB", "u"}, {"A\rB", "u"}, {"A", "u\tv"}, {"A", "u\n"}}) {
    TranslationItem item{key, "v", user, {}};
    auto err = fr->AddTranslationItem(item);
    ASSERT_TRUE(err);
    EXPECT_EQ(errors::No(err), 400);
  }
  EXPECT_EQ(fr->GetTranslationFile().value.size(), 2u);
  // A missing file is an empty list; a missing folder an error of the file.
  EXPECT_TRUE(tr->GetOrLoadTranslation("zz", false)->GetTranslationFile().value.empty());
  auto elsewhere = NewTranslator((root / "nowhere").string(), "", "");
  EXPECT_TRUE(
      elsewhere->GetOrLoadTranslation("fr", false)->AddTranslationItem({"K", "v", "u", {}}));
  EXPECT_FALSE(elsewhere->Close());
}

TEST_F(TranslatorTest, ChangedFilesDropTheLanguage) {
  auto before = tr->GetOrLoadTranslation("fr", true);
  WriteAll(dir / "fr.translation", "2024-01-02 03:04:05\tluc\tHELLO\tSalut\n");
  SetModTime(dir / "fr.translation", std::chrono::system_clock::now() + 2s);
  std::shared_ptr<const Translation> after;
  const auto deadline = std::chrono::steady_clock::now() + 6s;
  while (std::chrono::steady_clock::now() < deadline) {
    after = tr->GetOrLoadTranslation("fr", true);
    if (after != before) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(after, before);
  EXPECT_EQ(after->GetItem("HELLO"), "Salut");
}

TEST_F(TranslatorTest, TheCacheKeepsTheRecentlyUsedLanguages) {
  auto small = NewTranslator(dir.string(), "", "", 2);
  auto fr = small->GetOrLoadTranslation("fr", false);
  auto de = small->GetOrLoadTranslation("de", false);
  EXPECT_EQ(small->GetOrLoadTranslation("fr", false), fr);  // fr is now the more recent
  small->GetOrLoadTranslation("en", false);                 // drops de
  EXPECT_EQ(small->GetOrLoadTranslation("fr", false), fr);
  EXPECT_NE(small->GetOrLoadTranslation("de", false), de);
  EXPECT_EQ(small->GetOrLoadTranslation("de", false)->GetItem("HELLO"), "Hallo");
  EXPECT_FALSE(small->Close());
}

TEST_F(TranslatorTest, LanguageTags) {
  WriteAll(dir / "en.translation",
           "2024-01-02 03:04:05\ta\tHELLO\tHello <you> & 'me'\n"
           "2024-01-02 03:04:05\ta\tML\tone\\ntwo `x`\n"
           "2024-01-02 03:04:05\ta\tHTML\t<b onclick=\"x()\">bold</b><script>alert(1)</script>\n"
           "2024-01-02 03:04:05\ta\tJS\tit's \"quoted\"\\n</script>\rend\n");
  auto t = tr->GetOrLoadTranslation("en", true);
  struct Case {
    std::string in;    // a text with tags
    std::string want;  // the text shown
  };
  const std::vector<Case> cases = {
      {"[lang:HELLO]", "Hello &lt;you&gt; &amp; &#39;me&#39;"},
      {"a [lang_hello] b", "a Hello &lt;you&gt; &amp; &#39;me&#39; b"},
      {"[lang:ML]", "one\r<br>two \\u0060x\\u0060"},
      {"[lang2:HTML]", "<b>bold</b>"},
      {"'[lang3:JS]'", "'it\\'s \\\"quoted\\\"\\n\\u003c/script>\\rend'"},
      {"[langq:HELLO]", "Hello &lt;you&gt; &amp; &#39;me&#39;"},
      {"\"[langq:JS]\"", "\"it&#39;s &#34;quoted&#34;\\n&lt;/script&gt;\\rend\""},
      {"[lang]", "[lang]"},
      {"x [lang:HELLO", "x [lang:HELLO"},
      {"[lang:MISSING]!", "!"},
      {"[lang2]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(t->ReplaceLangItems(c.in), c.want) << c.in;
}

TEST_F(TranslatorTest, StaticFilesAreTranslatedIntoCopies) {
  const auto now = std::chrono::system_clock::now();
  SetModTime(dir / "fr.translation", now - 200s);
  SetModTime(dir / "en.translation", now - 200s);
  const fs::path src = root / "www" / "app" / "page.html";
  WriteAll(src, "<html lang=\"[hl]\">[lang:HELLO] v[build]</html>");
  SetModTime(src, now - 100s);
  EXPECT_EQ(tr->GetStaticFileTranslation("app/page.html", "fr"), "temp/en-fr/app/page.html");
  const fs::path copy = root / "www" / "temp" / "en-fr" / "app" / "page.html";
  EXPECT_EQ(ReadAll(copy), "<html lang=\"en-fr\">Bonjour vb42</html>");
  struct stat st;
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);
  ASSERT_EQ(stat(copy.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);

  // An old copy of an unchanged language is served as it is.
  WriteAll(copy, "kept");
  SetModTime(copy, now - 20s);
  EXPECT_EQ(tr->GetStaticFileTranslation("app/page.html", "fr"), "temp/en-fr/app/page.html");
  EXPECT_EQ(ReadAll(copy), "kept");

  // Within 10 s of writing, the copy stands even though its language changed.
  SetModTime(copy, now);
  WriteAll(dir / "fr.translation", "2024-01-02 03:04:05\tluc\tHELLO\tSalut\n");
  SetModTime(dir / "fr.translation", now - 2s);
  tr->doCheckUpdated();
  EXPECT_EQ(tr->GetStaticFileTranslation("app/page.html", "fr"), "temp/en-fr/app/page.html");
  EXPECT_EQ(ReadAll(copy), "kept");
  // Later, it is renewed.
  SetModTime(copy, now - 20s);
  EXPECT_EQ(tr->GetStaticFileTranslation("app/page.html", "fr"), "temp/en-fr/app/page.html");
  EXPECT_EQ(ReadAll(copy), "<html lang=\"en-fr\">Salut vb42</html>");
  // A source newer than the copy is translated again at once.
  WriteAll(copy, "stale");
  WriteAll(src, "[lang:BYE]");
  EXPECT_EQ(tr->GetStaticFileTranslation("app/page.html", "fr"), "temp/en-fr/app/page.html");
  EXPECT_EQ(ReadAll(copy), "Bye");

  // Missing files and names that leave the folder come back unchanged.
  WriteAll(root / "secret.txt", "[lang:HELLO]");
  for (const std::string name :
       {"missing.html", "../secret.txt", "/etc/passwd", "a/../../secret.txt"}) {
    EXPECT_EQ(tr->GetStaticFileTranslation(name, "fr"), name);
  }
  EXPECT_FALSE(fs::exists(root / "www" / "temp" / "secret.txt"));

  EXPECT_FALSE(tr->Close());
  EXPECT_FALSE(fs::exists(root / "www" / "temp"));
  EXPECT_TRUE(fs::exists(src));
}

std::set<std::string> ZipEntries(const std::string& bytes, const fs::path& where) {
  WriteAll(where, bytes);
  std::set<std::string> names;
  unzFile uf = unzOpen64(where.c_str());
  if (!uf) return {"<not a zip archive>"};
  for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
    char name[256];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    EXPECT_EQ(info.compression_method, 8u);  // deflated
    std::string content(info.uncompressed_size, '\0');
    unzOpenCurrentFile(uf);
    unzReadCurrentFile(uf, content.data(), static_cast<unsigned>(content.size()));
    unzCloseCurrentFile(uf);
    EXPECT_FALSE(content.empty()) << name;
    names.insert(name);
  }
  unzClose(uf);
  return names;
}

TEST_F(TranslatorTest, ArchiveOfTheTranslationFiles) {
  WriteAll(dir / "more" / "it.translation", "2024-01-02 03:04:05\tx\tHELLO\tCiao\n");
  WriteAll(dir / "notes.txt", "not a translation");
  auto [all, err] = tr->GetTranslationArchive({});
  ASSERT_FALSE(err);
  EXPECT_EQ(ZipEntries(all, root / "all.zip"),
            (std::set<std::string>{"de.translation", "en.translation", "fr.translation",
                                   "it.translation"}));
  auto [some, err2] = tr->GetTranslationArchive({"de", "it"});
  ASSERT_FALSE(err2);
  EXPECT_EQ(ZipEntries(some, root / "some.zip"),
            (std::set<std::string>{"en.translation", "fr.translation"}));

  auto withData = NewTranslator(dir.string(), (root / "data").string(), "");
  EXPECT_TRUE(withData->GetTranslationArchive({}).err);  // no folder "Translations"
  WriteAll(root / "data" / "Translations" / "fr.translation",
           "2024-01-02 03:04:05\tx\tHELLO\tSalut\n");
  auto [data, err3] = withData->GetTranslationArchive({});
  ASSERT_FALSE(err3);
  EXPECT_EQ(ZipEntries(data, root / "data.zip"), (std::set<std::string>{"fr.translation"}));
  // Other languages than en and de come from the data path.
  EXPECT_EQ(withData->GetOrLoadTranslation("fr", true)->GetItem("HELLO"), "Salut");
  EXPECT_FALSE(withData->Close());
}

}  // namespace
}  // namespace omnix::translator

namespace omnix::translator {
namespace {

TEST_F(TranslatorTest, ManyUsersAtOnce) {
  auto small = NewTranslator(dir.string(), "", "", 3);
  std::atomic<bool> stop{false};
  std::thread checker([&] {
    int n = 0;
    while (!stop) {
      SetModTime(dir / "fr.translation",
                 std::chrono::system_clock::now() + std::chrono::seconds(++n));
      small->doCheckUpdated();
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> users;
  for (int u = 0; u < 4; ++u) {
    users.emplace_back([&, u] {
      const char* codes[] = {"fr", "de", "en", "it", "es", "nl"};
      for (int i = 0; i < 200; ++i) {
        auto t = small->GetOrLoadTranslation(codes[(i + u) % 6], true);
        const std::string hello = t->GetItem("HELLO");
        EXPECT_FALSE(hello.empty()) << t->Name();
        if (t->Name() != "de") {
          EXPECT_EQ(t->TranslateFieldBack("[Name]"), "[NAME]");
        }
      }
    });
  }
  for (auto& t : users) t.join();
  stop = true;
  checker.join();
  EXPECT_FALSE(small->Close());
}

}  // namespace
}  // namespace omnix::translator
