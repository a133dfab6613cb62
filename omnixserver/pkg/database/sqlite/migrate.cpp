// Bringing an event file written by an older version up to date in place.
//
// Every step tests for its own need (a column that is there already reports
// a duplicate and the step does nothing), so convert runs on every open and
// changes nothing on a current file. A step that changes the file in several
// statements runs them in one savepoint: if one of them fails, the file keeps
// its older layout for that step, and the next open tries the step again,
// instead of finding a half-done step that it takes for done.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixserver/pkg/database/sqlite/schema.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {

namespace {

// What an ALTER TABLE ... ADD COLUMN reports for a column that exists.
constexpr std::string_view kDuplicateColumn = "duplicate column name";

bool IsDuplicateColumn(const errors::Error& err) {
  return err && errors::Text(err).find(kDuplicateColumn) != std::string::npos;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The colour entry of a contest's attribute object, or "" when there is
// none: the first key equal to "color" in any letter case whose value is a
// text, number or flag. Keys are looked at in byte order, so that an object
// with several such keys always gives the same colour.
std::string ColorFromAttributes(const std::string& attributes) {
  if (attributes.empty() || attributes == "{}") return "";
  // A map of generic values: numbers are floats, as every number in JSON
  // text is, and the keys come in byte order.
  variant::VariantMap doc;
  if (doc.UnmarshalJSON(attributes) != nullptr) return "";
  for (const auto& [key, v] : doc) {
    if (!EqualFoldASCII(key, "color")) continue;
    if (v.IsEmpty()) continue;  // null, a list or an object
    return variant::ToString(v);
  }
  return "";
}

}  // namespace

errors::Error SQLite::convert() {
  // 1, 2: files of one older version keyed customFieldValues (PID, FieldID).
  std::string cfvSchema;
  if (auto err = QueryRow("SELECT sql FROM sqlite_schema WHERE name='customFieldValues'")
                     .Scan(&cfvSchema)) {
    return err;
  }
  if (cfvSchema.find("PRIMARY KEY (PID, FieldID)") != std::string::npos) {
    // One text, so one savepoint: the file has either the old table or the
    // new one with every row. The columns are named because the old table's
    // column order is not the new one's business.
    const std::string rebuild = "ALTER TABLE customFieldValues RENAME TO old_customFieldValues;" +
                                std::string(customFieldValuesCreate) +
                                ";INSERT INTO customFieldValues (FieldID, PID, Value) "
                                "SELECT FieldID, PID, Value FROM old_customFieldValues;"
                                "DROP TABLE old_customFieldValues";
    if (auto [res, err] = Exec(rebuild); err) return err;
  }

  // 3
  if (auto [res, err] = Exec("CREATE INDEX IF NOT EXISTS idx_customFieldValues_pid ON "
                             "customFieldValues (PID)");
      err) {
    return err;
  }

  // 4: the unique index replaced an older one; a file with duplicate
  // detections cannot get it and cannot be opened.
  if (auto [res, err] = Exec("DROP INDEX IF EXISTS idx_rawdata_all;"
                             "CREATE UNIQUE INDEX IF NOT EXISTS idx_rawdata_all2 ON rawdata "
                             "(TimingPoint, PID, Vodiruvizad, Time)");
      err) {
    return err;
  }

  // 5: the UPDATE runs only when the column has just been added.
  if (auto [res, err] = Exec("ALTER TABLE entryfees ADD COLUMN OrderPos INTEGER NOT NULL DEFAULT 0;"
                             "UPDATE entryfees SET OrderPos = 100*ID WHERE OrderPos=0");
      err && !IsDuplicateColumn(err)) {
    return err;
  }

  // 6, 7
  if (auto [res, err] = Exec("ALTER TABLE participants ADD COLUMN OPJSON TEXT NOT NULL DEFAULT ''");
      err && !IsDuplicateColumn(err)) {
    return err;
  }
  if (auto [res, err] =
          Exec("ALTER TABLE participants ADD COLUMN ForeignKey  TEXT NOT NULL DEFAULT ''");
      err && !IsDuplicateColumn(err)) {
    return err;
  }

  // 8: the colour moved out of the contest's attributes into its own column.
  if (auto err = WithSavepoint([this]() -> errors::Error {
        auto [res, aerr] = Exec("ALTER TABLE contests ADD COLUMN Color TEXT NOT NULL DEFAULT ''");
        if (IsDuplicateColumn(aerr)) return nullptr;
        if (aerr) return aerr;
        return errors::WithMsg(migrateContestColorFromAttributes(),
                               "migrate contest color attribute");
      })) {
    return err;
  }

  // 9
  if (auto err = initInvoicesTable()) return err;
  if (auto err = initInvoiceSourceItemsTable()) return err;

  // 10
  if (auto [res, err] = Exec("ALTER TABLE invoiceSourceItems ADD COLUMN Multiplication INTEGER NOT "
                             "NULL DEFAULT 10000");
      err && !IsDuplicateColumn(err)) {
    return err;
  }

  // 11: a voucher's one contest became a list of contests.
  if (auto err = WithSavepoint([this]() -> errors::Error {
        auto [res, aerr] =
            Exec("ALTER TABLE vouchers ADD COLUMN Contests TEXT NOT NULL DEFAULT ''");
        if (IsDuplicateColumn(aerr)) return nullptr;
        if (aerr) return aerr;
        return Exec("UPDATE vouchers SET Contests =  Contest WHERE Contest != 0 AND Contests = ''")
            .err;
      })) {
    return err;
  }

  // 12 to 15
  static constexpr std::string_view kAddColumns[] = {
      "ALTER TABLE results ADD COLUMN GroupName TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE rankings ADD COLUMN GroupName TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE exporters ADD COLUMN ProcessingDelay INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE bibranges ADD COLUMN Disabled BOOL NOT NULL DEFAULT FALSE",
  };
  for (std::string_view alter : kAddColumns) {
    if (auto [res, err] = Exec(alter); err && !IsDuplicateColumn(err)) return err;
  }

  // 16
  return migrateTableValuesToText();
}

errors::Error SQLite::migrateContestColorFromAttributes() {
  std::vector<std::pair<int64_t, std::string>> colors;  // (contest ID, colour) in row order
  {
    auto [rows, err] = Query("SELECT ID, Attributes FROM contests");
    if (err) return err;
    while (rows.Next()) {
      int64_t id = 0;
      std::string attributes;
      if (rows.Scan(&id, &attributes)) continue;
      std::string color = ColorFromAttributes(attributes);
      if (!color.empty()) colors.emplace_back(id, std::move(color));
    }
    // A read that broke off would leave the later contests without their
    // colour for good, since the next open finds the column and skips this.
    if (auto rerr = rows.Err()) return rerr;
  }
  for (const auto& [id, color] : colors) {
    if (auto [res, err] = Exec("UPDATE contests SET Color = ? WHERE ID = ?", {color, id}); err) {
      return err;
    }
  }
  return nullptr;
}

errors::Error SQLite::migrateTableValuesToText() {
  return WithSavepoint([this]() -> errors::Error {
    for (const char* column : {"SIndex1", "SIndex2", "SIndex3", "SIndex4", "SValue"}) {
      auto [res, err] = Exec(std::string("ALTER TABLE tableValues ADD COLUMN ") + column +
                             " TEXT NOT NULL DEFAULT ''");
      if (IsDuplicateColumn(err)) return nullptr;  // migrated before
      if (err) return err;
    }
    // Value holds ten-thousandths: 25000 becomes "2.5", 30000 "3".
    return Exec(
               "UPDATE tableValues SET SIndex1 = CAST(Index1 AS TEXT), SIndex2 = CAST(Index2 AS "
               "TEXT), SIndex3 = CAST(Index3 AS TEXT), SIndex4 = CAST(Index4 AS TEXT), SValue = "
               "rtrim(rtrim(CAST(Value / 10000.0 AS TEXT), '0'), '.') WHERE SIndex1 = '' AND "
               "SIndex2 = '' AND SIndex3 = '' AND SIndex4 = '' AND SValue = ''")
        .err;
  });
}

}  // namespace omnix::sqlite
