#include "lib/hxweb/hxpproof/hxpproof.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/hxweb/httpio/server.h"
#include "lib/hxweb/httpio/testing.h"

namespace omnix::hxpproof {
namespace {

using httpio::testing::Curl;

class PprofTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAdminAPIKey("s3cret-admin");
    Set(srv_);
    ASSERT_EQ(srv_.Start("127.0.0.1", 0), nullptr);
  }
  void TearDown() override {
    srv_.Stop();
    SetAdminAPIKey("");
  }
  std::string Url(std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(srv_.Port()) + std::string(path);
  }
  httpio::testing::CurlAnswer Get(std::string_view path, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"-H", "X-API-Key: s3cret-admin"});
    return Curl(Url(path), args);
  }
  httpio::Server srv_;
};

TEST_F(PprofTest, PagesNeedTheAdminKey) {
  EXPECT_EQ(Curl(Url("/dev/debug/pprof/")).status, 404);
  EXPECT_EQ(Curl(Url("/dev/debug/pprof/"), {"-H", "X-API-Key: wrong"}).status, 404);
  EXPECT_EQ(Curl(Url("/dev/debug/pprof/threads?apikey=s3cret-admin")).status, 200);
  SetAdminAPIKey("");
  // Without a configured key nothing opens them, not even an empty key.
  EXPECT_EQ(Curl(Url("/dev/debug/pprof/"), {"-H", "X-API-Key;"}).status, 404);
  EXPECT_EQ(Get("/dev/debug/pprof/").status, 404);
}

TEST_F(PprofTest, IndexAndNamedPages) {
  auto index = Get("/dev/debug/pprof/");
  EXPECT_EQ(index.status, 200);
  for (auto name : {"threads", "cmdline", "memory", "profile", "symbol"}) {
    EXPECT_NE(index.body.find(name), std::string::npos) << name;
  }
  auto threads = Get("/dev/debug/pprof/threads");
  EXPECT_EQ(threads.status, 200);
  EXPECT_TRUE(threads.body.starts_with("tid\tname\tstate\n")) << threads.body;
  EXPECT_GE(std::count(threads.body.begin(), threads.body.end(), '\n'), 3);  // main, accept, conn
  EXPECT_NE(Get("/dev/debug/pprof/cmdline").body.find("omnix_lib_hxweb_hxpproof_test"),
            std::string::npos);
  EXPECT_NE(Get("/dev/debug/pprof/memory", {"-X", "POST"}).body.find("VmRSS:"), std::string::npos);
  auto heap = Get("/dev/debug/pprof/heap");
  EXPECT_EQ(heap.status, 404);
  EXPECT_EQ(heap.body, "Unknown profile");
}

TEST_F(PprofTest, SymbolLookup) {
  auto probe = Get("/dev/debug/pprof/symbol");
  EXPECT_EQ(probe.body, "num_symbols: 1\n");
  char addr[32];
  std::snprintf(addr, sizeof addr, "%p", reinterpret_cast<void*>(&SetAdminAPIKey));
  auto a = Get("/dev/debug/pprof/symbol", {"--data-binary", std::string(addr) + "+0x0+junk"});
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.body.starts_with(std::string(addr) + " ")) << a.body;
  EXPECT_NE(a.body.find("SetAdminAPIKey"), std::string::npos) << a.body;
  EXPECT_EQ(std::count(a.body.begin(), a.body.end(), '\n'), 1) << a.body;
}

TEST_F(PprofTest, CpuProfileIsReadableByPprof) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    volatile uint64_t x = 0;
    while (!stop.load()) x = x * 6364136223846793005ULL + 1;
  });
  std::atomic<int> secondStatus{0};
  std::thread second([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    secondStatus = Get("/dev/debug/pprof/profile?seconds=1").status;
  });
  auto a = Get("/dev/debug/pprof/profile?seconds=1");
  stop = true;
  busy.join();
  second.join();
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(secondStatus.load(), 409);  // one profile at a time
  ASSERT_FALSE(a.body.empty());

  auto dir = std::filesystem::temp_directory_path() / ("hxweb-prof-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto prof = dir / "cpu.prof";
  {
    std::ofstream f(prof, std::ios::binary);
    f << a.body;
  }
  // The package's own reader must accept it.
  std::string cmd = "google-pprof --text /proc/" + std::to_string(getpid()) + "/exe " +
                    prof.string() + " > " + (dir / "out.txt").string() + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::string out = httpio::testing::ReadAll(dir / "out.txt");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Total:"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace omnix::hxpproof
