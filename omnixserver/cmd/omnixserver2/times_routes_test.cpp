// The routes of generated times, group times, raw data windows and export,
// invoices and statistics, over TCP against the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/helpers/general/general.h"
#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/data/data_testing.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Answer;
using testclient::Client;
using testclient::FileBytes;
using testclient::Job;
using testclient::Program;
using testclient::URI;

decimal::Decimal D(int64_t s) { return decimal::Decimal::FromInt(s); }

// Contests 1 and 2 with bibs 1 to 3 in contest 1 and bib 4 in contest 2
// (see data_testing.h); results 1 "Start" and 2 "Split" and a finish
// timing point; split times 100, 200, 300 s for bibs 1 to 3 with one
// detection each; the currency EUR and a fee of 25 for everyone.
void PrepareEvent(const std::string& path) {
  sqlite::SQLite maker;
  maker.filename = path;
  ASSERT_EQ(maker.Create(), nullptr);
  auto [e, err] = engine::NewOmnixFile(
      path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  data::testing::AddContestsAndParticipants(*e);
  ASSERT_EQ(e->Settings->SaveValue("EventCurrency", variant::RString("EUR"), 0, 0).err, nullptr);
  model::TimingPoint tp;
  tp.Name = "Finish";
  ASSERT_EQ(e->TimingPoints->InsertChange("", tp), nullptr);
  std::vector<omnix::results::ResultWithOldID> defs(2);
  defs[0].ID = 1;
  defs[0].Name = "Start";
  defs[1].ID = 2;
  defs[1].Name = "Split";
  ASSERT_EQ(e->Results->InsertChange(defs), nullptr);
  model::EntryFee fee;
  fee.Name = "Entry";
  fee.Fee = D(25);
  fee.DateStart = date::New(1900, 1, 1);
  fee.DateEnd = date::New(2099, 12, 31);
  fee.RegStart = date::New(1900, 1, 1);
  fee.RegEnd = date::New(2099, 12, 31);
  ASSERT_EQ(e->EntryFees->InsertChange({fee}).err, nullptr);
  gen::PartIDList pids = e->PartIDs()->AllPIDs();
  ASSERT_EQ(pids.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    const int64_t t = 100 * static_cast<int64_t>(i + 1);
    ASSERT_EQ(e->Results->InsertChangeTime(pids[i], 2, D(t), "", true, "t", "t"), nullptr);
    ASSERT_EQ(e->RawData->AddManual("Finish", pids[i], D(t)), nullptr);
  }
  e->Dependencies->Solve();
  e->Close(false);
}

class TimesRoutesTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override { PrepareEvent(path); }
  // The decimal time of the bib in the result, as times/get answers it.
  std::string TimeOf(int64_t bib, int64_t result) {
    Answer a = Call("times/get?bib=" + std::to_string(bib) + "&result=" + std::to_string(result));
    EXPECT_EQ(a.result, 1) << a.data;
    const size_t at = a.data.find("\"DecimalTime\":");
    if (at == std::string::npos) return "";
    const size_t from = at + 14;
    return a.data.substr(from, a.data.find(',', from) - from);
  }
};

TEST_F(TimesRoutesTest, GeneratedTimesRawDataAndGroupTimes) {
  // Single starts ordered by bib descending in contest 1: 3, 2, 1.
  Answer a = Call("times/singlestart?result=1&contest=1&firsttime=36000&interval=30&sort=" +
                  helpers::URLEscape("Bib DESC"));
  ASSERT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(TimeOf(3, 1), "36000");
  EXPECT_EQ(TimeOf(2, 1), "36030");
  EXPECT_EQ(TimeOf(1, 1), "36060");
  EXPECT_EQ(TimeOf(4, 1), "");
  a = Call("times/singlestart?result=9&firsttime=1");
  EXPECT_EQ(a.result, -404) << a.data;

  // Random times with equal bounds plus the split time as offset.
  a = Call("times/randomtimes?result=1&contest=2&mintime=5&maxtime=5&offsetresult=2");
  ASSERT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(TimeOf(4, 1), "5");  // bib 4 has no split time

  // Interpolation: bib 2 loses its split time and gets the mean of 1 and 3.
  a = Call("times/delete?bib=2&result=2");
  ASSERT_EQ(a.result, 0) << a.data;
  a = Call("times/interpolate?destid=2&helperid=1&contest=1&helpers=1");
  ASSERT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(TimeOf(2, 2), "200");
  EXPECT_EQ(Call("times/interpolate?destid=2&helperid=7").result, -404);

  // Raw data: the time window of contest 1 and the export.
  a = Call("rawdata/getintervals?QuantileStart=10&QuantileEnd=90");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[[1,100,300]]");
  a = Call("rawdata/export?fields=RD_Time,Bib&sortby=" + helpers::URLEscape("time desc"));
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[[300,3],[200,2],[100,1]]");
  a = Call("rawdata/export?bib=4");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[]");

  // Group times.
  a = Call("grouptimes/get?type=StartTimes");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_NE(a.data.find("\"ID\":1,\"Time\":0,\"Item\":{"), std::string::npos) << a.data;
  EXPECT_NE(a.data.find("\"Count\":3"), std::string::npos) << a.data;
  a = Call("grouptimes/get?type=laps");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("unsupported type"), std::string::npos) << a.data;
  a = Call("grouptimes/save?type=starttimes", R"({"Items":[{"ID":2,"Time":600}]})");
  ASSERT_EQ(a.result, 0) << a.data;
  a = Call("grouptimes/get?type=starttimes");
  EXPECT_NE(a.data.find("\"ID\":2,\"Time\":600"), std::string::npos) << a.data;
  EXPECT_EQ(Call("grouptimes/save?type=starttimes", "{").result, -400);
}

TEST_F(TimesRoutesTest, InvoicesAndStatistics) {
  // The preview keeps the default receiver formulas when the body sets only
  // the number scheme: the name comes from [FLNAME], the terms keep 14 days.
  Answer a = Call("invoices/preview?filter=" + helpers::URLEscape("[Bib]<=2"),
                  R"({"NumberScheme":"INV-[YYYY]-01"})");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_NE(a.data.find("\"Number\":\"INV-1899-01\""), std::string::npos) << a.data;
  EXPECT_NE(a.data.find("\"Number\":\"INV-1899-02\""), std::string::npos) << a.data;
  EXPECT_NE(a.data.find("\"Name\":\"Zeller\""), std::string::npos) << a.data;
  EXPECT_NE(a.data.find("\"DueDays\":14"), std::string::npos) << a.data;
  EXPECT_NE(a.data.find("\"Currency\":\"EUR\""), std::string::npos) << a.data;
  EXPECT_EQ(Call("invoices/get").data, "null");  // nothing stored

  a = Call("invoices/create");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("no number scheme given"), std::string::npos) << a.data;
  a = Call("invoices/create?filter=" + helpers::URLEscape("[Bib]=1"), R"({"NumberScheme":"A1"})");
  ASSERT_EQ(a.result, 0) << a.data;
  a = Call("invoices/get");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_NE(a.data.find("\"ID\":1,\"Number\":\"A1\""), std::string::npos) << a.data;
  a = Call("invoices/reverse?id=1", R"({"NumberScheme":"A1"})");
  ASSERT_EQ(a.result, 0) << a.data;
  a = Call("invoices/getwithdetails", R"({"Number":["A2"]})");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_NE(a.data.find("\"Credit\":true"), std::string::npos) << a.data;
  EXPECT_EQ(Call("invoices/recreate", "{nope").data.find("no id given") != std::string::npos, true);
  EXPECT_EQ(Call("invoices/details?id=0").result, -400);
  a = Call("invoices/details?id=1", "Bib");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_NE(a.data.find("\"Fields\":{\"Bib\":1}"), std::string::npos) << a.data;
  a = Call("invoices/payrefmap");
  EXPECT_EQ(a.data, "{\"A1\":\"A2\"}");
  ASSERT_EQ(Call("invoices/sent?id=1").result, 0);
  EXPECT_EQ(Call("invoices/sent?id=1,9").result, -400);
  ASSERT_EQ(Call("invoices/delete?id=2").result, 0);
  EXPECT_EQ(Call("invoices/get", R"({"ID":[2]})").data, "null");

  // Statistics: split times of 100, 200 and 300 s in contest 1.
  a = Call("statistics/resultsstatistic");
  ASSERT_EQ(a.result, 2) << a.data;
  EXPECT_EQ(a.data, "1|\r\n2|1:3\r\n");
  a = Call("statistics/resultstatistic?contest=1");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "{\"R1\":0,\"R2\":3}");
  a = Call("statistics/conteststatistic?result=2");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_NE(a.data.find("\"ID\":1,\"Name\":\"10 km\""), std::string::npos) << a.data;
  EXPECT_NE(a.data.find("\"ID\":2,\"Male\":2,\"Female\":1,\"isFormula\":false"), std::string::npos)
      << a.data;
  a = Call("statistics/entryfeestatistic?colfield=Contest&mode=5");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[[\"1\",\"Entry\"],[1,75],[2,25],[\"\",100]]");
  EXPECT_EQ(Call("statistics/splitsreadrates").result, 1);
  EXPECT_EQ(Call("statistics/splitsminmax?filter=" + helpers::URLEscape("[Bib]=1")).result, 1);
}

}  // namespace
}  // namespace omnix::omnixserver2
