// Table: the lookup table of an open event, rows of up to four index texts
// and a value, which formulas read through their table function and the
// commands replace as a whole.
//
// Rows are found by their four index texts, where an empty text counts as
// "0", so a formula that gives only the first index finds rows whose other
// indexes are empty. Rows load on first use and stay until the event closes
// (the memory reduction does not visit this table).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list_key_index.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::table {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};
// Index columns a lookup uses; further columns are ignored.
inline constexpr size_t kIndexCount = 4;

// The rows keyed by ID.
class Table : public gen::ListTable<std::shared_ptr<const model::TableValue>, int64_t> {
 public:
  // The four index texts of a row, an empty text given as "0".
  using IndexTexts = std::array<std::string, kIndexCount>;

  Table(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All rows by ID.
  errors::Result<std::vector<Item>> Get();
  // Replaces the whole table by rows, held under the IDs they come with.
  // When a row cannot be written, the file and memory keep the rows written
  // before it.
  errors::Error SaveTable(const std::vector<model::TableValue>& rows);
  // One value per position of the first column: the value of the first row
  // whose indexes equal the texts at that position of the (up to four)
  // columns, as a number when it reads as one, else as text; the integer 0
  // where no row matches. A missing column, a text missing from a shorter
  // column and an empty text count as "0".
  errors::Result<variant::RList> GetValueMulti(std::span<const variant::StringList> columns);

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
  // The rows by their four index texts.
  std::shared_ptr<locked::IndexKey<Item, IndexTexts>> byIndexes_;
};

std::shared_ptr<Table> NewTable(std::shared_ptr<database::Connection> db,
                                std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::table
