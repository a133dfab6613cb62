// Data: the data commands of one open event, which every list, statistic and
// export of a client runs through.
//
//   Count           how many participants a filter selects
//   Eval            formulas evaluated without a participant
//   List            the participants a filter selects, sorted, repeated by a
//                   multiplier, cut to a range of rows, with one column per
//                   field or formula, written in an output format (output.h)
//   Transformation  a pivot table of the participants (transformation.cpp)
//   MapData         courses and passing times for a live map (map_data.cpp)
//
// List prepares two things for the fields it evaluates: the result selector
// (which result or split the selector-dependent fields refer to) and the auto
// rank, a short-lived ranking built for exactly this list when a field, the
// filter or a sort entry asks for the rank within the list.
//
//   data::Data d(engine, &hub->Sync());
//   data::ListRequest r;
//   r.fields = {"[Bib]", "[LastName]"};
//   r.sort = {"[LastName] DESC"};
//   r.listFormat = "CSV";
//   auto [out, err] = d.List(r);
//
// Locks: List, Transformation and MapData run their query and evaluation
// under the shared side of the event's job lock (Sync::ReadJobConsistent), so
// that they never see a write job half done, and write their output after
// releasing it. Count and Eval take no job lock of their own. None of them
// may be called from inside a write job or a consistent read of the same
// event.
//
// The command keeps no state between calls; any number of calls run at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/command/data/map_data.h"
#include "omnixserver/pkg/events/command/data/output.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::data {

// The size guard of List: a list whose text templates alone ("#..." entries
// of the field list) would produce more than this many bytes is refused
// before any value is computed.
inline constexpr int64_t kMaxTemplateBytes = 512 * 1024 * 1024;
// The most rows a multiplied list may have before its limits, whatever its
// fields: every copy costs memory before any value is computed, and no print
// or screen needs more. Only a multiplier makes a list longer than the
// event's participants.
inline constexpr int64_t kMaxListRows = 10'000'000;

// Split-selector kinds of a field.
inline constexpr int kSelectorNone = 0;    // no split selector
inline constexpr int kSelector = 1;        // the split "{Selector}"
inline constexpr int kSelectorSplits = 2;  // the split "{Selector.Splits}"
inline constexpr int kSelectorLegs = 3;    // the split "{Selector.Legs}"

// The selector that split-selector fields use when the list names none.
inline constexpr std::string_view kLastSplitSelector = "{LastSplit}";

// The arguments of List.
struct ListRequest {
  std::vector<std::string> fields;  // one column per entry: field name or formula
  std::string filter;               // formula; empty: every participant
  std::vector<std::string> sort;    // sort entries, optionally with " DESC" or " CASE"
  std::vector<std::string> groups;  // group fields of the auto rank and of JSONOBJECT
  int64_t limitFrom = 0;            // first output row, from 1; 0: the first
  int64_t limitTo = 0;              // last output row, from 1; 0: the last
  std::string listFormat;           // output format (output.h); empty: XML
  std::string multiplierField;      // how many times each participant is listed
  std::string selectorResult;       // result selector, lines "ID[,ID2][:text]"
  std::string dateFormat;           // date layout of cell texts; empty: standard
};

// The error of the size guard for rows output rows of the field list, or none.
errors::Error CheckListSize(int64_t rows, std::span<const std::string> fields);

// A sort entry's mode and the name left after its suffix: " CASE" (case told
// apart), else " DESC" (descending), in any letter case.
struct SortEntry {
  std::string name;  // the entry without its suffix
  int mode = 0;      // fields::SortMode
};
SortEntry ParseSortEntry(std::string_view entry);

class Data {
 public:
  // engine and sync are the event's and outlive the command.
  Data(engine::Engine* engine, jobsync::Sync* sync) : engine_(engine), sync_(sync) {}

  // The number of participants the filter selects (all for an empty filter).
  int64_t Count(std::string_view filter);
  // One value per expression, in order, each for no participant.
  std::vector<variant::Variant> Eval(std::span<const std::string> expressions);
  // The list in its format: the result code (1 JSON, 2 text, 3 XML) and the
  // bytes, or the size guard's error, or an error when reading the list
  // failed.
  errors::Result<Output> List(const ListRequest& r);
  // The pivot table as a JSON array of columns (transformation.cpp).
  std::string Transformation(std::string_view colField, std::span<const std::string> rowFields,
                             std::string_view filter, int64_t mode, std::string_view field,
                             bool sortByValue, bool sortDesc, std::string_view selector);
  // The map data of every contest with a course track (map_data.h); no map
  // (nullopt) when reading failed unexpectedly.
  errors::Result<std::optional<MapData>> GetMapData(std::string_view labelExpr,
                                                    std::string_view tooltipExpr,
                                                    std::string_view filterExpr);

  // ---- Helpers of List, open for tests ----

  // The ID of the auto rank the list needs; 0 when it needs none.
  int64_t getAutoRankID(std::span<const std::string> fields, std::string_view filter,
                        std::span<const std::string> sort, std::span<const std::string> groups,
                        std::string_view selector, bool splitSelector, gen::GetValueEnv* env);
  // Whether the field uses the list's auto rank.
  bool fieldHasAutoRank(const fields::FieldPtr& f, fields::GetFieldEnv* env) const;
  // The split-selector kind of the field (kSelectorNone ... kSelectorLegs).
  int fieldHasSplitSelector(const fields::FieldPtr& f, fields::GetFieldEnv* env) const;
  // The formula with every selector-dependent part replaced by what it stands
  // for under the context's selector.
  std::string replaceSelector(std::string_view text, gen::GetValueEnv* env) const;

 private:
  // The size guard and the bound of rows applied to a multiplied list from
  // the multiplier's values, before any copy is made; under the job lock.
  errors::Error checkMultipliedSize(const fields::FieldPtr& filter,
                                    const fields::FieldPtr& multiplier, const ListRequest& r,
                                    gen::GetValueEnv* env);
  // The split-selector kind in force for a filter and a list of field texts
  // (the first above 0 wins).
  int selectorKind(std::string_view filter, std::span<const std::string> a,
                   std::span<const std::string> b = {}) const;
  fields::FieldPtr replaceField(const fields::FieldPtr& f, fields::GetFieldEnv* penv,
                                gen::GetValueEnv* env) const;
  errors::Result<std::optional<MapData>> mapData(std::string_view labelExpr,
                                                 std::string_view tooltipExpr,
                                                 std::string_view filterExpr);

  engine::Engine* engine_;  // the event's engine; not owned
  jobsync::Sync* sync_;     // the event's job lock; not owned
};

}  // namespace omnix::data
