#include "omnixbase/omnixclient/definitions.h"

#include <gtest/gtest.h>

#include "omnixbase/omnixclient/def_fake_testing.h"

namespace omnix::omnixclient {
namespace {

using testing::FakeEvent;

TEST(Contests, AllAndOneAreCachedApart) {
  FakeEvent ev;
  Contests c(ev.conn, ev.cache);
  ev.Answer("contests/get", R"([{"ID":1,"Name":"Run"},{"ID":3,"Name":"Walk"}])");
  ev.Answer("contests/get?id=3", R"({"ID":3,"Name":"Walk"})");
  for (int i = 0; i < 2; ++i) {
    auto all = c.Get(0);
    ASSERT_EQ(all.err, nullptr) << errors::Text(all.err);
    EXPECT_EQ(all.value->size(), 2u);
    auto one = c.Get(3);
    ASSERT_EQ(one.err, nullptr) << errors::Text(one.err);
    ASSERT_EQ(one.value->size(), 1u);
    EXPECT_EQ(one.value->front().Name, "Walk");
  }
  EXPECT_EQ(ev.Routes(), (std::vector<std::string>{"contests/get", "contests/get?id=3"}));
  EXPECT_NE(ev.cache->Get<std::vector<model::Contest>>("CONTEST", "0", 5), nullptr);
  EXPECT_NE(ev.cache->Get<std::vector<model::Contest>>("CONTEST", "3", 5), nullptr);

  ASSERT_TRUE(ev.PushSettingsCounter(6));
  ASSERT_EQ(c.Get(3).err, nullptr);
  EXPECT_EQ(ev.Routes().size(), 3u);
}

TEST(Contests, AFailedReadIsNotCached) {
  FakeEvent ev;
  Contests c(ev.conn, ev.cache);
  ev.Answer("contests/get?id=9", R"({"error":"contest not found"})", -404);
  auto r = c.Get(9);
  ASSERT_NE(r.err, nullptr);
  EXPECT_EQ(errors::No(r.err), -404);
  EXPECT_EQ(r.value, nullptr);
  ev.Answer("contests/get?id=9", R"({"ID":9})");
  ASSERT_EQ(c.Get(9).err, nullptr);
  EXPECT_EQ(ev.Routes().size(), 2u);
}

TEST(CachedAreas, ReadOnceUnderTheirKeys) {
  FakeEvent ev;
  CustomFields f(ev.conn, ev.cache);
  EntryFees e(ev.conn, ev.cache);
  Splits s(ev.conn, ev.cache);
  ev.Answer("fields/get", R"([{"ID":1,"Name":"Shirt"},{"ID":2,"Name":"City"}])");
  ev.Answer("entryfees/get", R"([{"ID":4,"Name":"Early"}])");
  ev.Answer("splits/get", R"([{"ID":7,"Name":"Finish"}])");
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(f.GetAll().value->size(), 2u);
    ASSERT_EQ(e.GetAll().value->size(), 1u);
    ASSERT_EQ(s.GetAll().value->size(), 1u);
  }
  EXPECT_EQ(ev.Routes(), (std::vector<std::string>{"fields/get", "entryfees/get", "splits/get"}));
  EXPECT_NE(ev.cache->Get<std::vector<model::CustomField>>("CUSTOMFIELDS", "", 5), nullptr);
  EXPECT_NE(ev.cache->Get<std::vector<model::EntryFee>>("ENTRYFEES", "", 5), nullptr);
  EXPECT_NE(ev.cache->Get<std::vector<model::Split>>("SPLITS", "ALL", 5), nullptr);
}

TEST(CustomFields, GetByNameIgnoresCase) {
  FakeEvent ev;
  CustomFields f(ev.conn, ev.cache);
  ev.Answer("fields/get", R"([{"ID":1,"Name":"Shirt"},{"ID":2,"Name":"City"},)"
                          R"({"ID":3,"Name":"ǅemal"}])");
  struct Case {
    std::string name;  // asked for
    int64_t id;        // found, 0 for none
  };
  for (const Case& c : {Case{"city", 2}, Case{"CITY", 2}, Case{"ǆEMAL", 3}, Case{"town", 0}}) {
    auto [field, err] = f.GetByName(c.name);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    if (c.id == 0) {
      EXPECT_EQ(field, nullptr) << c.name;
    } else {
      ASSERT_NE(field, nullptr) << c.name;
      EXPECT_EQ(field->ID, c.id) << c.name;
    }
  }
  EXPECT_EQ(ev.Routes().size(), 1u);
}

TEST(Exporters, GetNeedsAPositiveIdAndAnAnswer) {
  FakeEvent ev;
  Exporters x(ev.conn);
  for (int64_t id : {0, -2}) {
    auto [got, err] = x.Get(id);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errors::Text(err), "invalid id");
    EXPECT_EQ(errors::No(err), 400);
  }
  EXPECT_TRUE(ev.Routes().empty());

  ev.Answer("exporters/get", R"([{"ID":5,"Name":"Live"}])");
  ASSERT_EQ(x.GetAll().value.size(), 1u);
  EXPECT_EQ(x.Get(5).value.Name, "Live");
  ev.Answer("exporters/get", "[]");
  auto [none, err] = x.Get(6);
  EXPECT_EQ(errors::Text(err), "exporter not found");
  EXPECT_EQ(errors::No(err), 404);
  EXPECT_EQ(ev.Routes(), (std::vector<std::string>{"exporters/get?id=0", "exporters/get?id=5",
                                                   "exporters/get?id=6"}));
}

TEST(DefinitionAreas, SendTheirRoutesAndBodies) {
  FakeEvent ev;
  ev.Answer("vouchers/get", "[]");
  ASSERT_EQ(Splits(ev.conn, ev.cache).Delete({4, 6}), nullptr);
  model::TimingPoint tp;
  tp.Name = "Finish";
  ASSERT_EQ(TimingPoints(ev.conn).Save(tp, ""), nullptr);
  ASSERT_EQ(TimingPoints(ev.conn).Delete("Mid way"), nullptr);
  ASSERT_EQ(Vouchers(ev.conn).Get("").err, nullptr);
  ASSERT_EQ(Vouchers(ev.conn).Get("A&B").err, nullptr);
  ASSERT_EQ(AgeGroups(ev.conn).Delete(1, 2, 3), nullptr);
  ASSERT_EQ(AgeGroups(ev.conn).Reassign(2, Bib(17), 1, true), nullptr);
  model::Contest c;
  c.ID = 8;
  ASSERT_EQ(Contests(ev.conn, ev.cache).Save(c, 4), nullptr);
  ASSERT_EQ(UserDefinedFields(ev.conn).Set({{"X", "1+1", "", ""}}), nullptr);
  ASSERT_EQ(Results(ev.conn).Delete(12), nullptr);

  auto jobs = ev.Jobs();
  std::vector<std::string> routes;
  for (auto& j : jobs) routes.push_back(j.headers["Param0"]);
  EXPECT_EQ(routes, (std::vector<std::string>{
                        "splits/delete?id=4%2C6",
                        "timingpoints/save?OldName=",
                        "timingpoints/delete?name=Mid+way",
                        "vouchers/get",
                        "vouchers/get?code=A%26B",
                        "agegroups/delete?agset=3&contest=2&id=1",
                        "agegroups/reassign?addOnly=1&bib=17&contest=2&set=1",
                        "contests/save?OldID=4",
                        "userdefinedfields/set",
                        "results/delete?id=12",
                    }));
  EXPECT_EQ(jobs[1].body.rfind(R"({"Name":"Finish")", 0), 0u) << jobs[1].body;
  EXPECT_EQ(jobs[7].body.rfind(R"({"ID":8,)", 0), 0u) << jobs[7].body;
  EXPECT_EQ(jobs[8].body, R"([{"Name":"X","Expression":"1+1","Note":"","Group":""}])");
}

TEST(DefinitionAreas, SavesAnswerTheirIds) {
  FakeEvent ev;
  ev.Answer("ranks/save", "[3,4]");
  ev.Answer("exporters/save", "11");
  auto ids = Rankings(ev.conn).Save({model::Ranking{}, model::Ranking{}});
  ASSERT_EQ(ids.err, nullptr) << errors::Text(ids.err);
  EXPECT_EQ(ids.value, (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(Exporters(ev.conn).Save(model::Exporter{}).value, 11);
  ev.Answer("ranks/save", "not json");
  EXPECT_NE(Rankings(ev.conn).Save({model::Ranking{}}).err, nullptr);
}

TEST(BibRanges, HandsOutCopiesOfTheRangesAsked) {
  FakeEvent ev;
  BibRanges b(ev.conn, ev.cache);
  ev.Answer("bibranges/get", R"([{"ID":1,"Contest":2,"BibStart":1},{"ID":2,"Contest":1},)"
                             R"({"ID":3,"Contest":2,"BibStart":100}])");
  auto [mine, err] = b.Get(0, 2);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].ID, 1);
  EXPECT_EQ(mine[1].ID, 3);
  mine[0].BibStart = 999;
  EXPECT_EQ(b.Get(1, 0).value.at(0).BibStart, 1);
  EXPECT_EQ(b.Get(3, 1).value.size(), 0u);
  EXPECT_EQ(b.Get(0, 0).value.size(), 3u);
  EXPECT_EQ(ev.Routes().size(), 1u);

  // A failed read is returned, and the next call tries again.
  ev.Answer("bibranges/get", R"({"error":"busy"})", -500);
  ASSERT_TRUE(ev.PushSettingsCounter(6));
  EXPECT_NE(b.Get(0, 0).err, nullptr);
  ev.Answer("bibranges/get", R"([{"ID":4,"Contest":1}])");
  EXPECT_EQ(b.Get(0, 0).value.size(), 1u);
  EXPECT_EQ(ev.Routes().size(), 3u);
}

TEST(BibRanges, ManyTasksRefreshOnce) {
  FakeEvent ev;
  BibRanges b(ev.conn, ev.cache);
  ev.Answer("bibranges/get", R"([{"ID":1,"Contest":2}])");
  ASSERT_EQ(ev.conn->ModJobIDSettings(), 5);
  std::vector<std::thread> tasks;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i) {
    tasks.emplace_back([&] {
      for (int k = 0; k < 20; ++k) good += b.Get(0, 2).value.size() == 1;
    });
  }
  for (auto& t : tasks) t.join();
  EXPECT_EQ(good, 160);
  EXPECT_EQ(ev.Routes().size(), 1u);
}

}  // namespace
}  // namespace omnix::omnixclient
