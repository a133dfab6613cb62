#include "omnixbase/omnixclient/history.h"

#include "model/records/codec.h"
#include "model/variant/variant_codec.h"
#include "omnixbase/omnixclient/statistics.h"

namespace omnix::omnixclient {

namespace {

// The cell read as a value; a cell that does not read is the empty value.
variant::Variant cellValue(const json::RawJSON& cell) {
  variant::Variant v;
  if (cell.To(v)) return variant::Variant();
  return v;
}

// The cell's text when it is a JSON string, else the empty text.
std::string cellString(const json::RawJSON& cell) {
  std::string s;
  if (cell.Bytes().empty() || cell.Bytes().front() != '"' || cell.To(s)) return {};
  return s;
}

}  // namespace

errors::Result<std::vector<model::HistoryEntry>> History::GetEntries(const Identifier& identifier) {
  auto [rows, err] = DecodeAnswer<std::vector<std::vector<json::RawJSON>>>(
      omnix_->Request("history/get")
          .Int(identifier.Name, identifier.Value)
          .String("format", "array")
          .Exec(""));
  if (err) return {{}, std::move(err)};
  std::vector<model::HistoryEntry> out;
  for (const auto& row : rows) {
    if (row.size() < 7) continue;
    model::HistoryEntry e;
    e.Bib = variant::ToInt(cellValue(row[0]));
    const datetime::DateTime when = variant::ToDateTime(cellValue(row[1]));
    e.DateTime = when.IsZero() ? date::Time() : when.ToTime();
    e.FieldName = variant::ToString(cellValue(row[2]));
    e.OldValue = cellValue(row[3]);
    e.NewValue = cellValue(row[4]);
    e.User = cellString(row[5]);
    e.Application = cellString(row[6]);
    if (row.size() >= 9) {
      e.ID = variant::ToInt(cellValue(row[7]));
      e.PartID = variant::ToInt(cellValue(row[8]));
    }
    out.push_back(std::move(e));
  }
  return {std::move(out), nullptr};
}

errors::Result<std::vector<std::string>> Logging::Get() {
  auto [text, err] = ReadAnswerText(omnix_->Exec("logging/get", ""));
  if (err) return {{}, std::move(err)};
  return {SplitCRLF(text), nullptr};
}

}  // namespace omnix::omnixclient
