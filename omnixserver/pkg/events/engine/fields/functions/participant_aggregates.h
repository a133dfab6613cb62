// The participant aggregate functions: one value over the participants that
// pass a filter formula (all participants of the event without one).
//
//   dAvg(field [; filter])          average as a float; empty for no participant
//   dConcat(field [; filter])       the values as texts, joined
//   dCount([filter [; dummies]])    the number of participants (plus live
//                                   dummy copies where dummies is true)
//   dCountDistinct(field [; filter])  distinct values, texts without regard to case
//   DCountValue(field; value [; filter [; dummies]])
//                                   participants whose field equals value
//   DFirst / DLast(field [; filter])  the value of the smallest / largest
//                                   participant number
//   DMax / DMin(field [; filter])   the largest / smallest value
//   DQuantile(field [; filter [; q]])  the value at q percent (50) of the
//                                   participants sorted by the field
//   dSum(field [; filter])          the sum as a decimal; 0 for no participant
//
// Field and filter are formula texts, taken per row; rows with the same
// texts share one computation. The fields behind the texts are known only
// when a call is evaluated, so the functions record only that a value
// depends on other participants.
#pragma once

#include <cstdint>
#include <string>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// DQuantile; its inner method also serves other functions.
class FuncDQuantile : public NamedFunction {
 public:
  explicit FuncDQuantile(const Services& services);

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

  // The field's value for the participant at position q * n / 100 (from 0)
  // of the n participants passing filter (all for an empty text), sorted
  // by the field; position n is taken as n - 1. Empty when n is 0 or below
  // minQty, and for q outside 0..100.
  variant::Variant dQuantile(const std::string& field, const std::string& filter, int64_t q,
                             int64_t minQty, gen::GetValueEnv* env) const;

 private:
  fields::Fields* fields_;  // resolves field and filter, runs the query
};

// Over services.Fields and services.PartIDs (dCount: services.Participants;
// DCountValue: services.Indexes and services.Participants).
FunctionPtr NewFuncDAvg(const Services& services);
FunctionPtr NewFuncDConcat(const Services& services);
FunctionPtr NewFuncDCount(const Services& services);
FunctionPtr NewFuncDCountDistinct(const Services& services);
FunctionPtr NewFuncDCountValue(const Services& services);
FunctionPtr NewFuncDFirst(const Services& services);
FunctionPtr NewFuncDLast(const Services& services);
FunctionPtr NewFuncDMax(const Services& services);
FunctionPtr NewFuncDMin(const Services& services);
FunctionPtr NewFuncDQuantile(const Services& services);
FunctionPtr NewFuncDSum(const Services& services);

}  // namespace omnix::functions
