#include "omnixserver/pkg/events/api/httpapi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/eventfile/eventfile.h"

namespace omnix::api {
namespace {

namespace fs = std::filesystem;

TEST(Routes, TableHoldsEveryRouteOnce) {
  const auto& routes = AllRoutes();
  EXPECT_EQ(routes.size(), 195u);
  std::set<std::string_view> names;
  for (const Route& r : routes) {
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_NE(r.name.find('/'), std::string_view::npos) << r.name;
  }
  // Reading and writing routes are told apart.
  auto writes = [&](std::string_view name) {
    for (const Route& r : routes) {
      if (r.name == name) return r.writes;
    }
    ADD_FAILURE() << name;
    return false;
  };
  EXPECT_FALSE(writes("data/count"));
  EXPECT_FALSE(writes("settings/getsettings"));
  EXPECT_TRUE(writes("contests/delete"));
  EXPECT_TRUE(writes("settings/savesetting"));
  EXPECT_TRUE(writes("file/multirequest"));
  EXPECT_TRUE(writes("times/add"));
}

class HTTPAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("omnix_httpapi_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::string path = (dir_ / "api.omnix").string();
    ASSERT_EQ(events::CreateEmptyEventFile(path), nullptr);
    auto [f, err] = events::OpenEventFile(path, nullptr);
    ASSERT_EQ(err, nullptr);
    file_ = std::move(f);
    api_ = std::make_unique<HTTPAPI>(Commands{file_});
  }
  void TearDown() override {
    api_.reset();
    if (file_) file_->Close(false);
    file_.reset();
    fs::remove_all(dir_);
  }
  std::unique_ptr<job::JobResult> Call(std::vector<std::string> params) {
    job::OmnixJob j = job::NewOmnixJob();
    j.Category = job::CatHTTP;
    j.SubCategory = 1;
    j.Param = std::move(params);
    return api_->ProcessJob(j);
  }

  fs::path dir_;
  std::shared_ptr<events::EventFile> file_;
  std::unique_ptr<HTTPAPI> api_;
};

TEST_F(HTTPAPITest, Dispatch) {
  struct Case {
    std::vector<std::string> params;
    int64_t result;
    std::string data;
  } cases[] = {
      {{}, -400, "no requestURI given"},
      {{""}, -404, "command unknown"},
      {{"data/count"}, 1, "0"},
      {{"DATA/Count"}, 1, "0"},
      {{"data/counter"}, 1, "0"},
      {{"data/count?filterContest=0&filterTimeSet=0"}, 1, "0"},
      {{"data/count?x=1?filter=[Bib]>0"}, 1, "0"},  // after a second "?": not seen
      {{"/data/count"}, -404, "command unknown"},
      {{" data/count"}, -404, "command unknown"},
      {{"data/nothing"}, -404, "command unknown"},
      {{"contests/get"}, -404, "command unknown"},  // a route whose command is not carried
      // A filtered count needs the formula engine, which is not carried.
      {{"data/count?filter=[Bib]>0"}, -404, "command unknown"},
  };
  for (const Case& c : cases) {
    auto r = Call(c.params);
    std::string label = c.params.empty() ? "(none)" : c.params[0];
    EXPECT_EQ(r->Result, c.result) << label << ": " << r->Data;
    EXPECT_NE(r->Data.find(c.data), std::string::npos) << label << ": " << r->Data;
  }
}

TEST(RequestPath, CutsTheQuery) {
  EXPECT_EQ(RequestPath("data/count?filter=x"), "data/count");
  EXPECT_EQ(RequestPath("data/count"), "data/count");
  EXPECT_EQ(RequestPath("?a"), "");
}

}  // namespace
}  // namespace omnix::api

namespace omnix::api {
namespace {

TEST(DataFilter, CompileFilter) {
  struct Case {
    std::string filter, contest, sex;
    int64_t timeSet, bib;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", "", "", 0, 0, ""},
      {"[Age]>40", "2", "f", 3, 0, R"([Contest]=2 AND [Sex]="f" AND [TimeSet3] AND ([Age]>40))"},
      {"", "1,3", "", 0, 0, R"([Contest] IN "1,3")"},
      {"", "0", "", 0, 0, ""},
      {"", "-1", "", 0, 0, ""},
      {"", "05", "", 0, 0, "[Contest]=5"},
      {"", "+7", "", 0, 0, "[Contest]=7"},
      {"", " 5", "", 0, 0, R"([Contest] IN " 5")"},
      {"", "+-5", "", 0, 0, R"([Contest] IN "+-5")"},
      {"[Age]>40", "", "", 0, 0, "[Age]>40"},
      {"[Age]>40", "", "", 0, 12, "[Bib]=12 AND ([Age]>40)"},
      {"", "", "", -2, -3, ""},
      // Texts stay text literals: a quote cannot end them.
      {"", "", R"(f" OR "1"="1)", 0, 0, R"([Sex]="f"" OR ""1""=""1")"},
      {"", R"(1" OR "1"="1)", "", 0, 0, R"([Contest] IN "1"" OR ""1""=""1")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompileFilter(c.filter, c.contest, c.sex, c.timeSet, c.bib), c.want)
        << c.contest << " / " << c.sex;
  }
}

}  // namespace
}  // namespace omnix::api
