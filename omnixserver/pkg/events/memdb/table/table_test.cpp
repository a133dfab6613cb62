#include "omnixserver/pkg/events/memdb/table/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::table {
namespace {

model::TableValue TV(int64_t id, std::string i1, std::string i2, std::string i3, std::string i4,
                     std::string value) {
  return model::TableValue{
      id, std::move(i1), std::move(i2), std::move(i3), std::move(i4), std::move(value)};
}

// "Index1|Index2|Index3|Index4=Value" of every row, in the table's order.
std::vector<std::string> Listing(Table& t) {
  auto [all, err] = t.Get();
  EXPECT_FALSE(err) << errors::Text(err);
  std::vector<std::string> out;
  for (const auto& v : all) {
    out.push_back(v->Index1 + "|" + v->Index2 + "|" + v->Index3 + "|" + v->Index4 + "=" + v->Value);
  }
  return out;
}

std::vector<int64_t> IDs(Table& t) {
  std::vector<int64_t> out;
  for (const auto& v : t.Get().value) out.push_back(v->ID);
  return out;
}

class TableTest : public ::testing::Test {
 protected:
  std::shared_ptr<Table> Fresh() { return NewTable(file.db(), file.la()); }

  memdbtest::EventFile file;
};

TEST_F(TableTest, SaveTableReplacesTheTable) {
  auto t = Fresh();
  ASSERT_FALSE(t->SaveTable({TV(1, "old", "", "", "", "x")}));
  ASSERT_FALSE(t->SaveTable({TV(1, "A", "", "", "", "10"), TV(2, "B", "x", "", "", "word")}));
  const std::vector<std::string> want{"A|||=10", "B|x||=word"};
  EXPECT_EQ(Listing(*t), want);
  // Memory keeps the IDs the caller gave.
  EXPECT_EQ(IDs(*t), (std::vector<int64_t>{1, 2}));
  file.Reopen();
  EXPECT_EQ(Listing(*Fresh()), want);
}

TEST_F(TableTest, GetValueMulti) {
  auto t = Fresh();
  ASSERT_FALSE(t->SaveTable({
      TV(1, "A", "", "", "", "12.5"),
      TV(2, "A", "0", "", "", "shadowed"),  // same key as row 1 ("" counts as "0")
      TV(3, "B", "x", "", "", "word"),
      TV(4, "C", "", "", "", "7"),
      TV(5, "0", "y", "z", "w", "all four"),
      TV(6, "D", "", "", "", ""),
  }));
  struct Case {
    std::string what;
    std::vector<variant::StringList> columns;
    std::vector<variant::Variant> want;
  };
  using variant::RDecimal;
  using variant::RInt;
  using variant::RString;
  const std::vector<Case> cases = {
      {"one column",
       {variant::StringList{"A", "C", "B", "E", "D"}},
       {RDecimal(decimal::Decimal::FromString("12.5").value), RInt(7), RInt(0), RInt(0),
        RString("")}},
      {"two columns",
       {variant::StringList{"B", "B"}, variant::StringList{"x", "y"}},
       {RString("word"), RInt(0)}},
      {"four columns, empty text as 0",
       {variant::StringList{""}, variant::StringList{"y"}, variant::StringList{"z"},
        variant::StringList{"w"}},
       {RString("all four")}},
      {"fifth column ignored",
       {variant::StringList{"C"}, variant::StringList{""}, variant::StringList{"0"},
        variant::StringList{""}, variant::StringList{"ignored"}},
       {RInt(7)}},
      {"shorter second column reads as 0",
       {variant::StringList{"A", "C"}, variant::StringList{"0"}},
       {RDecimal(decimal::Decimal::FromString("12.5").value), RInt(7)}},
      {"no columns", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [got, err] = t->GetValueMulti(c.columns);
    ASSERT_FALSE(err);
    ASSERT_EQ(got.Len(), static_cast<int64_t>(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) {
      variant::Variant v = got.Item(static_cast<int64_t>(i));
      EXPECT_EQ(v.getType(), c.want[i].getType()) << i;
      EXPECT_TRUE(variant::Equals(v, c.want[i], true)) << i << ": " << variant::ToString(v);
    }
  }
}

TEST_F(TableTest, FailedClearLeavesMemory) {
  auto t = Fresh();
  ASSERT_FALSE(t->SaveTable({TV(1, "A", "", "", "", "1")}));
  ASSERT_FALSE(file.Drop("tableValues"));
  EXPECT_TRUE(t->SaveTable({TV(1, "B", "", "", "", "2")}));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"A|||=1"}));
}

TEST_F(TableTest, FailedRowKeepsTheRowsBeforeIt) {
  auto t = Fresh();
  ASSERT_FALSE(file.Refuse("INSERT", "tableValues", "NEW.SValue = 'bad'"));
  errors::Error err = t->SaveTable(
      {TV(1, "A", "", "", "", "1"), TV(2, "B", "", "", "", "bad"), TV(3, "C", "", "", "", "3")});
  EXPECT_NE(errors::Text(err).find("refused"), std::string::npos) << errors::Text(err);
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"A|||=1"}));
  file.Reopen();
  EXPECT_EQ(Listing(*Fresh()), (std::vector<std::string>{"A|||=1"}));
}

TEST_F(TableTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("tableValues"));
  auto t = Fresh();
  auto [all, err] = t->Get();
  EXPECT_TRUE(errors::Text(err).starts_with("could not load table values: ")) << errors::Text(err);
  EXPECT_TRUE(t->GetValueMulti({}).err);
}

}  // namespace
}  // namespace omnix::table
