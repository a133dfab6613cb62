// Expression: one node of a formula tree.
//
// A node is a function call, an operator or a call of a user-defined
// function, with its parameter fields. It is a Field (a formula stands
// wherever a field can) and the FuncParams view through which its function
// evaluates the parameters.
//
// Evaluation fans out here: EvalParams runs one task per parameter on the
// process's task pool (oneTBB) while there are at least two participants and
// two parameters and the calculation context's task depth is below 5; each
// task gets its own copy of the context. Deeper levels run one after the
// other on the calling thread. A waiting thread works on the tasks of its
// own node instead of blocking, so nested fan-out neither multiplies threads
// nor deadlocks the pool.
//
// A node is never changed after it is built: Simplify works on a new node,
// and nodes are shared between threads like every field.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::expressions {

// Task depth from which EvalParams evaluates its parameters on the calling
// thread.
inline constexpr int32_t kMaxParallelTaskDepth = 5;
// Simplification steps of one parse after which user-defined functions are
// no longer inlined.
inline constexpr int64_t kMaxSimplificationSteps = 10000;

// The engine entities a node hands on: the filter of AND chains reads the
// participants, the indexes and the calculators, the inlining of
// user-defined functions the user fields. Not owned.
struct Refs {
  engine::Participants* participants = nullptr;      // participants in the engine
  engine::TeamScores* teamscores = nullptr;          // team scores
  engine::Indexes* indexes = nullptr;                // value indexes
  engine::Results* results = nullptr;                // results
  engine::Rankings* rankings = nullptr;              // rankings
  functions::UserFunctions* userfields = nullptr;    // user-defined functions
  fields::FilterCalculators* calculators = nullptr;  // rankings, team scores, results
};

class Expression final : public fields::Field, public functions::FuncParams {
 public:
  Expression(Refs refs, functions::FunctionPtr function, std::vector<fields::FieldPtr> params);

  // ---- The field contract ----
  // Filter narrows through indexes and calculators where the condition's
  // AND chain allows (and_filter.h).
  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override;
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  bool HasFunction(std::span<const std::string> names, fields::GetFieldEnv* env) const override;
  fields::PositionX HasPositionX(fields::GetFieldEnv* env) const override;
  variant::RList PossibleValues(int recursionCount) const override;
  fields::FieldPtr Self(fields::GetFieldEnv*) const override { return shared_from_this(); }
  fields::FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  fields::Simplified Simplify(const fields::FixedValues* fixed,
                              fields::GetFieldEnv* env) const override;
  std::string ToString(bool returnTree, int offset) const override;

  // ---- The view of the function ----
  std::vector<variant::RList> EvalParams(const gen::PartIDList& pids,
                                         gen::GetValueEnv* env) const override;
  const std::vector<fields::FieldPtr>& GetParams() const override { return params_; }

  // Whether a parameter, or a node below, is a field whose text form is one
  // of the names (without regard to case).
  bool HasField(std::span<const std::string> names) const;

  const functions::FunctionPtr& Function() const { return function_; }
  const Refs& References() const { return refs_; }
  // The number of node levels from this node down to its deepest leaf (1 for
  // a node over plain fields).
  int64_t Height() const { return height_; }

 private:
  // Inlines literal arguments into a user-defined function.
  fields::Simplified simplifyUserDefinedFunction(const functions::UserDefinedFunction& f,
                                                 const std::vector<fields::FieldPtr>& args,
                                                 fields::GetFieldEnv* env) const;

  Refs refs_;                             // engine entities handed on to new nodes
  functions::FunctionPtr function_;       // what the node computes
  std::vector<fields::FieldPtr> params_;  // parameter fields, in order
  int64_t height_ = 1;                    // node levels down to the deepest leaf
};

// The node if f is one (null otherwise).
inline const Expression* AsExpression(const fields::FieldPtr& f) {
  return dynamic_cast<const Expression*>(f.get());
}

// Node levels below and including f: a node's height, a container's resolved
// field's height as it stands, 0 for other fields.
int64_t Height(const fields::FieldPtr& f);

}  // namespace omnix::expressions
