// Fields: the field registry of one open event.
//
// It turns a text, a field name or a complete formula, into a Field through
// an ordered chain of handlers; the first handler that accepts the text
// decides what it means. What it answers is cached under the exact text the
// caller asked for (case and surrounding blanks included).
//
// When the meaning of names changes (a result, split, timing point, custom
// field, user field, ranking or team score is added, renamed or deleted),
// ClearCache raises the parsing version. Cached texts stay cached: the
// answers of handlers registered with containerize are FieldContainers, which
// parse their text again on their first use after the change; answers of the
// other handlers stay as first resolved.
//
//   fields::Fields reg(partIDs, settings, logAugmentor);
//   reg.AddHandler(participantFields, fields::kModeAll, false);
//   ...
//   fields::FieldPtr f = reg.GetField("[Bib] > 100 AND [Contest] = 2", nullptr);
//   variant::RList v = f->GetValueMulti(pids, env);
//
// Column-wise evaluation (MultiEvalArray, MultiEvalArraySimple) computes
// several columns for one participant list at once, one task per column on
// the process's task pool (column_tasks.h); GetQuery selects, sorts,
// multiplies and cuts participant lists (query.h). Neither reports errors: a
// column that fails inside its task is logged ("Panic recover in ...") and
// gives empty values, the other columns are unaffected.
//
// Concurrency: any number of threads call GetField at once. Parsing runs
// without the registry's lock, so two threads may parse one text at once;
// the later answer is cached (both are equivalent). The chain is filled while
// the engine is built, before the first lookup, and read without a lock
// afterwards. The column evaluations and queries may run from any number of
// threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/parse_cache.h"
#include "omnixserver/pkg/events/engine/fields/query.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::fields {

class Fields {
 public:
  // partIDs, settings and logAugmentor may be null (tests); settings and the
  // handlers are owned by the engine, which outlives the registry.
  Fields(std::shared_ptr<gen::PartIDs> partIDs, Settings* settings,
         std::shared_ptr<gen::LogAugmentor> logAugmentor,
         size_t cacheMaxEntries = kParseCacheMaxEntries,
         size_t cacheMaxTextBytes = kParseCacheMaxTextBytes);
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  // Appends a chain entry. Only while the engine is built, before any lookup.
  void AddHandler(std::shared_ptr<Handler> handler, IsFieldMode mode, bool containerize);

  // Resolves a field name or formula; served from the parse cache unless env
  // asks for no simplification or no cache (then parsed anew and not cached).
  FieldPtr GetField(std::string_view text, GetFieldEnv* env);
  // Resolves a text taken from participants' data (the formula function
  // Eval): parsed as GetField parses, operands included, but kept out of the
  // parse cache, in a smaller cache of its own, so that a flood of distinct
  // texts cannot push the event's own formulas out of the parse cache.
  FieldPtr GetDataField(std::string_view text);
  // None for an empty text, else GetField.
  FieldPtr GetFieldNil(std::string_view text, GetFieldEnv* env);
  // Raises the parsing version: every container parses again on its next use.
  void ClearCache();
  int64_t ParsingVersion() const { return parsingVersion_.load(); }

  // Resolves a text through the chain without the cache: trims it, takes
  // one pair of enclosing brackets away, asks the handlers in order and
  // wraps the answer of a containerized entry. None when no handler accepts.
  FieldPtr parse(std::string_view text, GetFieldEnv* env);

  // The event's participant number space, settings and log augmentor (for
  // column evaluation and queries); each may be null.
  const std::shared_ptr<gen::PartIDs>& PartIDs() const { return partIDs_; }
  fields::Settings* GetSettings() const { return settings_; }
  const std::shared_ptr<gen::LogAugmentor>& LogAugmentor() const { return logAugmentor_; }

  // ---- Column-wise evaluation -------------------------------------------------

  // One result list per column text, each with one element per pid. Columns
  // are evaluated in parallel, each task with its own copy of env. Position
  // columns (POSITION, POSITIONn) are evaluated afterwards on this thread, in
  // column order, from the rows' values in the columns before them; the
  // position map they read stays in env (PositionXList). Without env they get
  // a fresh context.
  //
  // ns numbers the rows of a multiplied list for the placeholder "{n}" in
  // column texts: empty for a plain list; one number per row (a row's
  // repetition number); or a single number k when every participant occupies
  // k consecutive rows (pids then holds each participant k times). A column
  // T{n} is evaluated once per number n, with "{n}" replaced by n, for the
  // rows of that number; the column "{n}" itself gives the numbers.
  std::vector<variant::RList> MultiEvalArray(const gen::PartIDList& pids,
                                             std::span<const std::string> columns,
                                             std::span<const int64_t> ns, gen::GetValueEnv* env);
  // One result list per field: one field on this thread with env, several in
  // parallel, each task with its own copy of env. No position pass and no
  // placeholder. A null field gives empty values.
  std::vector<variant::RList> MultiEvalArraySimple(const gen::PartIDList& pids,
                                                   std::span<const FieldPtr> fields,
                                                   gen::GetValueEnv* env);

  // ---- Queries -------------------------------------------------------------------

  // Runs a query over every participant of the event (see query.h). filter
  // and multiplier may be null; sortMode may be shorter than sort; a missing
  // env is replaced by a fresh one.
  Query GetQuery(FieldPtr filter, std::vector<FieldPtr> sort, std::vector<SortMode> sortMode,
                 FieldPtr multiplier, int64_t limitFrom, int64_t limitTo, gen::GetValueEnv* env);

  // The parse cache and the cache of texts from data, for their statistics.
  const ParseCache& Cache() const { return items_; }
  const ParseCache& DataCache() const { return dataItems_; }

 private:
  // One entry of the chain.
  struct fieldHandler {
    std::shared_ptr<Handler> handler;  // the name resolver
    IsFieldMode mode = kModeAll;       // handed to the handler unchanged
    bool containerize = false;         // wrap its answers in a FieldContainer
  };

  ParseCache items_;                                 // parsed texts by exact text
  ParseCache dataItems_;                             // parsed texts from data (GetDataField)
  std::atomic<int64_t> parsingVersion_{1};           // raised by ClearCache
  std::vector<fieldHandler> handlers_;               // the chain, in registration order
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;  // the event's log augmentor
  fields::Settings* settings_;                       // collator source; not owned
  std::shared_ptr<gen::PartIDs> partIDs_;            // the event's participant numbers
};

}  // namespace omnix::fields
