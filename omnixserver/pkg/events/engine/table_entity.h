// TableEntity: a table of the open event wrapped as an entity of the
// dependency registry.
//
// The engine never hands the event's configuration tables out directly: each
// is wrapped in an entity of this package (settings, contests, age groups,
// bib ranges, chip file, custom fields, lookup table). Reads pass through to
// the table unchanged; every write goes through the wrapper, which writes
// the table first and, only when the table took the write, tells the
// registry that the entity's data changed and fires the listeners the change
// concerns. Writes made directly through Write (or the table's fix-ups that
// run as listeners) notify nothing.
//
// A wrapped table reads no other entity: GetDependency gives none, and
// Update and InfluentialsChangedConfigNotification do nothing.
//
// Ownership: a wrapper is owned by a std::shared_ptr (its factory makes it),
// so that the registry and the listener lists can keep weak references to
// it. The registry is owned by the engine and outlives every wrapper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"

namespace omnix::engine {

// The container operations of a wrapped table, handed through unchanged:
// every entity over a table of the event offers them as its own.
template <class T>
class TableOps {
 public:
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return table_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return table_->Write(std::forward<Fn>(fn));
  }
  void ReduceMem() { table_->ReduceMem(); }
  bool IsLoaded() const { return table_->IsLoaded(); }
  template <class Key>
  void AddKey(Key&& key) {
    table_->AddKey(std::forward<Key>(key));
  }
  template <class Sorter>
  void SetSorter(Sorter&& sorter) {
    table_->SetSorter(std::forward<Sorter>(sorter));
  }

 protected:
  explicit TableOps(std::shared_ptr<T> table) : table_(std::move(table)) {}
  ~TableOps() = default;

  std::shared_ptr<T> table_;  // the wrapped table
};

template <class T>
class TableEntity : public dependencies::DependencyEntity, public TableOps<T> {
 public:
  TableEntity(const TableEntity&) = delete;
  TableEntity& operator=(const TableEntity&) = delete;

  // ---- The dependency entity ----
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}
  // The ID the registry gave the wrapper.
  int64_t EntityID() const { return entityID_; }

 protected:
  TableEntity(std::shared_ptr<T> table, dependencies::Dependencies& deps)
      : TableOps<T>(std::move(table)), deps_(deps) {}
  ~TableEntity() override = default;

  // Registers self (this very wrapper) under name with an empty label.
  void registerEntity(std::string name, std::shared_ptr<dependencies::DependencyEntity> self) {
    entityID_ = deps_.RegisterEntity(std::move(name), "", std::move(self));
  }
  // Every participant's data of this entity changed.
  void dataChanged() { deps_.EntityDataChanged(entityID_, 0); }
  dependencies::Listeners& listeners() { return deps_.Listeners(); }

  dependencies::Dependencies& deps_;  // the event's registry; outlives the wrapper
  int64_t entityID_ = -1;             // given by the registry
};

}  // namespace omnix::engine
