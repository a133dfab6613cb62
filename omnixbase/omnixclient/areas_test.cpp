// The small areas against a recording server: routes, bodies, answers and
// the state the areas keep.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "model/records/codec.h"
#include "omnixbase/omnixclient/backup.h"
#include "omnixbase/omnixclient/grouptimes.h"
#include "omnixbase/omnixclient/history.h"
#include "omnixbase/omnixclient/invoices.h"
#include "omnixbase/omnixclient/scripted_server_testing.h"
#include "omnixbase/omnixclient/statistics.h"
#include "omnixbase/omnixclient/synchronization.h"

namespace omnix::omnixclient {
namespace {

using namespace std::chrono_literals;
using testing::Reply;
using testing::ScriptedServer;
using testing::Seen;

TEST(BackupTest, StateFollowsSuccessfulCallsAndRestartIsStampedFirst) {
  std::atomic<bool> fail{false};
  ScriptedServer server([&](const Seen& s) {
    if (fail) return Reply{-500, "refused"};
    if (s.route == "backup/active") return Reply{1, "true"};
    if (s.route == "backup/info") return Reply{1, R"({"BytesSent":12,"BytesReceived":3})"};
    return Reply{0, ""};
  });
  auto conn = server.Dial();
  Backup b(conn);
  EXPECT_FALSE(b.IsStarted());
  EXPECT_TRUE(b.LastRestart().IsZero());
  ASSERT_EQ(b.Start("127.0.0.1:99", "a b&c.omnix"), nullptr);
  EXPECT_TRUE(b.IsStarted());
  EXPECT_TRUE(b.Active().value);
  EXPECT_EQ(b.Info().value.BytesSent, 12);
  fail = true;
  EXPECT_NE(b.Stop(), nullptr);
  EXPECT_TRUE(b.IsStarted());
  const date::Time before = date::Now();
  EXPECT_NE(b.Restart(), nullptr);
  EXPECT_FALSE(b.LastRestart().Before(before));
  auto [active, aerr] = b.Active();
  EXPECT_NE(aerr, nullptr);
  EXPECT_FALSE(active);
  fail = false;
  ASSERT_EQ(b.Stop(), nullptr);
  EXPECT_FALSE(b.IsStarted());
  EXPECT_EQ(server.Routes().front(), "backup/start?hostname=127.0.0.1%3A99&filename=a+b%26c.omnix");
  conn->Close();
}

TEST(ForwardingTest, TokenTravelsWithEveryLaterJob) {
  std::atomic<bool> fail{false};
  ScriptedServer server([&](const Seen& s) {
    if (s.route == "forwarding/active") return Reply{1, "maybe"};
    return fail ? Reply{-500, "refused"} : Reply{0, ""};
  });
  auto conn = server.Dial();
  Forwarding f(conn);
  EXPECT_FALSE(f.LastToken().has_value());
  auth::Token tok{"abc.def", "Bearer", "", {}};
  ASSERT_EQ(f.Start("online.example:10024", 77, tok), nullptr);
  EXPECT_TRUE(f.IsStarted());
  ASSERT_TRUE(f.LastToken().has_value());
  EXPECT_EQ(f.LastToken()->AccessToken, "abc.def");
  ASSERT_EQ(conn->Exec("contests/get", "").err, nullptr);
  auto [active, aerr] = f.Active();
  EXPECT_NE(aerr, nullptr);  // neither true nor false
  EXPECT_FALSE(active);

  // A failed restart still notes its time and token.
  fail = true;
  auth::Token second{"xyz", "Bearer", "", {}};
  EXPECT_NE(f.Restart(second), nullptr);
  EXPECT_FALSE(f.LastRestart().IsZero());
  EXPECT_EQ(f.LastToken()->AccessToken, "xyz");
  EXPECT_NE(f.Stop(), nullptr);
  EXPECT_TRUE(f.IsStarted());

  const auto jobs = server.Jobs();
  ASSERT_EQ(jobs.size(), 5u);
  EXPECT_EQ(jobs[0].route, "forwarding/start?hostname=online.example%3A10024&eventid=77");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(jobs[i].raw.headers.at("Authorization"), " Bearer abc.def") << jobs[i].route;
  }
  EXPECT_EQ(jobs[3].route, "forwarding/restart");
  EXPECT_EQ(jobs[3].raw.headers.at("Authorization"), " Bearer xyz");
  conn->Close();
}

TEST(SynchronizationTest, AnswerKeptTenSecondsOrUntilCheckedIn) {
  std::atomic<int64_t> offset{0};
  const auto base = std::chrono::steady_clock::now();
  std::atomic<bool> fail{false};
  ScriptedServer server([&](const Seen& s) {
    if (fail) return Reply{-404, "command unknown"};
    return s.route == "synchronization/ischeckedout" ? Reply{1, "true"} : Reply{0, ""};
  });
  auto conn = server.Dial();
  Synchronization sync(conn, [&] { return base + std::chrono::nanoseconds(offset.load()); });
  EXPECT_TRUE(sync.IsCheckedOut().value);
  offset += std::chrono::nanoseconds(9s).count();
  EXPECT_TRUE(sync.IsCheckedOut().value);
  EXPECT_EQ(server.Routes().size(), 1u);
  offset += std::chrono::nanoseconds(2s).count();
  EXPECT_TRUE(sync.IsCheckedOut().value);
  EXPECT_EQ(server.Routes().size(), 2u);
  // A failed check-in keeps the answer, a successful one drops it.
  fail = true;
  EXPECT_EQ(errors::No(sync.SetCheckedIn()), -404);
  EXPECT_TRUE(sync.IsCheckedOut().value);
  EXPECT_EQ(server.Routes().size(), 3u);
  fail = false;
  ASSERT_EQ(sync.SetCheckedIn(), nullptr);
  EXPECT_TRUE(sync.IsCheckedOut().value);
  EXPECT_EQ(server.Routes(), (std::vector<std::string>{
                                 "synchronization/ischeckedout", "synchronization/ischeckedout",
                                 "synchronization/setcheckedin", "synchronization/setcheckedin",
                                 "synchronization/ischeckedout"}));
  // A failed question remembers nothing.
  fail = true;
  offset += std::chrono::nanoseconds(11s).count();
  EXPECT_EQ(errors::No(sync.IsCheckedOut().err), -404);
  EXPECT_EQ(errors::No(sync.IsCheckedOut().err), -404);
  conn->Close();
}

TEST(InvoicesTest, RoutesAndBodies) {
  ScriptedServer server([](const Seen& s) {
    if (s.route.rfind("invoices/get", 0) == 0) return Reply{1, R"([{"Sum":4},{"Sum":5}])"};
    if (s.route.rfind("invoices/details", 0) == 0) return Reply{1, R"({"Sum":9})"};
    if (s.route.rfind("registration/count", 0) == 0) return Reply{1, "12"};
    if (s.route.rfind("registration/request2", 0) == 0) return Reply{1, R"({"Records":[]})"};
    return Reply{0, ""};
  });
  auto conn = server.Dial();
  Invoices inv(conn);
  auto [all, err] = inv.Get(nullptr);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Sum, decimal::Decimal::FromInt(5));
  invoice::Filter filter;
  filter.ID = {4};
  ASSERT_EQ(inv.Get(&filter).err, nullptr);
  EXPECT_EQ(inv.Details(9, {"Bib", "Name"}).value.Sum, decimal::Decimal::FromInt(9));
  ASSERT_EQ(inv.Sent({3, 4}), nullptr);
  ASSERT_EQ(inv.Delete({}), nullptr);
  invoice::Settings opts;
  ASSERT_EQ(inv.Reverse({8}, opts), nullptr);
  ASSERT_EQ(inv.Create("[Bib]>1", opts), nullptr);
  Registration reg(conn);
  EXPECT_EQ(reg.Count(2, true, "R 1").value, 12);
  model::RegistrationRequest rq;
  rq.RegName = "online";
  ASSERT_EQ(reg.Request("r&1", rq, false).err, nullptr);

  const auto jobs = server.Jobs();
  ASSERT_EQ(jobs.size(), 9u);
  EXPECT_EQ(jobs[0].route, "invoices/get");
  EXPECT_EQ(jobs[0].raw.body, "");
  EXPECT_EQ(jobs[1].raw.body.find(R"("ID":[4])"), 1u) << jobs[1].raw.body;
  EXPECT_EQ(jobs[2].route, "invoices/details?id=9");
  EXPECT_EQ(jobs[2].raw.body, R"(["Bib","Name"])");
  EXPECT_EQ(jobs[3].route, "invoices/sent?id=3%2C4");
  EXPECT_EQ(jobs[4].route, "invoices/delete?id=");
  EXPECT_EQ(jobs[5].route, "invoices/reverse?id=8");
  EXPECT_EQ(jobs[5].raw.body.front(), '{');
  EXPECT_EQ(jobs[6].route, "invoices/create?filter=%5BBib%5D%3E1");
  EXPECT_EQ(jobs[7].route, "registration/count?contest=2&countDummies=1&stopAtRegID=R+1");
  EXPECT_EQ(jobs[8].route, "registration/request2?regID=r%261&save=0");
  EXPECT_NE(jobs[8].raw.body.find(R"("RegName":"online")"), std::string::npos);
  conn->Close();
}

TEST(StatisticTest, TablesAreTransposedAndTextsSplit) {
  ScriptedServer server([](const Seen& s) {
    if (s.route.rfind("data/transformation", 0) == 0) {
      return Reply{1, R"([["A","B"],[1,2],[true,"2024-05-01"]])"};
    }
    if (s.route.rfind("statistics/entryfee", 0) == 0) return Reply{1, "[]"};
    if (s.route.rfind("statistics/resultsStatistic?filter=x", 0) == 0) {
      return Reply{1, "a\r\nb\nc\r\n"};
    }
    if (s.route.rfind("statistics/conteststatistic", 0) == 0) {
      return Reply{1, R"([{"ID":1,"Name":"10K","Male":3}])"};
    }
    return Reply{1, ""};
  });
  auto conn = server.Dial();
  Statistic st(conn);
  auto [rows, err] = st.LoadStatistics("Sex", "Contest", "", "Bib", 1, false, false);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(variant::ToString(rows[0][0]), "A");
  EXPECT_EQ(variant::ToString(rows[1][0]), "B");
  EXPECT_EQ(variant::GetType(rows[0][1]), variant::TypeRFloat);
  EXPECT_EQ(variant::ToFloat64(rows[1][1]), 2.0);
  EXPECT_TRUE(variant::ToBool(rows[0][2]));
  EXPECT_EQ(variant::GetType(rows[1][2]), variant::TypeRDate);
  ASSERT_EQ(st.LoadStatistics("a b", "r", "f&", "x", 2, true, true).err, nullptr);
  EXPECT_TRUE(st.EntryFeeStatistic("c", "f", 3).value.empty());
  EXPECT_EQ(st.TimeStatistics("x").value, (std::vector<std::string>{"a", "b\nc", ""}));
  auto [empty, eerr] = st.TimeStatistics("");
  ASSERT_EQ(eerr, nullptr);
  EXPECT_TRUE(empty.empty());
  auto cs = st.ContestStatistics(1, 2, "[x]").value;
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].Male, 3);
  EXPECT_EQ(server.Routes(),
            (std::vector<std::string>{
                "data/transformation?colfield=Sex&rowfield=Contest&filter=&field=Bib&mode=1",
                "data/transformation?colfield=a+b&rowfield=r&filter=f%26&field=x&mode=2"
                "&SortByValue=1&sortDesc=1",
                "statistics/entryfeeStatistic?colfield=c&filter=f&mode=3",
                "statistics/resultsStatistic?filter=x", "statistics/resultsStatistic?filter=",
                "statistics/conteststatistic?contest=1&result=2&filter=%5Bx%5D"}));
  conn->Close();
}

TEST(HistoryTest, RowsAreReadCellByCell) {
  ScriptedServer server([](const Seen& s) {
    if (s.route == "logging/get") return Reply{-404, "command unknown"};
    return Reply{1, R"([
      [7,"2024-05-01T10:00:00Z","Lastname","Old","New","anna","HXWS",31,4],
      [8,"","City",null,"Berlin",5,true],
      [9,"2024-05-01T10:00:00Z","Skipped","a","b","c"],
      ["12","2024-05-01 11:00:00","Bib",1,2,"u","a",32]
    ])"};
  });
  auto conn = server.Dial();
  auto [entries, err] = History(conn).GetEntries(PID(4));
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Bib, 7);
  EXPECT_EQ(entries[0].DateTime.Unix(), 1714557600);
  EXPECT_EQ(entries[0].FieldName, "Lastname");
  EXPECT_EQ(variant::ToString(entries[0].OldValue), "Old");
  EXPECT_EQ(variant::ToString(entries[0].NewValue), "New");
  EXPECT_EQ(entries[0].User, "anna");
  EXPECT_EQ(entries[0].Application, "HXWS");
  EXPECT_EQ(entries[0].ID, 31);
  EXPECT_EQ(entries[0].PartID, 4);
  // Seven cells: no ID or participant; a user that is no text is none.
  EXPECT_TRUE(entries[1].DateTime.IsZero());
  EXPECT_TRUE(variant::IsEmpty(entries[1].OldValue));
  EXPECT_EQ(entries[1].User, "");
  EXPECT_EQ(entries[1].Application, "");
  EXPECT_EQ(entries[1].ID, 0);
  EXPECT_EQ(entries[1].PartID, 0);
  // Eight cells: the ID needs nine.
  EXPECT_EQ(entries[2].Bib, 12);
  EXPECT_EQ(entries[2].ID, 0);
  EXPECT_EQ(server.Routes().front(), "history/get?format=array&pid=4");

  auto [lines, lerr] = Logging(conn).Get();
  EXPECT_EQ(errors::No(lerr), -404);
  EXPECT_TRUE(lines.empty());
  conn->Close();
}

TEST(LoggingTest, LinesSplitAtCRLF) {
  std::atomic<int> calls{0};
  ScriptedServer server([&](const Seen&) { return Reply{1, calls++ ? "" : "a\r\nb"}; });
  auto conn = server.Dial();
  EXPECT_EQ(Logging(conn).Get().value, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Logging(conn).Get().value, std::vector<std::string>{""});
  conn->Close();
}

TEST(GroupTimesTest, CachedUnderTheSettingsCounter) {
  ScriptedServer server([](const Seen&) {
    return Reply{1, R"({"Mode":"wave","Items":[{"ID":1,"Time":"9.5"}]})"};
  });
  auto conn = server.Dial();
  auto cache = cache::NewCache(cache::FromConn(conn));
  GroupTimes gt(conn, cache);
  auto [first, err] = gt.Get("starttimes", true);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(first->Mode, "wave");
  ASSERT_EQ(first->Items.size(), 1u);
  auto second = gt.Get("starttimes", true).value;
  EXPECT_EQ(second, first);
  EXPECT_EQ(server.Routes(), std::vector<std::string>{"grouptimes/get?type=starttimes"});
  // Without the flag: asked each time, and the cache refreshed.
  auto third = gt.Get("starttimes", false).value;
  EXPECT_NE(third, first);
  EXPECT_EQ(gt.Get("starttimes", true).value, third);
  EXPECT_EQ(server.Routes().size(), 2u);
  cache->Close();
  conn->Close();
}

}  // namespace
}  // namespace omnix::omnixclient
