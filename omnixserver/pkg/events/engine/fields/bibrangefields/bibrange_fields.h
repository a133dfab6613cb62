// Bib-range fields: "BibRange." followed by ID, BibStart, BibEnd,
// TimeDifference, FinishTimeLimit or Comment gives, for each participant,
// that property of the participant's bib range: the first range of the
// participant's contest (in table order) that holds its bib and whose filter,
// if any, it passes (engine::BibRanges::FindFirstMatch). A participant
// without a range gets the empty value for every property.
//
// The engine registers this handler after the contest handler and before
// the country handler, with mode 0 and without the registry's container.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/bibranges.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"

namespace omnix::bibrangefields {

inline constexpr size_t kMinNameLen = 9;
inline constexpr size_t kMaxNameLen = 30;

enum subFieldBibRange : int {
  sbrID = 0,
  sbrBibStart,
  sbrBibEnd,
  sbrTimeDifference,
  sbrFinishTimeLimit,
  sbrComment,
};

class Field final : public kindframe::KindField {
 public:
  // Use BibRangeFields::newField.
  Field(subFieldBibRange subField, std::shared_ptr<engine::BibRanges> bibranges)
      : SubField(subField), bibranges_(std::move(bibranges)) {}

  const subFieldBibRange SubField;  // the property

  // Every range's entity, the CONTEST and BIB columns and the range filters.
  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  // A VariantList: the property of each participant's range, or empty.
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // "BibRange." and the property's name (BibRange.BibStart).
  std::string ToString(bool returnTree, int offset) const override;

 private:
  std::shared_ptr<engine::BibRanges> bibranges_;  // matches participants to ranges
};

class BibRangeFields final : public fields::Handler {
 public:
  explicit BibRangeFields(std::shared_ptr<engine::BibRanges> bibRanges)
      : bibRanges_(std::move(bibRanges)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  fields::FieldPtr newField(subFieldBibRange subField) const {
    return std::make_shared<Field>(subField, bibRanges_);
  }

 private:
  std::shared_ptr<engine::BibRanges> bibRanges_;
};

}  // namespace omnix::bibrangefields
