// The data routes as sent, the cells of the answers, and lists, counts and
// expressions from the real event server.
#include "omnixbase/omnixclient/data.h"

#include <gtest/gtest.h>

#include "model/date/date.h"
#include "omnixbase/omnixclient/areas_testing.h"
#include "omnixbase/omnixclient/participants.h"
#include "omnixbase/omnixclient/server_testing.h"

namespace omnix::omnixclient {
namespace {

using testing::RecordingServer;

ListQuery Fields(std::vector<std::string> fields) {
  ListQuery q;
  q.Fields = std::move(fields);
  return q;
}

TEST(DataRoutes, ListQueryKeysInTheirOrder) {
  ListQuery full = Fields({"Bib", "Name"});
  full.Filter = "[Bib]>1";
  full.FilterContests = {1, 2};
  full.Sort = std::vector<std::string>{"Bib DESC"};
  full.LimitFrom = 1;
  full.LimitTo = 1;
  full.GroupFields = {"Contest"};
  full.MultiplierField = "M&x=1";
  full.SelectorResult = "S";
  EXPECT_EQ(ListRoute("json#", full, "d.m.Y"),
            "data/list?fields=%5B%22Bib%22%2C%22Name%22%5D&filter=%5BBib%5D%3E1"
            "&sort=%5B%22Bib+DESC%22%5D&listformat=json%23&filterContest=1%2C2"
            "&limitFrom=1&limitto=1&groups=%5B%22Contest%22%5D&multiplierField=M%26x%3D1"
            "&selectorResult=S&dateformat=d.m.Y");
  EXPECT_EQ(ListRoute("json#", Fields({"Bib"}), ""),
            "data/list?fields=%5B%22Bib%22%5D&filter=&sort=null&listformat=json%23");
  EXPECT_EQ(ListRoute("csv", ListQuery{}, ""),
            "data/list?fields=null&filter=&sort=null&listformat=csv");
  ListQuery onlyTo;
  onlyTo.LimitTo = 9;
  EXPECT_EQ(ListRoute("csv", onlyTo, ""),
            "data/list?fields=null&filter=&sort=null&listformat=csv&limitto=9");
}

TEST(DataRoutes, CountsAndCells) {
  RecordingServer fake;
  fake.Answer(1, "12");
  fake.Answer(1, "twelve");
  fake.Answer(1, R"([[1,"#2024-05-01#","x",true,null,"#2024-05-01 13:45:07#"]])");
  fake.Answer(1, R"([["#2024-05-01#","2024-05-01"],[2.5]])");
  fake.Answer(1, R"([3,"2024-05-01"])");
  fake.Answer(1, "Bib;Name\r\n1;A\r\n");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  Data d(c);

  EXPECT_EQ(d.Counter("", variant::Variant()).value, 12);
  auto [n, nerr] = d.Counter("[Bib]>1", variant::RInt(3));
  EXPECT_EQ(nerr, nullptr);
  EXPECT_EQ(n, 0);  // not a number

  auto [rows, gerr] = d.Get(Fields({"Bib", "Date", "Text", "Flag", "None", "Moment"}));
  ASSERT_EQ(gerr, nullptr) << errors::Text(gerr);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 6u);
  EXPECT_EQ(rows[0][0].getType(), variant::TypeRFloat);
  EXPECT_EQ(rows[0][0].toFloat64(), 1.0);
  EXPECT_EQ(rows[0][1].getType(), variant::TypeRDate);
  EXPECT_EQ(rows[0][1].toDate().String(), "2024-05-01");
  EXPECT_EQ(variant::ToString(rows[0][2]), "x");
  EXPECT_EQ(rows[0][3].getType(), variant::TypeRBool);
  EXPECT_TRUE(rows[0][4].IsEmpty());
  EXPECT_EQ(rows[0][5].getType(), variant::TypeRDateTime);

  auto [pivot, terr] = d.Transformation("Contest", {"Sex"}, "", "Bib", 0, false, "");
  ASSERT_EQ(terr, nullptr) << errors::Text(terr);
  ASSERT_EQ(pivot.size(), 2u);
  ASSERT_EQ(pivot[0].size(), 2u);
  EXPECT_EQ(pivot[0][0].getType(), variant::TypeRString);  // hashed dates stay texts here
  EXPECT_EQ(pivot[0][1].getType(), variant::TypeRDate);
  EXPECT_EQ(pivot[1].size(), 1u);

  auto [vals, eerr] = d.Eval({"1+2", "[Date]"});
  ASSERT_EQ(eerr, nullptr) << errors::Text(eerr);
  ASSERT_EQ(vals.size(), 2u);
  EXPECT_EQ(vals[0].toFloat64(), 3.0);
  EXPECT_EQ(vals[1].getType(), variant::TypeRDate);

  auto [body, rerr] = d.GetRaw("csv", Fields({"Bib", "Name"}), "");
  ASSERT_EQ(rerr, nullptr);
  EXPECT_EQ(omnixconn::ReadAll(body.get()).value, "Bib;Name\r\n1;A\r\n");
  c->Close();

  auto routes = fake.Routes();
  ASSERT_EQ(routes.size(), 6u);
  EXPECT_EQ(routes[0], "data/count?filterContest=");
  EXPECT_EQ(routes[1], "data/count?filterContest=3&filter=%5BBib%5D%3E1");
  EXPECT_EQ(routes[3],
            "data/transformation?colfield=Contest&field=Bib&filter=&mode=0"
            "&rowfield=%5B%22Sex%22%5D&selector=&sortByValue=0");
  EXPECT_EQ(routes[4], "data/eval");
  EXPECT_EQ(fake.Jobs()[4].body, R"(["1+2","[Date]"])");
}

TEST(DataRoutes, MapsNeedACellPerField) {
  RecordingServer fake;
  fake.Answer(1, R"([[1,"A","extra"]])");
  fake.Answer(1, R"([[1,"A"],[2]])");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  Data d(c);
  auto [maps, err] = d.GetMaps(Fields({"Bib", "[Name] & \"\""}));
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].size(), 2u);
  EXPECT_EQ(variant::ToString(maps[0]["[Name] & \"\""]), "A");
  auto [none, serr] = d.GetMaps(Fields({"Bib", "Name"}));
  ASSERT_NE(serr, nullptr);
  EXPECT_EQ(errors::Text(serr), "omnix response invalid");
  EXPECT_TRUE(none.empty());
  c->Close();
}

TEST(DataRoutes, ServerErrorsAndBrokenAnswersGiveNoData) {
  RecordingServer fake;
  fake.Answer(-400, R"({"error":"bad expression"})");
  fake.Answer(1, R"([[1,)");
  fake.Answer(1, R"({"a":1})");
  fake.Answer(1, R"([1,2])");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  Data d(c);
  auto [vals, eerr] = d.Eval({"1+"});
  ASSERT_NE(eerr, nullptr);
  EXPECT_EQ(errors::Text(eerr), "bad expression");
  EXPECT_TRUE(vals.empty());
  for (int i = 0; i < 3; ++i) {
    auto [rows, err] = d.Get(Fields({"Bib"}));
    EXPECT_NE(err, nullptr) << i;
    EXPECT_TRUE(rows.empty()) << i;
  }
  c->Close();
}

class DataServerTest : public testing::ServerTest {};

TEST_F(DataServerTest, ListsCountsAndExpressions) {
  testing::AddFinishLine(conn_);
  Participants p(conn_);
  for (int64_t bib : {1, 2, 3}) {
    ASSERT_EQ(p.New(bib, 1, false).err, nullptr);
    ASSERT_EQ(p.SaveFields(Bib(bib),
                           {{"Lastname", variant::RString("N" + std::to_string(bib))},
                            {"DateOfBirth", variant::RDate(date::New(2000, 1, int(bib)))}},
                           false),
              nullptr);
  }
  Data d(conn_);
  EXPECT_EQ(d.Counter("", variant::Variant()).value, 3);
  EXPECT_EQ(d.Counter("[Bib]>1", variant::RInt(1)).value, 2);

  ListQuery q = Fields({"Bib", "Lastname", "DateOfBirth"});
  q.Sort = std::vector<std::string>{"Bib"};
  q.LimitFrom = 1;
  q.LimitTo = 1;
  auto [first, ferr] = d.Get(q);
  ASSERT_EQ(ferr, nullptr) << errors::Text(ferr);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0][0].toFloat64(), 1.0);
  q.LimitFrom = 2;
  q.LimitTo = 2;
  auto [rows, err] = d.Get(q);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][0].toFloat64(), 2.0);
  EXPECT_EQ(variant::ToString(rows[0][1]), "N2");
  EXPECT_EQ(rows[0][2].getType(), variant::TypeRDate);
  EXPECT_EQ(rows[0][2].toDate().String(), "2000-01-02");

  q.LimitFrom = q.LimitTo = 0;
  auto [maps, merr] = d.GetMaps(q);
  ASSERT_EQ(merr, nullptr) << errors::Text(merr);
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(variant::ToString(maps[2]["Lastname"]), "N3");

  auto [vals, eerr] = d.Eval({"1+2", "\"a\" & \"b\""});
  ASSERT_EQ(eerr, nullptr) << errors::Text(eerr);
  ASSERT_EQ(vals.size(), 2u);
  EXPECT_EQ(vals[0].toFloat64(), 3.0);
  EXPECT_EQ(variant::ToString(vals[1]), "ab");

  auto [body, rerr] = d.GetRaw("csv", Fields({"Bib"}), "");
  ASSERT_EQ(rerr, nullptr) << errors::Text(rerr);
  EXPECT_NE(omnixconn::ReadAll(body.get()).value.find('3'), std::string::npos);
}

}  // namespace
}  // namespace omnix::omnixclient
