#include "omnixserver/pkg/events/engine/fields/field_container.h"

#include <utility>

#include "omnixserver/pkg/events/engine/fields/fields.h"

namespace omnix::fields {

namespace {

// What a container answers while no handler resolves its text: the values a
// field that cannot compute gives. Unreachable with a complete chain, whose
// last handler accepts every name.
variant::RList emptyValues(size_t n) { return variant::NewVariantList(n); }

}  // namespace

FieldContainer::FieldContainer(std::string expression, FieldPtr myField, Fields* fields,
                               int64_t parsingVersion, int recursionCount, bool replaceForSort)
    : expression_(std::move(expression)),
      fields_(fields),
      recursionCount_(recursionCount),
      replaceForSort_(replaceForSort),
      myField_(std::move(myField)),
      parsingVersion_(parsingVersion) {}

FieldPtr FieldContainer::Current() const {
  std::lock_guard lock(mux_);
  return myField_;
}

FieldPtr FieldContainer::getField(GetFieldEnv* env) const {
  const int64_t v = fields_->ParsingVersion();
  {
    std::lock_guard lock(mux_);
    if (parsingVersion_ == v) return myField_;
  }
  // A containerized answer is a new container, whose Self is its resolved field.
  FieldPtr parsed = fields_->parse(expression_, env);
  FieldPtr f = parsed ? parsed->Self(env) : nullptr;
  if (replaceForSort_ && f) f = f->SelfForSort(recursionCount_);
  std::lock_guard lock(mux_);
  myField_ = f;
  parsingVersion_ = v;
  return f;
}

void FieldContainer::AddDependency(dependency::Dependency& d) const {
  if (FieldPtr f = getField(nullptr)) f->AddDependency(d);
}

FieldPtr FieldContainer::Copy() const {
  std::lock_guard lock(mux_);
  return std::make_shared<FieldContainer>(expression_, myField_ ? myField_->Copy() : nullptr,
                                          fields_, parsingVersion_, 0, replaceForSort_);
}

gen::PartIDList FieldContainer::Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  if (FieldPtr f = getField(nullptr)) return f->Filter(pids, env);
  return {};
}

variant::Variant FieldContainer::GetValue(gen::PartID pid, gen::GetValueEnv* env) const {
  if (FieldPtr f = getField(nullptr)) return f->GetValue(pid, env);
  return variant::Variant();
}

variant::RList FieldContainer::GetValueMulti(const gen::PartIDList& pids,
                                             gen::GetValueEnv* env) const {
  if (FieldPtr f = getField(nullptr)) return f->GetValueMulti(pids, env);
  return emptyValues(pids.size());
}

bool FieldContainer::HasFunction(std::span<const std::string> names, GetFieldEnv* env) const {
  FieldPtr f = getField(env);
  return f && f->HasFunction(names, env);
}

PositionX FieldContainer::HasPositionX(GetFieldEnv* env) const {
  if (FieldPtr f = getField(env)) return f->HasPositionX(env);
  return {};
}

variant::RList FieldContainer::PossibleValues(int recursionCount) const {
  if (FieldPtr f = getField(nullptr)) return f->PossibleValues(recursionCount);
  return {};
}

FieldPtr FieldContainer::Self(GetFieldEnv* env) const { return getField(env); }

FieldPtr FieldContainer::SelfForSort(int recursionCount) const {
  if (replaceForSort_) return shared_from_this();
  // Version 0: the first use parses again and takes the sort form.
  return std::make_shared<FieldContainer>(expression_, Current(), fields_, 0, recursionCount + 1,
                                          true);
}

Simplified FieldContainer::Simplify(const FixedValues* fixed, GetFieldEnv* env) const {
  if (FieldPtr f = getField(env)) return f->Simplify(fixed, env);
  return {};
}

std::string FieldContainer::ToString(bool returnTree, int offset) const {
  if (FieldPtr f = getField(nullptr)) return f->ToString(returnTree, offset);
  return expression_;
}

}  // namespace omnix::fields
