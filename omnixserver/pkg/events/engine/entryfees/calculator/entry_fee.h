// EntryFee: the calculator of one entry fee rule.
//
// A rule holds for one contest (0: every contest; -1: a processing fee, asked
// for separately), a birth-date range and a registration-date range, and may
// add a condition on any participant field or formula. Its price may be
// multiplied by a participant value, or be a fraction of what the participant
// owes so far (IsMultiplicator); that running total is the caller's, so the
// calculator gives the plain price and the caller applies the fraction.
//
// The calculator keeps the rule record it was made from (shared, never
// changed) and the two fields resolved from it; it is immutable and may be
// used by any number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::fields {
class Fields;
}  // namespace omnix::fields

namespace omnix::calculator {

// The contest of processing fees: charged on top of everything else.
inline constexpr int64_t kProcessingFeeContest = -1;

// The price of a rule for one participant with the multiplication value used.
struct FeeAndMultiplication {
  decimal::Decimal fee;             // the price times the multiplication value
  decimal::Decimal multiplication;  // the value used; 0 when the rule multiplies by nothing
};

class EntryFee {
 public:
  // Use NewEntryFeeFromModel.
  EntryFee(std::shared_ptr<const model::EntryFee> data, fields::FieldPtr filter,
           fields::FieldPtr multiplication);

  // Whether the rule applies to the participant with this contest, date of
  // birth and registration time. Basic fees (onlyBasicFees) are the rules
  // without a condition and without a multiplication.
  bool Applies(gen::PartID pid, bool onlyBasicFees, int64_t contest, const date::Date& dateOfBirth,
               const datetime::DateTime& created, gen::GetValueEnv* env) const;
  // The participant's value of the multiplication field as a decimal: 1
  // without such a field, 0 when it gives no value.
  decimal::Decimal GetMultiplicationValue(gen::PartID pid, gen::GetValueEnv* env) const;
  // (Fee x value, value) with a multiplication field, else (Fee, 0).
  FeeAndMultiplication FeeWithMultiplication(gen::PartID pid, gen::GetValueEnv* env) const;

  // The JSON of the rule record.
  errors::Result<std::string> MarshalJSON() const;
  // A copy of the rule record.
  model::EntryFee Model() const { return *data_; }
  // The rule record itself (shared).
  const std::shared_ptr<const model::EntryFee>& Data() const { return data_; }

  int64_t ID() const { return data_->ID; }
  int64_t OrderPos() const { return data_->OrderPos; }
  const std::string& Name() const { return data_->Name; }
  decimal::Decimal Fee() const { return data_->Fee; }
  decimal::Decimal Tax() const { return data_->Tax; }
  const std::string& Category() const { return data_->Category; }
  const std::string& Multiplication() const { return data_->Multiplication; }
  const std::string& Field() const { return data_->Field; }
  int64_t Contest() const { return data_->Contest; }
  bool IsMultiplicator() const { return data_->IsMultiplicator; }
  const date::Date& DateStart() const { return data_->DateStart; }
  const date::Date& DateEnd() const { return data_->DateEnd; }
  const date::Date& RegStart() const { return data_->RegStart; }
  const date::Date& RegEnd() const { return data_->RegEnd; }
  const fields::FieldPtr& FieldFilter() const { return fieldFilter_; }
  const fields::FieldPtr& FieldMultiplication() const { return fieldMultiplication_; }

  // Whether the rule has a condition or a multiplication, which are the
  // only parts of a rule that read participant fields of their own.
  bool HasFields() const { return !data_->Field.empty() || !data_->Multiplication.empty(); }
  // Whether a date of birth lies within the rule's birth-date range; a zero
  // date always does.
  bool BirthDateFits(const date::Date& dateOfBirth) const;

 private:
  bool filterApplies(gen::PartID pid, gen::GetValueEnv* env) const;

  std::shared_ptr<const model::EntryFee> data_;  // the rule; never changed
  fields::FieldPtr fieldFilter_;                 // from Field; null when Field is empty
  fields::FieldPtr fieldMultiplication_;         // from Multiplication; null when empty
};

using EntryFeePtr = std::shared_ptr<const EntryFee>;

// A calculator of the rule, its fields resolved through the registry (an
// empty name resolves to none).
EntryFeePtr NewEntryFeeFromModel(std::shared_ptr<const model::EntryFee> data,
                                 fields::Fields* fields);

}  // namespace omnix::calculator
