#include "omnixserver/pkg/events/memdb/exporters/exporters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::exporters {
namespace {

model::Exporter EX(int64_t id, std::string name, int64_t orderPos = 0) {
  model::Exporter e;
  e.ID = id;
  e.Name = std::move(name);
  e.OrderPos = orderPos;
  return e;
}

// The record an item holds, read back through its JSON form.
model::Exporter Record(const Exporters::Item& e) {
  auto [text, err] = e->MarshalJSON();
  EXPECT_FALSE(err);
  model::Exporter r;
  EXPECT_FALSE(json::Unmarshal(text, r));
  return r;
}

// "ID:Name:OrderPos" of every exporter, in the table's order.
std::vector<std::string> Listing(Exporters& t) {
  return memdbtest::Listing(t, [](const Exporters::Item& e) {
    model::Exporter r = Record(e);
    return std::to_string(r.ID) + ":" + r.Name + ":" + std::to_string(r.OrderPos);
  });
}

TEST(ExporterTest, DecodesLineEndingInAnyCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"CR", "\r"},  {"lf", "\n"}, {"Tab", "\t"}, {"crlf", "\r\n"},
      {"CRLF ", ""}, {"", ""},     {"NL", ""},
  };
  for (const auto& [stored, chars] : cases) {
    model::Exporter r;
    r.LineEnding = stored;
    r.TriggerTimingPoint = "Finish";
    auto e = NewExporterFromModel(r);
    EXPECT_EQ(e->LineEndingChars(), chars) << stored;
    EXPECT_EQ(e->LineEnding(), stored);
    EXPECT_EQ(e->TimingPoint(), "Finish");
  }
}

TEST(ExporterTest, SerialisesLikeItsRecord) {
  model::Exporter r = EX(4, "Live", 2);
  r.Destination = "127.0.0.1:3000";
  auto e = NewExporterFromModel(r);
  EXPECT_EQ(e->MarshalJSON().value, json::Marshal(r).value);
  // Inside another value it keeps that form.
  std::vector<Exporter> list{*e};
  EXPECT_EQ(json::Marshal(list).value, "[" + json::Marshal(r).value + "]");
}

class ExportersTest : public memdbtest::TableTest<Exporters, NewExporters, Listing> {};

TEST_F(ExportersTest, LoadsSortedByOrderPosThenID) {
  for (const auto& e : {EX(5, "e", 2), EX(3, "c", 2), EX(9, "a", 1)}) {
    ASSERT_FALSE(file.db()->ExporterCreateOrUpdate(e).err);
  }
  auto t = Fresh();
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"9:a:1", "3:c:2", "5:e:2"}));
}

TEST_F(ExportersTest, InsertChangeNumbersAndPlaces) {
  auto t = Fresh();
  auto [id1, err1] = t->InsertChange(EX(0, "first"));
  ASSERT_FALSE(err1);
  EXPECT_GT(id1, 0);
  auto [id2, err2] = t->InsertChange(EX(0, "second", -1));
  ASSERT_FALSE(err2);
  auto [id3, err3] = t->InsertChange(EX(0, "fixed", 10));
  ASSERT_FALSE(err3);
  // A change keeps the ID and moves the exporter to its new place.
  auto [same, err4] = t->InsertChange(EX(id1, "first changed", 20));
  ASSERT_FALSE(err4);
  EXPECT_EQ(same, id1);
  const std::vector<std::string> want{std::to_string(id2) + ":second:2",
                                      std::to_string(id3) + ":fixed:10",
                                      std::to_string(id1) + ":first changed:20"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(ExportersTest, FirstExporterGetsOrderPosOne) {
  auto t = Fresh();
  auto [id, err] = t->InsertChange(EX(0, "only"));
  ASSERT_FALSE(err);
  EXPECT_EQ(Record(t->GetByID(id).value).OrderPos, 1);
}

TEST_F(ExportersTest, NotFound) {
  auto t = Fresh();
  auto [e, err] = t->GetByID(7);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(errors::Text(err), "exporter 7 not found");
  EXPECT_EQ(errors::No(err), -404);
  err = t->Delete(7);
  EXPECT_EQ(errors::Text(err), "exporter 7 not found");
  EXPECT_EQ(errors::No(err), -400);
}

TEST_F(ExportersTest, DeleteReachesTheFile) {
  auto t = Fresh();
  auto [id, err] = t->InsertChange(EX(0, "gone"));
  ASSERT_FALSE(err);
  ASSERT_FALSE(t->InsertChange(EX(0, "kept")).err);
  ASSERT_FALSE(t->Delete(id));
  EXPECT_EQ(errors::No(t->GetByID(id).err), -404);
  EXPECT_EQ(FromFile().size(), 1u);
}

TEST_F(ExportersTest, FailedStoreLeavesMemory) {
  auto t = Fresh();
  auto [id, err] = t->InsertChange(EX(0, "kept"));
  ASSERT_FALSE(err);
  const auto before = Listing(*t);
  ASSERT_FALSE(file.Drop("exporters"));
  auto [newID, insErr] = t->InsertChange(EX(0, "new"));
  EXPECT_TRUE(insErr);
  EXPECT_EQ(newID, 0);
  auto [changedID, chErr] = t->InsertChange(EX(id, "changed"));
  EXPECT_TRUE(chErr);
  EXPECT_EQ(changedID, id);
  EXPECT_TRUE(t->Delete(id));
  EXPECT_EQ(Listing(*t), before);
}

TEST_F(ExportersTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("exporters"));
  auto [all, err] = Fresh()->Get();
  EXPECT_TRUE(errors::Text(err).starts_with("could not load exporters: ")) << errors::Text(err);
}

}  // namespace
}  // namespace omnix::exporters
