#include "lib/version/version.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "lib/hxbase/httpclient/testing.h"
#include "lib/log/testing.h"

namespace omnix::version {
namespace {

using httpclient::testing::FakeService;
using httpclient::testing::Reply;

size_t Count(const std::vector<std::string>& lines, std::string_view part) {
  size_t n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

TEST(TagTest, NewTag) {
  struct Case {
    std::string text;
    bool ok;
    Tag want;
  };
  const Case cases[] = {
      {"1.2.3", true, {1, 2, 3, 0}},
      {"v1.2.3", true, {1, 2, 3, 0}},
      {"1.2.3.4", true, {1, 2, 3, 4}},
      {"1.2.3.", true, {1, 2, 3, 0}},
      {"10.20.30.40", true, {10, 20, 30, 40}},
      {"1.2", false, {}},
      {"1.2.3-beta", false, {}},
      {" 1.2.3", false, {}},
      {"V1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    auto [t, err] = NewTag(c.text);
    if (!c.ok) {
      ASSERT_NE(err, nullptr) << c.text;
      EXPECT_EQ(err->Error(), "tag parsing failed") << c.text;
      continue;
    }
    ASSERT_EQ(err, nullptr) << c.text;
    EXPECT_EQ(t.BuildTag(), c.want.BuildTag()) << c.text;
  }
  auto [big, err] = NewTag("1.99999999999999999999.3");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "version number parsing failed 2:99999999999999999999");
  EXPECT_EQ(big.Major, 1);
}

TEST(TagTest, FormsAndOrder) {
  const Tag t{12, 1, 4, 7};
  EXPECT_EQ(t.TagText(), "12.1.4");
  EXPECT_EQ(t.BuildTag(), "12.1.4.7");
  EXPECT_TRUE((Tag{2, 0, 0, 12}).GreaterAs({2, 0, 0, 7}));
  EXPECT_FALSE((Tag{2, 0, 0, 7}).GreaterAs({2, 0, 0, 12}));
  EXPECT_FALSE(t.GreaterAs(t));
  EXPECT_TRUE((Tag{1, 0, 0, 0}).GreaterAs({0, 9, 9, 9}));
  EXPECT_TRUE((Tag{0, 0, 0, 5}).Empty());
  EXPECT_FALSE((Tag{0, 0, 1, 0}).Empty());
  EXPECT_EQ((ProductInfo{"p", "beta", {12, 1, 4, 0}, "a1b2"}).String(), "12.1.4 (a1b2) beta");
  EXPECT_EQ((ProductInfo{"p", "", {1, 2, 3, 9}, ""}).String(), "1.2.3");
}

TEST(ReleaseInfoTest, GetLatestByNumbers) {
  ReleaseInfo r;
  r.Add("HXWS", "stable", "2.0.0", "d", "2.0.0.7", "linux", "amd64", "a");
  r.Add("HXWS", "stable", "2.0.0", "d", "2.0.0.12", "linux", "amd64", "b");
  r.Add("HXWS", "stable", "1.9.0", "d", "1.9.0.99", "linux", "amd64", "c");
  auto [info, err] = r.GetLatest("HXWS", "stable");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(info.Tag.BuildTag(), "2.0.0.12");
  EXPECT_EQ(info.Name, "HXWS");
  EXPECT_EQ(info.Channel, "stable");

  auto [none, err2] = r.GetLatest("HXWS", "beta");
  ASSERT_NE(err2, nullptr);
  EXPECT_EQ(err2->Error(), "found no product version in channel");

  // The newest version without builds: older versions are not considered.
  r.Products[0].Channels[0].Versions.push_back({"3.0.0", "d", {}});
  auto [again, err3] = r.GetLatest("HXWS", "stable");
  ASSERT_NE(err3, nullptr);
  EXPECT_EQ(err3->Error(), "found no product version in channel");
}

TEST(ReleaseInfoTest, UnparseableTagsSortLast) {
  log::testhook::Capture logs(log::WarnLevel);
  std::mt19937 rng(7);
  ReleaseInfo r;
  Channel& c =
      r.Products.emplace_back(Product{"P", {}}).Channels.emplace_back(Channel{"stable", {}});
  for (int i = 0; i < 200; ++i) {
    const bool bad = rng() % 3 == 0;
    c.Versions.push_back(
        {bad ? "bad-" + std::to_string(i) : "1." + std::to_string(rng() % 50) + ".0",
         "",
         {Build{"1.0.0." + std::to_string(i), {}}}});
  }
  r.Cleanup(150, 5);
  ASSERT_EQ(c.Versions.size(), 150u);
  bool seenBad = false;
  for (size_t i = 0; i < c.Versions.size(); ++i) {
    const bool bad = c.Versions[i].Tag.starts_with("bad");
    EXPECT_FALSE(seenBad && !bad) << "a parseable tag after an unparseable one at " << i;
    seenBad = seenBad || bad;
    if (i > 0 && !bad && !c.Versions[i - 1].Tag.starts_with("bad")) {
      EXPECT_FALSE(NewTag(c.Versions[i].Tag).value.GreaterAs(NewTag(c.Versions[i - 1].Tag).value));
    }
  }
  EXPECT_GT(Count(logs.Writes(), "Parsing failed bad-"), 0u);
}

TEST(ReleaseInfoTest, AddUpdateCleanup) {
  log::testhook::Capture logs(log::WarnLevel);
  ReleaseInfo r;
  r.Add("P", "stable", "1.0.0", "2026-01-01", "1.0.0.1", "linux", "amd64", "p.tar");
  r.Add("P", "stable", "1.0.0", "2026-02-02", "1.0.0.1", "linux", "amd64", "p.tar");
  ASSERT_EQ(r.Products[0].Channels[0].Versions[0].Builds[0].Files.size(), 1u);
  EXPECT_EQ(r.Products[0].Channels[0].Versions[0].Date, "2026-01-01");  // kept
  EXPECT_EQ(Count(logs.Writes(), "skipped adding duplicate entry p.tar linux amd64 1.0.0.1"), 1u);

  ReleaseInfo other;
  other.Add("P", "stable", "1.1.0", "2026-03-03", "1.1.0.2", "windows", "386", "p.exe");
  other.Add("Q", "beta", "0.1.0", "d", "0.1.0.1", "darwin", "arm64", "q.dmg");
  other.Products[0].Channels[0].Versions.push_back({"9.9.9", "", {}});  // brings nothing
  r.Update(other);
  ASSERT_EQ(r.Products.size(), 2u);
  ASSERT_EQ(r.Products[0].Channels[0].Versions.size(), 2u);
  EXPECT_EQ(r.Products[0].Channels[0].Versions[1].Builds[0].Files[0].Name, "p.exe");

  r.Cleanup(1, 1);
  EXPECT_EQ(r.Products[0].Channels[0].Versions.size(), 1u);
  EXPECT_EQ(r.Products[0].Channels[0].Versions[0].Tag, "1.1.0");
  r.Cleanup(0, 0);
  EXPECT_TRUE(r.Products[0].Channels[0].Versions.empty());
  EXPECT_TRUE(r.Products[1].Channels[0].Versions.empty());
  // A channel without versions leaves "versions" out.
  EXPECT_EQ(json::Marshal(r.Products[1]).value, R"({"name":"Q","channels":[{"name":"beta"}]})");
}

TEST(ReleaseInfoTest, SaveAndLoad) {
  char tmpl[] = "/tmp/version_test_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  const mode_t old = ::umask(022);
  const std::string plain = (dir / "plain.json").string();
  const std::string encoded = (dir / "enc.txt").string();

  EXPECT_EQ(ReleaseInfo().Save(plain, false), nullptr);
  std::ifstream in(plain);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, R"({"products":null})");
  struct stat st {};
  ASSERT_EQ(::stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ReleaseInfo r;
  r.Add("P", "stable", "1.0.0", "d", "1.0.0.1", "linux", "amd64", "p.tar");
  for (const bool enc : {false, true}) {
    const std::string& path = enc ? encoded : plain;
    ASSERT_EQ(r.Save(path, enc), nullptr);
    auto [back, err] = LoadReleaseInfo(path, enc);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(json::Marshal(back).value, json::Marshal(r).value);
  }
  auto [bad, err] = LoadReleaseInfo(plain, true);  // JSON is no Base64
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(err->Error().starts_with("could not decode release info: ")) << err->Error();
  auto [missing, err2] = LoadReleaseInfo((dir / "none").string(), false);
  ASSERT_NE(err2, nullptr);
  EXPECT_TRUE(err2->Error().starts_with("could not open release info: ")) << err2->Error();
  auto err3 = r.Save((dir / "no" / "such" / "dir").string(), false);
  ASSERT_NE(err3, nullptr);
  EXPECT_TRUE(err3->Error().starts_with("could not save release info: ")) << err3->Error();

  ::umask(old);
  std::filesystem::remove_all(dir);
}

TEST(ReleaseInfoTest, RequestReleaseInfo) {
  FakeService svc;
  svc.Answer(Reply(200, R"({"products":[{"name":"P","channels":[{"name":"stable"}]}]})"));
  auto [r, err] = RequestReleaseInfo(svc.Base() + "/releases.json");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(r.Products.size(), 1u);
  EXPECT_EQ(svc.Requests().back().target, "/releases.json");

  struct Case {
    std::string answer;
    std::string msg;
    int64_t no;
  };
  const Case cases[] = {
      {Reply(500, R"({"Error":"x"})"), "release info request failed", 500},
      {Reply(404, "missing"), "release info request failed", 404},
      {Reply(200, "<html>"), "could not unmarshal release info", 0},
  };
  for (const Case& c : cases) {
    svc.Answer(c.answer);
    auto [got, e] = RequestReleaseInfo(svc.Base() + "/r");
    ASSERT_NE(e, nullptr) << c.answer;
    EXPECT_EQ(e->Error(), c.msg);
    EXPECT_EQ(errors::No(e), c.no);
  }
  auto [none, e2] = RequestReleaseInfo("file:///etc/passwd");
  ASSERT_NE(e2, nullptr);
  EXPECT_EQ(e2->Error(), "creating release info request failed");

  int port;
  {
    FakeService gone;
    port = gone.Port();
  }
  auto [none2, e3] = RequestReleaseInfo("http://127.0.0.1:" + std::to_string(port) + "/r");
  ASSERT_NE(e3, nullptr);
  EXPECT_EQ(e3->Error(), "release info request failed");
}

TEST(EnumTest, Maps) {
  EXPECT_EQ(ArchMap().at(Arch::kAmd64), "amd64");
  EXPECT_EQ(ArchValue().at("arm64"), Arch::kArm64);
  EXPECT_EQ(ChannelsValue().at("beta"), Channels::kBeta);
  EXPECT_EQ(OSMap().at(OS::kLinux), "linux");
  EXPECT_EQ(OSValue().size(), 3u);
}

}  // namespace
}  // namespace omnix::version
