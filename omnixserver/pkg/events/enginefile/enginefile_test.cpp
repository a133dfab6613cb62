#include "omnixserver/pkg/events/enginefile/enginefile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/httpapi.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/event.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::events::enginefile {
namespace {

errors::Result<std::unique_ptr<EventFile>> OpenNew(const std::string& path) {
  if (auto err = CreateEmptyEventFile(path)) return {nullptr, err};
  return Open(path, [](const errors::Error&) {});
}

TEST(EngineFile, ServesTheEngineAndKeepsWritesAcrossReopening) {
  memdbtest::TempDir dir;
  const std::string path = dir.File("race.omnix");
  {
    auto [f, err] = OpenNew(path);
    ASSERT_EQ(err, nullptr);
    ASSERT_NE(f->GetEngine(), nullptr);
    ASSERT_NE(f->Hub(), nullptr);
    EXPECT_EQ(&f->Tables(), f->GetEngine()->memDB.get());

    // A write job through the hub: its change is seen by the engine's
    // settings, and the after-write step raises the counter by one.
    const int64_t before = f->ModJobID();
    job::OmnixJob jb;
    EXPECT_EQ(f->Hub()->Sync().WriteJob(
                  true, jb, [&] { return f->SaveSettingText("EventName", "City Run"); }),
              nullptr);
    EXPECT_EQ(f->ModJobID(), before + 1);
    EXPECT_EQ(f->GetEngine()->Settings->GetValueNoError("EventName").toString(), "City Run");

    auto [list, lerr] = f->FileListItem({"EventName"});
    ASSERT_EQ(lerr, nullptr);
    EXPECT_NE(list.find("\"FileName\":\"race.omnix\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"Participants\":0"), std::string::npos) << list;
    EXPECT_NE(list.find("\"EventName\":\"City Run\""), std::string::npos) << list;

    // The engine's own category-1 jobs: 99 marks a backup copy.
    EXPECT_FALSE(f->IsBackupFile());
    job::OmnixJob mark;
    mark.Category = job::Category{1};
    mark.SubCategory = 99;
    f->ProcessJob(mark);
    EXPECT_TRUE(f->IsBackupFile());
    EXPECT_EQ(f->Close(false), nullptr);
    EXPECT_EQ(f->Close(false), nullptr);  // a second close does nothing
  }
  auto [f, err] = Open(path, [](const errors::Error&) {});
  ASSERT_EQ(err, nullptr);
  auto [name, nerr] = f->SettingText("EventName");
  EXPECT_EQ(name, "City Run");
  EXPECT_GE(f->ModJobID(), 1);
}

TEST(EngineFile, WriteJobsReachTheWebHooks) {
  memdbtest::TempDir dir;
  auto [f, err] = OpenNew(dir.File("hooks.omnix"));
  ASSERT_EQ(err, nullptr);
  engine::Engine* e = f->GetEngine();
  std::mutex mu;
  std::vector<std::string> posted;
  e->WebHooks->GetSender().SetPost([&](const std::string& url, const std::string& body) {
    std::lock_guard lk(mu);
    posted.push_back(url + " " + body);
    return errors::Error();
  });
  model::WebHook h;
  h.Type = model::WebHookTypeModJobID;
  h.URL = "http://hooks.example/";
  ASSERT_EQ(e->WebHooks->InsertChange({h}).err, nullptr);

  // The after-write step runs the queued actions: one message per job.
  job::OmnixJob jb;
  ASSERT_EQ(f->Hub()->Sync().WriteJob(false, jb, [] { return errors::Error(); }), nullptr);
  ASSERT_TRUE(e->WebHooks->GetSender().WaitIdle(std::chrono::seconds(10)));
  {
    std::lock_guard lk(mu);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].find("http://hooks.example/ {\"EventID\":"), std::string::npos)
        << posted[0];
    EXPECT_NE(posted[0].find("\"ModJobID\":" + std::to_string(f->ModJobID())), std::string::npos)
        << posted[0];
  }
  EXPECT_EQ(f->Close(false), nullptr);
}

TEST(EngineFile, TheEventHandsTheEngineToItsRoutes) {
  memdbtest::TempDir dir;
  const std::string path = dir.File("race.omnix");
  ASSERT_EQ(CreateEmptyEventFile(path), nullptr);
  SetOpener(Open);
  {
    Event ev(1, path, [](const errors::Error&) {});
    ASSERT_EQ(ev.startFile(path), nullptr);
    job::OmnixJob count;
    count.Category = job::Category{21};
    count.SubCategory = 1;
    count.Param = {"data/count"};
    auto r = ev.ProcessJob(count);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Result, 1);
    EXPECT_EQ(r->Data, "0");
    ev.ShutDown(false);
  }
  SetOpener(nullptr);
}

// A file copied while it was still being written: opening it fails cleanly
// or opens what is there, and never takes the process down.
TEST(EngineFile, ATruncatedCopyNeverCrashes) {
  memdbtest::TempDir dir;
  const std::string path = dir.File("full.omnix");
  {
    auto [f, err] = OpenNew(path);
    ASSERT_EQ(err, nullptr);
    for (int i = 0; i < 50; ++i) {
      f->SaveSettingText("Note" + std::to_string(i), std::string(500, 'x'));
    }
    ASSERT_EQ(f->Close(false), nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(bytes.size(), 8192u);
  for (size_t cut : {size_t{100}, size_t{1024}, size_t{4096}, bytes.size() / 2, bytes.size() - 1}) {
    const std::string torn = dir.File("torn" + std::to_string(cut) + ".omnix");
    std::ofstream(torn, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
    auto [f, err] = Open(torn, [](const errors::Error&) {});
    if (!err) {
      EXPECT_EQ(f->Close(false), nullptr) << cut;
    }
  }
}

}  // namespace
}  // namespace omnix::events::enginefile
