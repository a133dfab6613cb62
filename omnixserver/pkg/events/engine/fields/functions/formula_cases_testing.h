// Tables of formula texts with their values, evaluated through the real
// parser and function registry (expressions::testing::Chain), for the tests
// of the function families. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/variant/testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"

namespace omnix::functions::testing {

// One formula and its value for participant 1, as variant::testing::Describe
// writes it ("text:abc", "int:5", "empty", ...).
struct FormulaCase {
  const char* text;   // the formula
  const char* value;  // the value for participant 1
};

inline void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.text; }

// Checks that the formula gives the value for participant 1, both as the
// registry serves it (simplified, from the cache) and parsed without
// simplification, so that folding a constant call gives exactly what
// evaluating it gives; and that a list of two participants gets two values.
inline void ExpectFormula(expressions::testing::Chain& chain, const FormulaCase& c) {
  const fields::FieldPtr f = chain.registry.GetField(c.text, nullptr);
  ASSERT_TRUE(f) << c.text;
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(variant::testing::Describe(f->GetValue(1, env.get())), c.value)
      << c.text << " (as " << f->ToString(false, 0) << ")";
  const variant::RList both = f->GetValueMulti(gen::PartIDList{1, 2}, env.get());
  ASSERT_EQ(both.Len(), 2) << c.text;
  EXPECT_EQ(variant::testing::Describe(both.Item(0)), c.value) << c.text;
  const fields::FieldPtr plain = chain.Unsimplified(c.text);
  ASSERT_TRUE(plain) << c.text;
  EXPECT_EQ(variant::testing::Describe(plain->GetValue(1, env.get())), c.value)
      << c.text << " unsimplified (as " << plain->ToString(false, 0) << ")";
}

// One formula and the text form the registry serves it in (after folding).
struct FoldCase {
  const char* text;        // the formula
  const char* simplified;  // its text form as the registry serves it
};

inline void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.text; }

inline void ExpectFolded(expressions::testing::Chain& chain, const FoldCase& c) {
  const fields::FieldPtr f = chain.registry.GetField(c.text, nullptr);
  ASSERT_TRUE(f) << c.text;
  EXPECT_EQ(f->ToString(false, 0), c.simplified) << c.text;
}

}  // namespace omnix::functions::testing
