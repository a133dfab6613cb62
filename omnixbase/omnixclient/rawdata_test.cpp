// The raw data and raw-data rules routes as sent, their answers, and stored
// detections counted, copied, swapped, marked, deleted and added on the real
// event server.
#include "omnixbase/omnixclient/rawdata.h"

#include <gtest/gtest.h>

#include "omnixbase/omnixclient/areas_testing.h"
#include "omnixbase/omnixclient/participants.h"
#include "omnixbase/omnixclient/server_testing.h"
#include "omnixbase/omnixclient/times.h"

namespace omnix::omnixclient {
namespace {

using testing::RecordingServer;

decimal::Decimal D(std::string_view s) { return decimal::Decimal::FromString(s).value; }

TEST(RawDataRoutes, QueriesAsSent) {
  RecordingServer fake({1, "null"});
  fake.Answer(1, "4");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  RawData rd(c);
  auto [n, err] = rd.Count(PID(0), "", {});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(n, 4);
  model::RawDataFilter loops;
  loops.LoopID = {1, 2};
  EXPECT_EQ(rd.Get(PID(0), "", loops, std::nullopt, 0, 0, "").err, nullptr);
  EXPECT_EQ(rd.SetInvalid(55, false), nullptr);
  EXPECT_EQ(rd.Copy(Bib(12), PID(40)), nullptr);
  EXPECT_EQ(rd.Swap(PID(3), PID(9)), nullptr);
  EXPECT_EQ(rd.AddManual("Finish", 5, D("3600.5"), false), nullptr);
  EXPECT_EQ(rd.Delete(Bib(7), "[Contest]=1", {}), nullptr);
  EXPECT_EQ(RawDataRules(c).Delete(3), nullptr);
  c->Close();

  auto jobs = fake.Jobs();
  ASSERT_EQ(jobs.size(), 8u);
  EXPECT_EQ(jobs[0].route, "rawdata/count?filter=&pid=0&rdFilter=%7B%7D");
  EXPECT_EQ(jobs[1].route,
            "rawdata/get?addFields=null&filter=&firstRow=0&maxRows=0&pid=0"
            "&rdFilter=%7B%22LoopID%22%3A%22AQI%3D%22%7D&sortBy=");
  EXPECT_EQ(jobs[2].route, "rawdata/setinvalid?id=55&invalid=0");
  EXPECT_EQ(jobs[3].route, "rawdata/copy?bibFrom=12&pidTo=40");
  EXPECT_EQ(jobs[4].route, "rawdata/swap?pid1=3&pid2=9");
  EXPECT_EQ(jobs[5].route, "rawdata/addmanual?addT0=0&bib=5&time=3600.5&timingPoint=Finish");
  EXPECT_EQ(jobs[6].route, "rawdata/delete?bib=7&filter=%5BContest%5D%3D1&rdFilter=%7B%7D");
  EXPECT_EQ(jobs[7].route, "rawdatarules/delete?id=3");
  for (const auto& j : jobs) EXPECT_EQ(j.body, "") << j.route;
}

TEST(RawDataRoutes, PartlyDecodedAnswersAndExportCells) {
  RecordingServer fake;
  fake.Answer(1, R"("many")");
  fake.Answer(1, R"({"DecoderID":["D1"],"OrderID":"bad","Hits":[3]})");
  fake.Answer(1, R"([[300,"A",true,null,[1]]])");
  fake.Answer(1, "[5,6]");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  RawData rd(c);
  auto [n, nerr] = rd.Count(Bib(1), "", {});
  EXPECT_NE(nerr, nullptr);
  EXPECT_EQ(n, 0);
  auto [dv, derr] = rd.DistinctValues();
  EXPECT_NE(derr, nullptr);
  EXPECT_EQ(dv.DecoderID, std::vector<std::string>{"D1"});
  EXPECT_EQ(dv.Hits, std::vector<int64_t>{3});

  auto [rows, eerr] = rd.Export(PID(0), "", {}, std::vector<std::string>{"RD_Time"}, "");
  ASSERT_EQ(eerr, nullptr) << errors::Text(eerr);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(std::get<double>(rows[0][0]), 300.0);
  EXPECT_EQ(std::get<std::string>(rows[0][1]), "A");
  EXPECT_EQ(std::get<bool>(rows[0][2]), true);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[0][3]));
  EXPECT_EQ(std::get<std::string>(rows[0][4]), "[1]");

  model::RawDataRule r;
  r.ResultID = 2;
  r.MinOffset = D("1.5");
  auto [ids, serr] = RawDataRules(c).Save({r, r});
  ASSERT_EQ(serr, nullptr);
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 6}));
  c->Close();
  auto jobs = fake.Jobs();
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[1].route, "rawdata/distinctvalues");
  EXPECT_EQ(jobs[2].route,
            "rawdata/export?fields=%5B%22RD_Time%22%5D&filter=&pid=0&rdFilter=%7B%7D&sortBy=");
  EXPECT_EQ(jobs[3].route, "rawdatarules/save");
  EXPECT_EQ(jobs[3].body, json::Marshal(std::vector{r, r}).value);
}

class RawDataServerTest : public testing::ServerTest {};

TEST_F(RawDataServerTest, CountedCopiedSwappedMarkedDeletedAndAdded) {
  testing::AddFinishLine(conn_);
  Participants p(conn_);
  for (int64_t bib : {1, 2}) ASSERT_EQ(p.New(bib, 1, false).err, nullptr);
  auto detection = [](int64_t bib, std::string_view t) {
    model::PassingToProcess d;
    d.Bib = bib;
    d.TimingPoint = "Finish";
    d.Time = D(t);
    return d;
  };
  ASSERT_EQ(
      Times(conn_).Add({detection(1, "100"), detection(1, "200"), detection(2, "300")}, {}, 0).err,
      nullptr);

  RawData rd(conn_);
  auto count = [&](const Identifier& id) {
    auto [n, err] = rd.Count(id, "", {});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return n;
  };
  EXPECT_EQ(count(PID(0)), 3);
  EXPECT_EQ(count(Bib(1)), 2);

  auto [rows, gerr] = rd.Get(Bib(1), "", {}, std::vector<std::string>{"Bib"}, 0, 10, "");
  ASSERT_EQ(gerr, nullptr) << errors::Text(gerr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].TimingPoint, "Finish");
  EXPECT_FALSE(rows[0].Invalid);

  errors::Error swapped = rd.Swap(Bib(1), Bib(2));
  ASSERT_EQ(swapped, nullptr) << errors::Text(swapped);
  EXPECT_EQ(count(Bib(1)), 1);
  EXPECT_EQ(count(Bib(2)), 2);
  errors::Error copied = rd.Copy(Bib(1), Bib(2));
  ASSERT_EQ(copied, nullptr) << errors::Text(copied);
  EXPECT_EQ(count(Bib(1)), 1);
  EXPECT_EQ(count(Bib(2)), 3);

  ASSERT_EQ(rd.SetInvalid(rows[0].ID, true), nullptr);
  model::RawDataFilter one;
  one.ID = {rows[0].ID};
  auto [marked, merr] = rd.Get(PID(0), "", one, std::nullopt, 0, 10, "");
  ASSERT_EQ(merr, nullptr) << errors::Text(merr);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_TRUE(marked[0].Invalid);

  const int64_t before = count(PID(0));
  ASSERT_EQ(rd.DeleteID(rows[0].ID), nullptr);
  EXPECT_EQ(count(PID(0)), before - 1);
  ASSERT_EQ(rd.Delete(Bib(2), "", {}), nullptr);
  EXPECT_EQ(count(Bib(2)), 0);

  ASSERT_EQ(rd.AddManual("Finish", 2, D("3600.5"), false), nullptr);
  auto [added, aerr] = rd.Get(Bib(2), "", {}, std::nullopt, 0, 10, "");
  ASSERT_EQ(aerr, nullptr) << errors::Text(aerr);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Time, D("3600.5"));

  auto [dv, derr] = rd.DistinctValues();
  EXPECT_EQ(derr, nullptr) << errors::Text(derr);

  auto [rules, rerr] = RawDataRules(conn_).GetAll();
  EXPECT_EQ(rerr, nullptr) << errors::Text(rerr);
  EXPECT_TRUE(rules.empty());
}

}  // namespace
}  // namespace omnix::omnixclient
