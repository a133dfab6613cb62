// Formula tables of the built-in functions: a formula text evaluated through
// the real parser and function registry over test columns, as served by the
// registry (simplified) and as parsed plainly, so that every row also shows
// that constant folding gives what evaluation gives.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/variant/list_testing.h"
#include "model/variant/testing.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"

namespace omnix::functions::testing {

// One row: the formula, participant 1's value (variant::testing::Describe)
// and, where the function pins it, the kind of the list the plain parse
// gives (variant::testing::KindName).
struct Case {
  const char* formula;         // the formula text
  const char* value;           // participant 1's value
  const char* kind = nullptr;  // the list kind of the plain parse; not checked when null
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.formula; }

// A field that stands for a calculated entity: the values of an inner
// field, and one entity ID as its dependency.
class EntityField final : public fields::LeafField {
 public:
  EntityField(fields::FieldPtr inner, int64_t entityID)
      : inner_(std::move(inner)), entityID_(entityID) {}

  void AddDependency(dependency::Dependency& d) const override { d.AddEntity(entityID_); }
  fields::FieldPtr Copy() const override {
    return std::make_shared<EntityField>(inner_, entityID_);
  }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override {
    return inner_->GetValue(pid, env);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return inner_->GetValueMulti(pids, env);
  }
  std::string ToString(bool returnTree, int offset) const override {
    return inner_->ToString(returnTree, offset);
  }

 private:
  fields::FieldPtr inner_;  // gives the values
  int64_t entityID_;        // the dependency
};

// The test chain with helpers to evaluate formulas.
class Formulas {
 public:
  expressions::testing::Chain chain;

  // The list of the formula as the registry serves it.
  variant::RList Served(std::string_view text, const gen::PartIDList& pids) {
    const fields::FieldPtr f = chain.registry.GetField(text, nullptr);
    if (!f) return {};
    auto env = gen::NewGetValueEnv();
    return f->GetValueMulti(pids, env.get());
  }
  // The list of the formula parsed without simplification.
  variant::RList Plain(std::string_view text, const gen::PartIDList& pids) {
    const fields::FieldPtr f = chain.Unsimplified(text);
    if (!f) return {};
    auto env = gen::NewGetValueEnv();
    return f->GetValueMulti(pids, env.get());
  }
  // A column under the name that depends on the entity.
  void SetEntityColumn(const std::string& name, variant::RList column, int64_t entityID) {
    chain.columns->Add(
        name, std::make_shared<EntityField>(
                  std::make_shared<expressions::testing::ColumnField>(name, std::move(column)),
                  entityID));
  }
  // The entity IDs the formula depends on.
  std::vector<int64_t> Dependencies(std::string_view text, bool* interRecord = nullptr) {
    dependency::Dependency d;
    chain.registry.GetField(text, nullptr)->AddDependency(d);
    if (interRecord != nullptr) *interRecord = d.InterRecordDependency;
    return d.GetEntityIDs();
  }
  // "IntList[int:3 int:4]" of the served list.
  std::string Values(std::string_view text, const gen::PartIDList& pids) {
    return variant::testing::Describe(Served(text, pids));
  }

  // Checks one row for participant 1: the served value, the plain value and
  // the plain list's kind.
  void Check(const Case& c) {
    const gen::PartIDList one{1};
    const variant::RList served = Served(c.formula, one);
    const variant::RList plain = Plain(c.formula, one);
    ASSERT_EQ(served.Len(), 1) << c.formula;
    ASSERT_EQ(plain.Len(), 1) << c.formula;
    EXPECT_EQ(variant::testing::Describe(served.Item(0)), c.value) << c.formula;
    EXPECT_EQ(variant::testing::Describe(plain.Item(0)), c.value) << c.formula << " (plain)";
    if (c.kind != nullptr) {
      EXPECT_STREQ(variant::testing::KindName(plain.Kind()), c.kind) << c.formula;
    }
    // One participant alone is evaluated as the whole list is.
    const fields::FieldPtr f = chain.registry.GetField(c.formula, nullptr);
    auto env = gen::NewGetValueEnv();
    EXPECT_EQ(variant::testing::Describe(f->GetValue(1, env.get())), c.value) << c.formula;
  }
};

}  // namespace omnix::functions::testing
