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
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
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
  // A copy of the record.
  model::Exporter Model() const { return data_; }
  // The JSON form of the record, so that an exporter serialises like it.
  errors::Result<std::string> MarshalJSON() const;

 private:
  friend class Exporters;

  model::Exporter data_;    // the definition as stored
  std::string lineEnding_;  // the decoded line ending
};

// A new item holding the record.
std::shared_ptr<const Exporter> NewExporterFromModel(model::Exporter data);

// The items keyed by ID, by OrderPos then ID.
class Exporters : public gen::ListTable<std::shared_ptr<const Exporter>, int64_t> {
 public:
  Exporters(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All exporters by OrderPos, then ID.
  errors::Result<std::vector<Item>> Get();
  // The exporter with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // Creates (ID 0) or changes an exporter and gives its ID; on failure the
  // record's own ID. An OrderPos of 0 or less places it after all others.
  errors::Result<int64_t> InsertChange(const model::Exporter& record);
  // Deletes the exporter with that ID; -400 when none.
  errors::Error Delete(int64_t id);

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
};

std::shared_ptr<Exporters> NewExporters(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::exporters
