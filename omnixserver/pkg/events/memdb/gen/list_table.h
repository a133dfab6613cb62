// ListTable: the base of every table object whose rows live in a locked list.
//
// It owns the list and offers the list's own operations (Read, Write,
// ReduceMem, IsLoaded, AddKey, SetSorter) as the table's, so that code
// working on a table sees the container without reaching into it. For the
// tables keyed by a plain key it also has the reads and writes they share:
// all rows, one row by key, the delete of one row and the save of one record;
// each table passes its own texts and store calls.
//
// Every write runs under the list's exclusive lock and calls the store first;
// memory changes only when the store succeeded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::gen {

// T is the held row (a shared pointer to a record never changed once held),
// K the primary key, Hash the key's hash.
template <class T, class K, class Hash = locked::Hash<K>>
class ListTable {
 public:
  // A held row; never changed once held (a change puts a new one in place).
  using Item = T;
  // The rows by their primary key.
  using Container = locked::List<T, K, Hash>;

  ListTable(const ListTable&) = delete;
  ListTable& operator=(const ListTable&) = delete;

  // ---- The container's own operations (see locked/list.h) ----
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return list_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return list_->Write(std::forward<Fn>(fn));
  }
  void ReduceMem() { list_->ReduceMem(); }
  bool IsLoaded() const { return list_->IsLoaded(); }
  void AddKey(std::shared_ptr<locked::ListKey<Item>> key) { list_->AddKey(std::move(key)); }
  void SetSorter(typename Container::Sorter sorter) { list_->SetSorter(std::move(sorter)); }

 protected:
  // An unloaded list that loads with loader, keys rows by keyGetter, drops
  // them after cacheTime idle and keeps them in sorter order (none: load
  // order, new rows at the end). The loader runs at the first use only, so it
  // may call the derived table.
  ListTable(typename Container::Loader loader, typename Container::KeyGetter keyGetter,
            std::chrono::nanoseconds cacheTime, typename Container::Sorter sorter = {})
      : list_(locked::NewList<T, K, Hash>(std::move(loader), std::move(keyGetter), cacheTime)) {
    if (sorter) list_->SetSorter(std::move(sorter));
  }
  ~ListTable() = default;

  // All rows in the list's order.
  errors::Result<std::vector<Item>> getAll() {
    std::vector<Item> all;
    errors::Error err = list_->Read([&](auto& r) {
      all = r.GetAll();
      return errors::Error();
    });
    return {std::move(all), err};
  }

  // The row under key; when none, the not-found error (-404) with the text
  // notFoundText(key).
  template <class Text>
  errors::Result<Item> getByKey(const K& key, const LogAugmentor& la, Text&& notFoundText) {
    Item found;
    errors::Error err = list_->Read([&](auto& r) -> errors::Error {
      auto [item, ok] = r.GetByPK(key);
      if (!ok) return NotFound(notFoundText(key), kErrNoNotFound, la);
      found = std::move(item);
      return nullptr;
    });
    return {std::move(found), err};
  }

  // Deletes the row under key: the not-found error (-400) with the text
  // notFoundText(key) when none is held, else storeDelete(key) and, when that
  // succeeded, the row in memory.
  template <class Text, class StoreDelete>
  errors::Error deleteByKey(const K& key, const LogAugmentor& la, Text&& notFoundText,
                            StoreDelete&& storeDelete) {
    return list_->Write([&](auto& w) -> errors::Error {
      if (!w.GetByPK(key).second) return NotFound(notFoundText(key), kErrNoBadRequest, la);
      if (errors::Error err = storeDelete(key)) return err;
      w.RemovePK(key);
      return nullptr;
    });
  }

  // Creates (ID 0) or changes the row of one record, whose ID is its key:
  // place(w, record) first completes the record under the lock (such as a
  // position after all rows held), store(record) saves it and gives its ID
  // (errors::Result<int64_t>), and toItem(std::move(record)) with that ID
  // takes the row's place. Gives the ID; on failure the ID the record came with.
  template <class Record, class Store, class ToItem, class Place>
  errors::Result<int64_t> saveRecord(Record record, Store&& store, ToItem&& toItem, Place&& place) {
    const int64_t givenID = record.ID;
    int64_t savedID = 0;
    errors::Error err = list_->Write([&](auto& w) -> errors::Error {
      place(w, record);
      auto [id, storeErr] = store(record);
      if (storeErr) return storeErr;
      record.ID = savedID = id;
      w.AddOrUpdate(toItem(std::move(record)));
      return nullptr;
    });
    return {err ? givenID : savedID, err};
  }

  // saveRecord for records stored as they come.
  template <class Record, class Store, class ToItem>
  errors::Result<int64_t> saveRecord(Record record, Store&& store, ToItem&& toItem) {
    return saveRecord(std::move(record), std::forward<Store>(store), std::forward<ToItem>(toItem),
                      [](auto&, const Record&) {});
  }

  // Creates or changes the rows of the records in their order under one
  // exclusive lock: store(record) may complete the record, saves it and gives
  // its ID, and toItem(std::move(record)) with that ID takes the row's place.
  // Gives one ID per record. The first failure ends the run, wrapped with
  // failText, and comes with the IDs of the records saved before it, which
  // stay saved; the failing record and those after it are not saved.
  template <class Record, class Store, class ToItem>
  errors::Result<std::vector<int64_t>> saveRecords(const std::vector<Record>& records,
                                                   Store&& store, ToItem&& toItem,
                                                   const std::string& failText) {
    std::vector<int64_t> ids;
    ids.reserve(records.size());
    errors::Error err = list_->Write([&](auto& w) -> errors::Error {
      for (Record record : records) {
        auto [id, storeErr] = store(record);
        if (storeErr) return errors::Wrap(storeErr, errors::Msg(failText));
        record.ID = id;
        w.AddOrUpdate(toItem(std::move(record)));
        ids.push_back(id);
      }
      return nullptr;
    });
    return {std::move(ids), err};
  }

  std::unique_ptr<Container> list_;  // the rows
};

}  // namespace omnix::gen
