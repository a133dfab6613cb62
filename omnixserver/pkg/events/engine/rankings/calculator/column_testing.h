// A participant column whose values tests and benchmarks change, for the
// rankings' tests. Never used by the programs.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::rankings::calculator::testing {

// A participant column that tests change: element p is participant p's
// value (empty beyond the list). It counts the participants asked for.
class MutableColumn final : public fields::LeafField {
 public:
  explicit MutableColumn(std::string name, int64_t entityID = -1)
      : name_(std::move(name)), entityID_(entityID) {}

  void Set(gen::PartID pid, variant::Variant v) {
    std::lock_guard lock(mu_);
    if (static_cast<size_t>(pid) >= values_.size()) values_.resize(static_cast<size_t>(pid) + 1);
    values_[static_cast<size_t>(pid)] = std::move(v);
  }
  int64_t Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  // Makes the column read other participants' records.
  void SetInterRecord(bool on) { interRecord_ = on; }

  void AddDependency(dependency::Dependency& d) const override {
    if (entityID_ >= 0 && !d.existing(entityID_)) d.AddEntity(entityID_);
    if (interRecord_) d.InterRecordDependency = true;
  }
  fields::FieldPtr Copy() const override { return shared_from_this(); }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override {
    return GetValueMulti(gen::PartIDList{std::vector<gen::PartID>{pid}}, env).Item(0);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    std::lock_guard lock(mu_);
    asked_ += static_cast<int64_t>(pids.size());
    variant::VariantList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) {
      const gen::PartID p = pids[i];
      if (p >= 0 && static_cast<size_t>(p) < values_.size())
        out[i] = values_[static_cast<size_t>(p)];
    }
    return out;
  }
  std::string ToString(bool, int) const override { return name_; }

 private:
  std::string name_;                      // text form
  int64_t entityID_;                      // entity it reads; -1 none
  bool interRecord_ = false;              // reads other participants
  mutable std::mutex mu_;                 // guards values_, asked_
  std::vector<variant::Variant> values_;  // by participant
  mutable int64_t asked_ = 0;             // participants asked for
};

}  // namespace omnix::rankings::calculator::testing
