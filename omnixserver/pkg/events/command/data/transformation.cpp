// The pivot table of Data::Transformation: one line per distinct combination
// of row-field values, one column per distinct value of the column field plus
// a total column, and in each cell an aggregate of the value field.
#include <algorithm>
#include <cctype>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/json_text.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/command/data/data.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::data {

namespace {

// The aggregates of a cell.
enum Mode : int64_t {
  kCount = 1,    // number of participants
  kMin = 2,      // smallest value
  kMax = 3,      // largest value
  kAverage = 4,  // decimal sum / participants
  kSum = 5,      // decimal sum
  kColumns = 6,  // 1 per column reached; the total counts the columns
};

bool cutSuffix(std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) {
      return false;
    }
  }
  s.resize(s.size() - suffix.size());
  return true;
}

// One line of the table.
struct transline {
  std::vector<variant::Variant> rowValues;  // the row-field values of its first participant
  std::vector<int64_t> counts;              // per column, the total last
  std::vector<variant::Variant> values;     // per column, the total last; empty until set
  variant::Variant sortValue;               // the order of lines by value
};

// Adds value into cell by the mode.
void aggregate(variant::Variant& cell, const variant::Variant& value, int64_t mode,
               const variant::Collator* collator) {
  switch (mode) {
    case kMin:
      if (cell.IsEmpty() || variant::Less(value, cell, collator)) cell = value;
      break;
    case kMax:
      if (cell.IsEmpty() || variant::Greater(value, cell, collator)) cell = value;
      break;
    case kAverage:
    case kSum:
      cell = variant::RDecimal(cell.toDecimal() + value.toDecimal());
      break;
    default:
      break;
  }
}

}  // namespace

std::string Data::Transformation(std::string_view colFieldIn,
                                 std::span<const std::string> rowFieldsIn, std::string_view filter,
                                 int64_t mode, std::string_view fieldIn, bool sortByValue,
                                 bool sortDesc, std::string_view selector) {
  fields::Fields& reg = *engine_->Fields;

  // Suffixes: " CASE" then " DESC" on the column field (the columns are
  // always ascending); one suffix on each row field, its last.
  std::string colField(colFieldIn);
  const bool colCase = cutSuffix(colField, " CASE");
  cutSuffix(colField, " DESC");
  std::vector<std::string> rowFields;
  std::vector<bool> rowCase, rowDesc;
  for (const std::string& r : rowFieldsIn) {
    std::string name = r;
    const bool c = cutSuffix(name, " CASE");
    const bool d = !c && cutSuffix(name, " DESC");
    rowFields.push_back(std::move(name));
    rowCase.push_back(c);
    rowDesc.push_back(d || sortDesc);
  }

  gen::GetValueEnv env;
  std::vector<std::string> colList;
  if (!colField.empty()) colList.push_back(colField);
  const int kind = selectorKind(filter, colList, rowFields);
  env.Selector = (kind == kSelector || kind == kSelectorSplits) && selector.empty()
                     ? std::string(kLastSplitSelector)
                     : std::string(selector);
  const std::string valueField = fieldIn.empty() ? std::string("0") : std::string(fieldIn);

  gen::PartIDList pids;
  std::vector<variant::RList> cols;
  sync_->ReadJobConsistent([&] {
    fields::FieldPtr f = filter.empty() ? nullptr : reg.GetField(filter, nullptr);
    std::vector<fields::FieldPtr> sort;
    std::vector<fields::SortMode> modes;
    for (size_t i = 0; i < rowFields.size(); ++i) {
      sort.push_back(reg.GetField(rowFields[i], nullptr)->SelfForSort(0));
      modes.push_back(rowDesc[i] ? fields::kSortDescending : fields::kSortAscending);
    }
    if (!colField.empty()) {
      sort.push_back(reg.GetField(colField, nullptr)->SelfForSort(0));
      modes.push_back(fields::kSortAscending);
    }
    fields::Query q = reg.GetQuery(f, sort, modes, nullptr, 0, 0, &env);
    if (q.ResultSize() == 0) return;
    std::vector<fields::FieldPtr> evalFields;
    evalFields.push_back(reg.GetField(colField, nullptr));
    evalFields.push_back(reg.GetField(valueField, nullptr));
    for (const std::string& r : rowFields) evalFields.push_back(reg.GetField(r, nullptr));
    cols = reg.MultiEvalArraySimple(q.ResultArray(), evalFields, &env);
    pids = q.ResultArray();
  });
  const size_t rows = pids.size();
  if (rows == 0 || cols.size() != rowFields.size() + 2) return "[]";

  variant::Collator collator = engine_->Settings->GetCollator();
  const variant::RList& colValues = cols[0];
  const variant::RList& values = cols[1];

  // The columns: distinct column values in ascending order, then the total.
  std::vector<variant::Variant> columns;
  if (!colField.empty()) {
    for (size_t i = 0; i < rows; ++i) {
      variant::Variant v = colValues.Item(static_cast<int64_t>(i));
      bool seen = false;
      for (const variant::Variant& c : columns) {
        if (variant::Equals(c, v, colCase)) {
          seen = true;
          break;
        }
      }
      if (!seen) columns.push_back(std::move(v));
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [&](const variant::Variant& a, const variant::Variant& b) {
                       return variant::Less(a, b, &collator);
                     });
  } else {
    columns.push_back(variant::RString(""));
  }
  const size_t total = columns.size();
  columns.emplace_back();  // the total's heading: the empty value

  std::vector<transline> lines;
  size_t pos = 0;
  for (size_t i = 0; i < rows; ++i) {
    const int64_t idx = static_cast<int64_t>(i);
    bool newLine = lines.empty();
    for (size_t k = 0; !newLine && k < rowFields.size(); ++k) {
      newLine = !variant::Equals(lines.back().rowValues[k], cols[k + 2].Item(idx), rowCase[k]);
    }
    if (newLine) {
      transline l;
      for (size_t k = 0; k < rowFields.size(); ++k) l.rowValues.push_back(cols[k + 2].Item(idx));
      l.counts.assign(columns.size(), 0);
      l.values.assign(columns.size(), variant::Variant());
      lines.push_back(std::move(l));
      pos = 0;
    }
    transline& line = lines.back();
    const variant::Variant cv = colField.empty() ? variant::RString("") : colValues.Item(idx);
    size_t c = pos;
    while (c < total && !variant::Equals(columns[c], cv, colCase)) ++c;
    if (c == total) {
      // The query's order and the column order disagree; the value is in the
      // column list all the same, so search it from the start.
      std::string all;
      for (size_t k = 0; k < total; ++k) {
        if (k > 0) all += " / ";
        all += columns[k].toString();
      }
      log::Msg(cv.toString() + " " + all);
      for (c = 0; c < total && !variant::Equals(columns[c], cv, colCase); ++c) {
      }
      if (c == total) continue;
    } else {
      pos = c;
    }
    ++line.counts[c];
    ++line.counts[total];
    const variant::Variant v = values.Item(idx);
    if (mode == kColumns) {
      if (line.values[c].IsEmpty()) {
        line.values[c] = variant::RInt(1);
        line.values[total] = variant::RInt(line.values[total].toInt() + 1);
      }
    } else {
      aggregate(line.values[c], v, mode, &collator);
      aggregate(line.values[total], v, mode, &collator);
    }
  }

  if (sortByValue) {
    for (transline& l : lines) {
      switch (mode) {
        case kCount:
          l.sortValue = variant::RInt(l.counts[total]);
          break;
        case kMin:
        case kMax:
        case kSum:
        case kColumns:
          l.sortValue = l.values[total];
          break;
        case kAverage:
          l.sortValue = l.counts[total] < 1 ? variant::RDecimal(decimal::Decimal())
                                            : variant::RFloat(l.values[total].toFloat64() /
                                                              static_cast<double>(l.counts[total]));
          break;
        default:
          break;
      }
    }
    std::stable_sort(lines.begin(), lines.end(), [&](const transline& a, const transline& b) {
      return sortDesc ? variant::Greater(a.sortValue, b.sortValue, &collator)
                      : variant::Less(a.sortValue, b.sortValue, &collator);
    });
  }

  std::string out = "[";
  bool firstArray = true;
  auto openArray = [&] {
    if (!firstArray) out.push_back(',');
    firstArray = false;
    out.push_back('[');
  };
  for (size_t k = 0; k < rowFields.size(); ++k) {
    openArray();
    helpers::AddJSONStringToBuilder(out, rowFields[k]);
    for (const transline& l : lines) {
      out.push_back(',');
      out.append(l.rowValues[k].toJSON(false));
    }
    out.push_back(']');
  }
  for (size_t c = 0; c < columns.size(); ++c) {
    openArray();
    out.append(columns[c].toJSON(false));
    for (const transline& l : lines) {
      out.push_back(',');
      switch (mode) {
        case kCount:
          out.append(std::to_string(l.counts[c]));
          break;
        case kMin:
        case kMax:
        case kSum:
        case kColumns:
          out.append(l.values[c].toJSON(false));
          break;
        case kAverage:
          if (l.counts[c] == 0) {
            out.append("0");
          } else {
            out.append(
                helpers::Sprintf("%g", l.values[c].toFloat64() / static_cast<double>(l.counts[c])));
          }
          break;
        default:
          out.append("null");
      }
    }
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

}  // namespace omnix::data
