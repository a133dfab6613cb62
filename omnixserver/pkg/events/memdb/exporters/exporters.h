// Exporters: the exporter definitions of an open event, which say where and
// in which form detections and results are sent as they arrive.
//
// The table reads only ID and OrderPos of a definition and decodes its line
// ending once, when the item is made; everything else is kept for the
// exporters that run. Rows load on first use, stay 600 s after the last use,
// and every change reaches the event file before memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::exporters {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// One exporter definition with its decoded line ending.
class Exporter {
 public:
  explicit Exporter(model::Exporter data);

  std::string_view TimingPoint() const { return data_.TriggerTimingPoint; }
  std::string_view TriggerSplit() const { return data_.TriggerSplit; }
  std::string_view DestinationType() const { return data_.DestinationType; }
  std::string_view Destination() const { return data_.Destination; }
  std::string_view Data() const { return data_.Data; }
  std::string_view Filter() const { return data_.Filter; }
  int64_t MTB() const { return data_.MTB; }
  int64_t MQL() const { return data_.MQL; }
  int64_t ProcessingDelay() const { return data_.ProcessingDelay; }
  decimal::Decimal IgnoreBefore() const { return data_.IgnoreBefore; }
  decimal::Decimal IgnoreAfter() const { return data_.IgnoreAfter; }
  // The line ending as stored ("CR", "LF", "TAB", "CRLF" in any case).
  std::string_view LineEnding() const { return data_.LineEnding; }
  // The characters the stored line ending stands for; empty for any other text.
  std::string_view LineEndingChars() const { return lineEnding_; }
  // The JSON form of the record, so that an exporter serialises like it.
  errors::Result<std::string> MarshalJSON() const;

 private:
  friend class Exporters;

  model::Exporter data_;    // the definition as stored
  std::string lineEnding_;  // the decoded line ending
};

// A new item holding the record.
std::shared_ptr<const Exporter> NewExporterFromModel(model::Exporter data);

class Exporters {
 public:
  // A held item; never changed once held (a change puts a new one in place).
  using Item = std::shared_ptr<const Exporter>;
  // Keyed by ID.
  using Container = locked::List<Item, int64_t>;

  Exporters(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);
  Exporters(const Exporters&) = delete;
  Exporters& operator=(const Exporters&) = delete;

  // All exporters by OrderPos, then ID.
  errors::Result<std::vector<Item>> Get();
  // The exporter with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // Creates (ID 0) or changes an exporter and gives its ID; on failure the
  // record's own ID. An OrderPos of 0 or less places it after all others.
  errors::Result<int64_t> InsertChange(const model::Exporter& record);
  // Deletes the exporter with that ID; -400 when none.
  errors::Error Delete(int64_t id);

  // The container's own operations (see locked/list.h).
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
  void SetSorter(Container::Sorter sorter) { list_->SetSorter(std::move(sorter)); }

 private:
  errors::Result<std::vector<Item>> loader();
  // "exporter <id> not found" with the error number.
  errors::Error notFound(int64_t id, int64_t errNo) const;

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
  std::unique_ptr<Container> list_;           // the rows, by OrderPos then ID
};

std::shared_ptr<Exporters> NewExporters(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::exporters
