// The lookup table and multi-language texts through the parser and the
// function registry, over a lookup table in a real event file.
#include "omnixserver/pkg/events/engine/fields/functions/lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/log/testing.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/fields/functions/formula_cases_testing.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/table.h"
#include "omnixserver/pkg/events/memdb/table/table.h"

namespace omnix::functions {
namespace {

using testing::FormulaCase;

model::TableValue Row(int64_t id, std::string i1, std::string i2, std::string i3, std::string i4,
                      std::string value) {
  return model::TableValue{
      id, std::move(i1), std::move(i2), std::move(i3), std::move(i4), std::move(value)};
}

// An event file with a lookup table, and a registry whose functions read it.
struct TableEvent {
  TableEvent() {
    entity = engine::NewTable(*ev.db, ev.deps);
    memTable = ev.db->Table();
    Services services;
    services.Table = entity.get();
    chain = std::make_unique<expressions::testing::Chain>(fields::kParseCacheMaxEntries, nullptr,
                                                          services);
  }

  engine::testing::Event ev;
  std::shared_ptr<engine::Table> entity;
  std::shared_ptr<table::Table> memTable;
  std::unique_ptr<expressions::testing::Chain> chain;
};

// Participant 1 has K1 = "G", K2 = 30, E empty; participant 2 K1 = "G", K2 = 35.
class TableFunction : public ::testing::TestWithParam<FormulaCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(event.memTable->SaveTable({
        Row(1, "1", "2", "", "", "12,5"),
        Row(2, "1", "2", "0", "", "same keys, higher ID"),
        Row(3, "3", "4", "0", "0", "found"),
        Row(4, "M", "", "", "", "007"),
        Row(5, "A", "", "", "", "1.23456"),
        Row(6, "B", "", "", "", "1.2.3"),
        Row(7, "C", "", "", "", "abc"),
        Row(8, "D", "", "", "", ""),
        Row(9, "G", "30", "", "", "-4"),
        Row(10, "G", "35", "", "", "five"),
        Row(11, "1.5", "", "", "", "decimal key"),
        Row(12, "0", "", "", "", "all empty"),
    }));
    auto& c = *event.chain->columns;
    c.Set("K1", variant::StringList{"", "G", "G"});
    c.Set("K2", variant::IntList{0, 30, 35});
    c.Set("E", variant::VariantList(3));
  }
  TableEvent event;
};

TEST_P(TableFunction, Value) { testing::ExpectFormula(*event.chain, GetParam()); }

// clang-format off
const FormulaCase kTable[] = {
    // Missing keys and empty keys count as "0" on both sides.
    {"Table(1;2)", "dec:12.5"},
    {"Table(1;2;0;0)", "dec:12.5"},
    {"Table(1;2;\"\";\"0\")", "dec:12.5"},
    {"Table(3;4)", "text:found"},
    {"Table(3;4;\"\";[E])", "text:found"},
    {"Table(\"3\";\"4\";0;0;\"fifth is ignored\")", "text:found"},
    {"Table(\"\")", "text:all empty"},
    {"Table([E])", "text:all empty"},
    // Letter case matters.
    {"Table(\"M\")", "int:7"},
    {"Table(\"m\")", "int:0"},
    {"table(\"M\")", "int:7"},
    {"TABLE(\"M\")", "int:7"},
    // The value's kind.
    {"Table(\"A\")", "float:1.23456"},
    {"Table(\"B\")", "text:1.2.3"},
    {"Table(\"C\")", "text:abc"},
    {"Table(\"D\")", "text:"},
    {"Table(\"X\")", "int:0"},
    // Numbers as keys in their shortest text.
    {"Table(1.50)", "text:decimal key"},
    {"Table([K1];[K2])", "int:-4"},
    {"Table()", "empty"},
};

const FormulaCase kText[] = {
    {"text(\"{de:Hallo|en:Hello}\";\"en\")", "text:Hello"},
    {"text(\"{de:Hallo|en:Hello}\";\"EN\")", "text:Hello"},
    {"text(\"{de:Hallo|en:Hello}\")", "text:Hallo"},
    {"text(\"{de:Hallo|en:Hello}\";\"\")", "text:Hallo"},
    {"text(\"{de:Hallo|en:Hello}\";\"fr\")", "text:Hello"},
    {"text(\"{de:Hallo|fr:Salut}\";\"it\")", "text:Hallo"},
    {"text(\"{de:|fr:Salut}\";\"it\")", "text:Salut"},
    {"text(\"{en:|de:Hallo}\";\"it\")", "text:Hallo"},
    {"text(\"{de:A||B|en:C}\";\"de\")", "text:A|B"},
    {"text(\"{de:A|||en:C}\";\"en\")", "text:C"},
    {"text(\"{de:A|||en:C}\";\"de\")", "text:A|"},
    {"text(\"{de:A|x|en:C}\";\"de\")", "text:A|x"},
    {"text(\"{de:Hallo|at:Servus}\";\"de-AT\")", "text:Servus"},
    {"text(\"{de:Hallo|at:Servus}\";\"de-CH\")", "text:Hallo"},
    {"text(\"{Hallo|en:Hello}\";\"de\")", "text:Hello"},
    {"text(\"{abc}\";\"de\")", "text:"},
    {"text(\"{}\";\"de\")", "text:"},
    {"text(\"Hallo\";\"de\")", "text:Hallo"},
    {"text(\"{de:Hallo\";\"de\")", "text:{de:Hallo"},
    {"text(\"{\"\"de\"\":1}\";\"de\")", "text:{\"de\":1}"},
    {"text(\"{cz:Ahoj|en:Hello}\";\"cs\")", "text:Ahoj"},
    {"text(\"{cz:Ahoj|en:Hello}\";\"cz\")", "text:Hello"},
    {"text(\"{de:Hallo|en:Hello}\";\"en\";\"ignored\")", "text:Hello"},
    {"text(12)", "text:12"},
    {"text()", "empty"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, TableFunction, ::testing::ValuesIn(kTable));
INSTANTIATE_TEST_SUITE_P(Text, TableFunction, ::testing::ValuesIn(kText));

TEST(TableFunctionLists, EveryParticipantInOneLookup) {
  TableEvent event;
  ASSERT_FALSE(event.memTable->SaveTable({
      Row(1, "M", "30", "", "", "1"),
      Row(2, "W", "30", "", "", "2"),
      Row(3, "M", "35", "", "", "3,5"),
  }));
  event.chain->columns->Set("SEX", variant::StringList{"", "M", "W", "M", "m"});
  event.chain->columns->Set("AGE", variant::IntList{0, 30, 30, 35, 30});
  const fields::FieldPtr f = event.chain->registry.GetField("Table([Sex];[Age])", nullptr);
  const variant::RList v = f->GetValueMulti(gen::PartIDList{1, 2, 3, 4, 0}, nullptr);
  ASSERT_EQ(v.Kind(), variant::ListKind::kVariant);
  std::vector<std::string> got;
  for (int64_t i = 0; i < v.Len(); ++i) got.push_back(variant::testing::Describe(v.Item(i)));
  EXPECT_EQ(got, (std::vector<std::string>{"int:1", "int:2", "dec:3.5", "int:0", "int:0"}));
}

TEST(TableFunctionLists, DependsOnTheLookupTable) {
  TableEvent event;
  for (const char* text : {"Table(1;2)", "Table([A])", "left(Table(1);2)"}) {
    const fields::FieldPtr f = event.chain->registry.GetField(text, nullptr);
    dependency::Dependency d;
    f->AddDependency(d);
    EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{event.entity->EntityID()})) << text;
  }
  // Once only, also when the record already names the table.
  const FunctionPtr table = event.chain->expressions->GetFunctions().isFunction("TABLE");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetName(), "Table");
  dependency::Dependency d;
  table->AddDependency(d, {});
  table->AddDependency(d, {});
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{event.entity->EntityID()}));
  // text reads nothing beyond its parameters.
  const FunctionPtr text = event.chain->expressions->GetFunctions().isFunction("TEXT");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetName(), "text");
  dependency::Dependency none;
  text->AddDependency(none, {});
  EXPECT_TRUE(none.GetEntityIDs().empty());
}

TEST(TableFunctionLists, ATableThatCannotBeReadGivesZeroAndAWarning) {
  TableEvent event;
  auto store = std::dynamic_pointer_cast<sqlite::SQLite>(event.ev.db->DB());
  ASSERT_TRUE(store);
  ASSERT_FALSE(store->Exec("DROP TABLE tableValues").err);
  log::testhook::Capture logs(log::WarnLevel);
  const fields::FieldPtr f = event.chain->registry.GetField("Table(1;2)", nullptr);
  const variant::RList v = f->GetValueMulti(gen::PartIDList{1, 2}, nullptr);
  ASSERT_EQ(v.Len(), 2);
  EXPECT_EQ(variant::testing::Describe(v.Item(0)), "int:0");
  EXPECT_EQ(variant::testing::Describe(v.Item(1)), "int:0");
  EXPECT_EQ(logs.count("error getting table values"), 1u) << logs.text();
}

TEST(TableFunctionLists, WithoutALookupTableEveryKeyIsMissing) {
  expressions::testing::Chain chain;
  const fields::FieldPtr f = chain.registry.GetField("Table(1;2)", nullptr);
  EXPECT_EQ(variant::testing::Describe(f->GetValue(1, nullptr)), "int:0");
  dependency::Dependency d;
  f->AddDependency(d);
  EXPECT_TRUE(d.GetEntityIDs().empty());
}

}  // namespace
}  // namespace omnix::functions
