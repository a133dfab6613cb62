// The catalogue of built-in functions and the operators' constant properties.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/fields/functions/choice.h"
#include "omnixserver/pkg/events/engine/fields/functions/operators.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {
namespace {

TEST(Catalog, ListsEveryBuiltInFunctionOnce) {
  std::set<std::string> keys;
  size_t dquantile = 0, fitting = 0;
  for (size_t i = 0; i < Catalog().size(); ++i) {
    const CatalogEntry& e = Catalog()[i];
    EXPECT_TRUE(keys.insert(helpers::ToUpper(e.name)).second) << e.name;
    if (e.name == "DQuantile") dquantile = i;
    if (e.name == "fittingContests") fitting = i;
  }
  EXPECT_EQ(keys.size(), 171u);
  EXPECT_FALSE(keys.count("IIF"));  // an alias, not a function of its own
  EXPECT_LT(dquantile, fitting);    // fittingContests receives the DQuantile object
}

TEST(Catalog, ServicesOfSomeRows) {
  const auto services = [](std::string_view name) {
    for (const CatalogEntry& e : Catalog()) {
      if (e.name == name) return e.services;
    }
    return ServiceSet(~0u);
  };
  EXPECT_EQ(services("T"), ServiceSet(kFieldRegistry | kResults | kOverwriteValues));
  EXPECT_EQ(services("TFirst"), ServiceSet(kResults));
  EXPECT_EQ(services("DCountValue"), ServiceSet(kFieldRegistry | kIndexes | kParticipants));
  EXPECT_EQ(services("hasChip"), ServiceSet(kChipFile | kFieldRegistry | kPartIDs | kIndexes));
  EXPECT_EQ(services("fittingContests"), ServiceSet(kContests | kResults | kTimingPoints | kSplits |
                                                    kRawData | kDQuantileObject | kFieldRegistry));
  EXPECT_EQ(services("now"), ServiceSet(kSettings));
  EXPECT_EQ(services("abs"), ServiceSet(kNoServices));
  EXPECT_EQ(services("if"), ServiceSet(kNoServices));
}

TEST(Catalog, GeneralFunctionsAreBuilt) {
  const std::set<std::string> general = {
      "abs",   "ageondate",  "bunchtime", "choose",  "date",          "elapsedtime",    "Eval",
      "first", "if",         "inrange",   "int",     "last",          "match",          "max",
      "min",   "now",        "nz",        "ordinal", "numberToWords", "pace",           "quersumme",
      "round", "sepaAmount", "speed",     "sqrt",    "switch",        "timeFromString", "ucisort",
      "val",   "zahlinwort"};
  size_t built = 0;
  for (const CatalogEntry& e : Catalog()) {
    if (!general.count(std::string(e.name))) continue;
    ++built;
    ASSERT_NE(e.make, nullptr) << e.name;
    Services none;
    const FunctionPtr f = e.make(none);
    ASSERT_TRUE(f) << e.name;
    EXPECT_EQ(f->GetName(), e.name);
    EXPECT_EQ(f->GetType(), kFuncTypeFunction) << e.name;
  }
  EXPECT_EQ(built, general.size());
}

TEST(Catalog, AFunctionReceivesOnlyTheServicesOfItsRow) {
  Services all;
  int dummy = 0;
  all.Fields = reinterpret_cast<fields::Fields*>(&dummy);
  all.PartIDs = reinterpret_cast<gen::PartIDs*>(&dummy);
  all.Results = reinterpret_cast<engine::Results*>(&dummy);
  all.OverwriteValues = reinterpret_cast<engine::OverwriteValues*>(&dummy);
  all.Rankings = reinterpret_cast<engine::Rankings*>(&dummy);
  const Services t = all.Only(kFieldRegistry | kResults | kOverwriteValues);
  EXPECT_EQ(t.Fields, all.Fields);
  EXPECT_EQ(t.Results, all.Results);
  EXPECT_EQ(t.OverwriteValues, all.OverwriteValues);
  EXPECT_EQ(t.Rankings, nullptr);
  EXPECT_EQ(t.PartIDs, nullptr);
}

TEST(FuncIf, FoldsAConstantCondition) {
  const FuncIf f;
  EXPECT_EQ(f.GetName(), "if");
  EXPECT_EQ(f.GetType(), kFuncTypeFunction);
  const fields::FieldPtr yes = valuefields::NewField(variant::RString("yes"));
  const fields::FieldPtr a = valuefields::NewField(variant::RInt(1));
  const fields::FieldPtr b = valuefields::NewField(variant::RInt(2));
  const std::vector<fields::FieldPtr> taken{yes, a, b};
  EXPECT_EQ(f.Simplify(taken, nullptr).field, a);
  const fields::FieldPtr no = valuefields::NewField(variant::Variant());
  const std::vector<fields::FieldPtr> other{no, a, b};
  EXPECT_EQ(f.Simplify(other, nullptr).field, b);
  const std::vector<fields::FieldPtr> noElse{no, a};
  EXPECT_FALSE(f.Simplify(noElse, nullptr).ok);
  const std::vector<fields::FieldPtr> alone{yes};
  EXPECT_FALSE(f.Simplify(alone, nullptr).ok);
  // One stateless object serves every registry.
  EXPECT_EQ(NewFuncIf(Services()), NewFuncIf(Services()));
}

TEST(Operators, ConstantProperties) {
  struct Row {
    const char* name;
    int priority;
    bool associative, leftAssociative, multiOperand, spaced;
  } rows[] = {
      {"&", 1, true, true, true, true},      {":", 2, false, true, false, false},
      {"^", 3, false, false, true, false},   {"*", 4, true, true, true, false},
      {"/", 4, false, true, false, false},   {"\\", 4, false, true, false, false},
      {"%", 4, false, true, false, false},   {"+", 5, true, true, false, false},
      {"-", 5, false, true, false, false},   {"=", 6, false, false, false, false},
      {"<>", 6, false, false, false, false}, {">", 6, false, false, false, false},
      {"<", 6, false, false, false, false},  {">=", 6, false, false, false, false},
      {"<=", 6, false, false, false, false}, {"IN", 6, false, false, false, true},
      {"NIN", 6, false, false, false, true}, {"AND", 7, true, true, false, true},
      {"XOR", 8, true, true, false, true},   {"OR", 9, true, true, false, true},
  };
  const std::vector<OperatorPtr> ops = NewOperators(nullptr);
  ASSERT_EQ(ops.size(), 20u);
  for (const Row& r : rows) {
    OperatorPtr op;
    for (const OperatorPtr& o : ops) {
      if (o->GetName() == r.name) op = o;
    }
    ASSERT_TRUE(op) << r.name;
    EXPECT_EQ(op->GetPriority(), r.priority) << r.name;
    EXPECT_EQ(op->IsAssociative(), r.associative) << r.name;
    EXPECT_EQ(op->IsLeftAssociative(), r.leftAssociative) << r.name;
    EXPECT_EQ(op->MultiOperandCapable(), r.multiOperand) << r.name;
    EXPECT_EQ(op->AddSpace(), r.spaced) << r.name;
    EXPECT_EQ(op->GetType(), kFuncTypeOperator) << r.name;
    // Every operator folds constants.
    EXPECT_TRUE(dynamic_cast<const FuncWithSimplify*>(op.get())) << r.name;
    // Only the four basic arithmetic operators know their possible values.
    const bool possible = std::string(r.name) == "+" || std::string(r.name) == "-" ||
                          std::string(r.name) == "*" || std::string(r.name) == "/";
    EXPECT_EQ(possible, dynamic_cast<const FuncWithPossibleValues*>(op.get()) != nullptr) << r.name;
    // Only ":" writes its operands in a form of its own.
    EXPECT_EQ(std::string(r.name) == ":",
              dynamic_cast<const OperatorWithParameterToString*>(op.get()) != nullptr)
        << r.name;
    dependency::Dependency d;
    op->AddDependency(d, {});
    EXPECT_TRUE(d.GetEntityIDs().empty());
  }
}

}  // namespace
}  // namespace omnix::functions
