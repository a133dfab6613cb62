#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/json/json.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/event.h"
#include "omnixserver/pkg/events/eventfile/eventfile.h"
#include "omnixserver/pkg/events/files.h"
#include "omnixserver/pkg/events/registry.h"

namespace omnix::events {
namespace {

namespace fs = std::filesystem;

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("omnix_events_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    dir_ = root_ / "events";
    ASSERT_EQ(SetFileConfig(dir_.string(), 1 << 20), nullptr);
    dir_ = fs::canonical(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static job::OmnixJob Job(job::Category cat, int64_t sub, std::vector<std::string> params,
                           std::string body = "") {
    job::OmnixJob j = job::NewOmnixJob();
    j.Category = cat;
    j.SubCategory = sub;
    j.Param = std::move(params);
    j.DataBytes = std::move(body);
    return j;
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(EventsTest, ResolveEventPathConfinesToTheFolder) {
  struct Case {
    std::string given;
    bool ok;
  } cases[] = {
      {"race.omnix", true},
      {"sub/race.omnix", true},
      {"sub\\race.omnix", true},
      {"RACE.OMNIX", true},
      {"../race.omnix", false},
      {"sub/../../race.omnix", false},
      {"/etc/passwd", false},
      {"/tmp/race.omnix", false},
      {"race.ses", false},
      {"race", false},
      {"", false},
      {".omnix", false},
  };
  for (const Case& c : cases) {
    auto [path, err] = ResolveEventPath(c.given);
    EXPECT_EQ(err == nullptr, c.ok) << c.given;
    if (c.ok) {
      EXPECT_EQ(path.rfind(dir_.string() + "/", 0), 0u) << path;
    } else {
      EXPECT_EQ(errors::No(err), 400) << c.given;
    }
  }
  auto [abs, err] = ResolveEventPath((dir_ / "x.omnix").string());
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(abs, (dir_ / "x.omnix").string());
}

TEST_F(EventsTest, ResolveEventPathDoesNotFollowLinksOut) {
  fs::create_directories(root_ / "outside");
  fs::create_directory_symlink(root_ / "outside", dir_ / "link");
  auto [path, err] = ResolveEventPath("link/race.omnix");
  EXPECT_NE(err, nullptr);
}

TEST_F(EventsTest, NewFileOpenAndRefusals) {
  Registry reg;
  auto ev = reg.GetOrCreateEvent((dir_ / "a.omnix").string(), "", nullptr);
  ASSERT_TRUE(ev);
  // Without a file every other job is refused.
  auto api = Job(job::CatHTTP, 1, {"data/count"});
  EXPECT_EQ(ev->ProcessJob(api)->Result, -400);

  // New file: parameter 1 is required (the guard answers), then it works.
  auto only0 = Job(job::CatFile, 8, {"a.omnix"});
  auto r = ev->ProcessJob(only0);
  EXPECT_EQ(r->Result, -500);
  EXPECT_NE(r->Data.find("Panic handled in Event.ProcessJob"), std::string::npos);

  auto mk = Job(job::CatFile, 8, {"a.omnix", "0"});
  r = ev->ProcessJob(mk);
  ASSERT_EQ(r->Result, job::ResponseNone) << r->Data;
  ASSERT_EQ(r->Data.size(), 5u);
  for (char c : r->Data) EXPECT_TRUE(c >= 'A' && c <= 'Y') << r->Data;
  EXPECT_EQ(ev->EventID(), r->Data);
  EXPECT_TRUE(fs::exists(dir_ / "a.omnix"));

  // The API answers now.
  r = ev->ProcessJob(api);
  EXPECT_EQ(r->Result, job::ResponseJSON);
  EXPECT_EQ(r->Data, "0");

  // Opening again answers the same ID.
  auto open = Job(job::CatFile, 1, {"a.omnix"});
  r = ev->ProcessJob(open);
  EXPECT_EQ(r->Result, job::ResponseNone);
  EXPECT_EQ(r->Data, ev->EventID());

  // Another event: new file over an existing one without overwrite.
  auto ev2 = reg.GetOrCreateEvent((dir_ / "b.omnix").string(), "", nullptr);
  auto again = Job(job::CatFile, 8, {"a.omnix", "0"});
  r = ev2->ProcessJob(again);
  EXPECT_EQ(r->Result, -400);
  EXPECT_NE(r->Data.find("file existing"), std::string::npos);
  // A copy source that does not exist creates nothing.
  auto copy = Job(job::CatFile, 8, {"b.omnix", "0", "", "", "nothere.omnix"});
  r = ev2->ProcessJob(copy);
  EXPECT_NE(r->Data.find("copy of file not existing"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "b.omnix"));
  // A path outside the folder changes nothing on disk.
  auto outside = Job(job::CatFile, 8, {(root_ / "x.omnix").string(), "1"});
  r = ev2->ProcessJob(outside);
  EXPECT_EQ(r->Result, -400);
  EXPECT_FALSE(fs::exists(root_ / "x.omnix"));
  // New file in folders that do not exist yet.
  auto deep = Job(job::CatFile, 8, {"x/y/b.omnix", "0"});
  r = ev2->ProcessJob(deep);
  EXPECT_EQ(r->Result, job::ResponseNone) << r->Data;
  EXPECT_TRUE(fs::exists(dir_ / "x/y/b.omnix"));
  EXPECT_NE(ev2->EventID(), ev->EventID());

  // A copy of the open file, started while the first stays open, gets an
  // event ID of its own; the first keeps its ID.
  auto ev3 = reg.GetOrCreateEvent((dir_ / "copy.omnix").string(), "", nullptr);
  auto cp = Job(job::CatFile, 8, {"copy.omnix", "0", "", "", "a.omnix"});
  r = ev3->ProcessJob(cp);
  ASSERT_EQ(r->Result, job::ResponseNone) << r->Data;
  EXPECT_NE(r->Data, ev->EventID());
  EXPECT_EQ(reg.GetEvent("", ev->EventID()), ev);
  EXPECT_EQ(reg.GetEvent("", r->Data), ev3);
  ev3->ShutDown(false);

  // Unknown categories and sync sub-categories.
  auto cat5 = Job(static_cast<job::Category>(5), 1, {});
  EXPECT_EQ(ev->ProcessJob(cat5)->Result, -404);
  auto sync4 = Job(job::CatSynchronization, 4, {});
  EXPECT_EQ(ev->ProcessJob(sync4)->Result, 0);
  auto sync9 = Job(job::CatSynchronization, 9, {});
  EXPECT_EQ(ev->ProcessJob(sync9)->Result, -404);

  // The file list shows both files.
  auto [list, lerr] = reg.GetFileList("", {"EventName", ""});
  EXPECT_EQ(lerr, nullptr);
  EXPECT_NE(list.find("\"FileName\":\"a.omnix\""), std::string::npos) << list;
  EXPECT_NE(list.find("\"EventName\":\"\""), std::string::npos) << list;
  auto [none, nerr] = reg.GetFileList("ZZZZZ", {});
  EXPECT_EQ(none, "null");
  ev->ShutDown(false);
  ev2->ShutDown(false);
}

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Base64(std::string_view bytes) {
  std::string out;
  json::AppendBase64(out, bytes);
  return out;
}

std::string Deflate(std::string_view bytes) {
  uLongf n = compressBound(bytes.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()),
           bytes.size());
  out.resize(n);
  return out;
}

TEST_F(EventsTest, UploadReplacesAndRollsBack) {
  Registry reg;
  // A second event file whose content becomes the upload.
  ASSERT_EQ(CreateEmptyEventFile((dir_ / "src.omnix").string()), nullptr);
  std::string upload = FileBytes(dir_ / "src.omnix");
  ASSERT_GT(upload.size(), 100u);

  auto ev = reg.GetOrCreateEvent((dir_ / "main.omnix").string(), "", nullptr);
  auto mk = Job(job::CatFile, 8, {"main.omnix", "0"});
  auto r = ev->ProcessJob(mk);
  ASSERT_EQ(r->Result, job::ResponseNone);
  std::string id = r->Data;

  struct Case {
    std::string name;
    std::vector<std::string> params;
    std::string body;
    int64_t result;
    std::string message;
  } cases[] = {
      {"short", {}, std::string(99, 'A'), -400, "no file given"},
      {"bad base64", {}, std::string(200, '*'), -400, "base64 decode failed"},
      {"bad zlib", {"2"}, std::string(200, 'x'), -400, "unzip failed"},
      {"truncated zlib", {"2"}, Deflate(upload).substr(0, 150), -400, "unzip failed"},
      {"not an event file", {}, Base64(std::string(300, 'q')), 0, ""},
      {"base64", {}, Base64(upload), 0, ""},
      {"zlib", {"2"}, Deflate(upload), 0, ""},
  };
  for (const Case& c : cases) {
    auto j = Job(job::CatSynchronization, 1, c.params, c.body);
    r = ev->ProcessJob(j);
    EXPECT_EQ(r->Result, c.result) << c.name << ": " << r->Data;
    if (!c.message.empty()) {
      EXPECT_NE(r->Data.find(c.message), std::string::npos) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir_ / "main.omnix.old")) << c.name;
    EXPECT_TRUE(ev->HasFile()) << c.name;
    EXPECT_EQ(ev->EventID(), id) << c.name;
  }
  // An upload larger than the limit after inflating is refused.
  auto big = Job(job::CatSynchronization, 1, {"2"}, Deflate(std::string(2 << 20, 'z')));
  r = ev->ProcessJob(big);
  EXPECT_EQ(r->Result, -400);
  EXPECT_NE(r->Data.find("too large"), std::string::npos);

  // After a replacement the API still answers and the counters moved.
  auto api = Job(job::CatHTTP, 1, {"data/count"});
  EXPECT_EQ(ev->ProcessJob(api)->Data, "0");
  ev->ShutDown(false);
}

TEST_F(EventsTest, BindAndReleaseCloseTheLastOne) {
  Registry reg;
  std::string a = (dir_ / "a.omnix").string();
  std::string b = (dir_ / "b.omnix").string();
  auto ea = reg.Bind(a, "", nullptr, nullptr, 1);
  ASSERT_TRUE(ea);
  EXPECT_EQ(reg.Bind(a, "", nullptr, ea, 1), ea);  // the same file twice: counted once
  EXPECT_EQ(ea->GetConnectionCount(), 1);
  auto ea2 = reg.Bind(a, "", nullptr, nullptr, 2);
  EXPECT_EQ(ea2, ea);
  EXPECT_EQ(ea->GetConnectionCount(), 2);
  // Connection 1 moves to b: a stays for connection 2.
  auto eb = reg.Bind(b, "", nullptr, ea, 1);
  EXPECT_NE(eb, ea);
  EXPECT_EQ(reg.GetEventCount(), 2u);
  reg.Release(ea, 2);
  EXPECT_EQ(reg.GetEventCount(), 1u);
  EXPECT_EQ(reg.GetEvent(a, ""), nullptr);
  // Nothing found and no name: the binding stays.
  EXPECT_EQ(reg.Bind("", "QQQQQ", nullptr, eb, 1), eb);
  reg.Release(eb, 1);
  EXPECT_EQ(reg.GetEventCount(), 0u);
}

TEST_F(EventsTest, ConcurrentJobsWaitForTheExclusiveOnes) {
  Registry reg;
  auto ev = reg.GetOrCreateEvent((dir_ / "c.omnix").string(), "", nullptr);
  auto mk = Job(job::CatFile, 8, {"c.omnix", "0"});
  ASSERT_EQ(ev->ProcessJob(mk)->Result, job::ResponseNone);
  ASSERT_EQ(CreateEmptyEventFile((dir_ / "src.omnix").string()), nullptr);
  std::string upload = Base64(FileBytes(dir_ / "src.omnix"));
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (t == 0 && i % 5 == 0) {
          auto j = Job(job::CatSynchronization, 1, {}, upload);
          if (ev->ProcessJob(j)->Result == 0) ++ok;
        } else {
          auto j = Job(job::CatHTTP, 1, {"DATA/Count"});
          if (ev->ProcessJob(j)->Result == job::ResponseJSON) ++ok;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 80);
  ev->ShutDown(false);
}

}  // namespace
}  // namespace omnix::events
