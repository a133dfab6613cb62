// ParseCache: the registry's cache of parsed field names and formulas, keyed
// by the exact text a caller asked for.
//
// Formulas come from lists, filters, result definitions and clients, so the
// number of distinct texts an event sees has no natural bound. The cache
// therefore holds at most a fixed number of entries and of text bytes, and a
// full cache makes room instead of failing: it keeps two generations, the
// current one and the one before. New entries go into the current
// generation; when that is half full, it becomes the previous generation and
// the old previous generation is dropped. A hit in the previous generation
// moves the entry back into the current one, so texts in use survive while
// texts nobody asks for again leave after two turns. An entry that leaves
// only drops the cache's reference: whoever holds the field keeps it.
//
// Hits in the current generation take the shared lock only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::fields {

// Entries the cache holds at most (both generations together). An event's
// lists, filters and definitions use a few thousand texts, each also caching
// its operands; twice that working set must fit into one generation so that
// texts in use are not parsed again and again.
inline constexpr size_t kParseCacheMaxEntries = 65536;
// Text bytes of the keys the cache holds at most (both generations), so that
// a few huge texts cannot hold memory that the entry count would allow.
inline constexpr size_t kParseCacheMaxTextBytes = size_t{32} << 20;

// Entries and key bytes of the cache of texts taken from participants' data
// (Fields::GetDataField): such texts repeat within an event's data, but
// their number follows the data, not the event's definitions.
inline constexpr size_t kDataCacheMaxEntries = 4096;
inline constexpr size_t kDataCacheMaxTextBytes = size_t{4} << 20;

class ParseCache {
 public:
  explicit ParseCache(size_t maxEntries = kParseCacheMaxEntries,
                      size_t maxTextBytes = kParseCacheMaxTextBytes);
  ParseCache(const ParseCache&) = delete;
  ParseCache& operator=(const ParseCache&) = delete;

  // The field cached under exactly this text; null when there is none.
  FieldPtr Get(std::string_view text);
  // Caches the field under the text, replacing what is cached under it.
  void Put(std::string_view text, FieldPtr field);

  // The number of entries in both generations.
  size_t Size() const;
  // The key bytes held in both generations.
  size_t TextBytes() const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Map = std::unordered_map<std::string, FieldPtr, Hash, std::equal_to<>>;

  // Inserts under the exclusive lock; the generation that turning over
  // dropped is moved into *dropped, to be freed after the lock is released.
  void putLocked(std::string_view text, FieldPtr field, Map* dropped);

  const size_t generationEntries_;  // entries after which the current generation turns over
  const size_t generationBytes_;    // key bytes after which the current generation turns over
  mutable helpers::RWLock mux_;     // guards everything below
  Map current_;                     // the newer generation
  Map previous_;                    // the older generation
  size_t currentBytes_ = 0;         // key bytes of current_
  size_t previousBytes_ = 0;        // key bytes of previous_
};

}  // namespace omnix::fields
