// The sorted storage of one ranking: pages of entries, groups of pages and
// the index from participant number to an entry's place.
//
// A group keeps its entries in sort order across a list of pages of at most
// kPageSize entries each. A page knows the rank number of its first position
// (Offset), so an insertion or removal touches one page plus the Offset of
// the pages behind it, and ranks are derived when read (position, Offset and
// the run of tied entries) instead of being stored: nothing behind an
// insertion is rewritten.
//
// Ordering: values are compared by Greater/Less without a collator (texts by
// their bytes), but ties are decided by Equals without regard to case, so
// "ABC" sorts before "abc" and both share a rank. Within a group, entries
// equal in every column order by participant number; within one page a
// newly added equal entry stays behind the ones already there.
//
// None of these structures locks: the owning ranking changes them under the
// exclusive side of its guard and reads them under the shared side.
// Preconditions (existing pages, positions below the page's count, adding
// only to a page with room) are the caller's; nothing reports an error.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::rankings::calculator {

// Entries a page holds at most; reaching it splits the page at once.
inline constexpr int kPageSize = 200;
// Entries bulk building puts on a page, leaving room for later insertions.
inline constexpr int kBulkPageFill = 180;
// Spare index items added when the index grows, so that participants added
// soon after need no further growth.
inline constexpr int kIndexSpare = 100;

// Sort columns whose values an entry keeps without a heap allocation; most
// rankings sort by one or two columns, and a full calculation stores one
// list per participant.
inline constexpr size_t kInlineSortValues = 2;

// The sort values of one entry, one per sort column (also the group values
// of a group). Up to kInlineSortValues values live inside the object.
class SortValues {
 public:
  SortValues() = default;
  explicit SortValues(size_t n) { resize(n); }
  SortValues(std::initializer_list<variant::Variant> l) {
    reserve(l.size());
    for (const variant::Variant& v : l) push_back(v);
  }

  size_t size() const { return heap_.empty() ? n_ : heap_.size(); }
  bool empty() const { return size() == 0; }
  const variant::Variant& operator[](size_t i) const {
    return heap_.empty() ? inline_[i] : heap_[i];
  }
  variant::Variant& operator[](size_t i) { return heap_.empty() ? inline_[i] : heap_[i]; }
  // Moves the values to the heap when n exceeds the inline room.
  void reserve(size_t n) {
    if (n <= kInlineSortValues || !heap_.empty()) {
      if (!heap_.empty()) heap_.reserve(n);
      return;
    }
    heap_.reserve(n);
    for (size_t i = 0; i < n_; ++i) heap_.push_back(std::move(inline_[i]));
    if (heap_.empty()) heap_.reserve(n);  // nothing inline yet: keep the room
    clearInline();
  }
  void push_back(variant::Variant v) {
    if (heap_.empty() && n_ < kInlineSortValues && heap_.capacity() == 0) {
      inline_[n_++] = std::move(v);
      return;
    }
    if (heap_.empty()) {
      heap_.reserve(std::max<size_t>(heap_.capacity(), n_ + 1));
      for (size_t i = 0; i < n_; ++i) heap_.push_back(std::move(inline_[i]));
      clearInline();
    }
    heap_.push_back(std::move(v));
  }
  void resize(size_t n) {
    while (size() < n) push_back(variant::Variant());
  }

 private:
  void clearInline() {
    for (size_t i = 0; i < n_; ++i) inline_[i] = variant::Variant();
    n_ = 0;
  }

  std::array<variant::Variant, kInlineSortValues> inline_;  // the values while they fit
  std::vector<variant::Variant> heap_;  // all values once they do not; empty otherwise
  uint8_t n_ = 0;                       // values in inline_
};
// The sort direction of each column (true = descending), shared by a group
// and its pages.
using SortDirections = std::shared_ptr<const std::vector<bool>>;

class rankingPage {
 public:
  // An empty page whose first position has rank number offset.
  rankingPage(SortDirections sortDesc, int64_t offset);

  // Inserts an entry in order; gives its position. Needs count < kPageSize.
  uint8_t Add(gen::PartID pid, SortValues values);
  // Appends an entry without ordering; gives its position.
  uint8_t AddToEnd(gen::PartID pid, SortValues values);
  // Replaces the values at position and reorders; gives the new position.
  uint8_t Change(uint8_t position, SortValues values);
  // Removes the entry at position, closing the gap.
  void Remove(uint8_t position);

  gen::PartID GetPID(uint8_t position) const { return pids_[position]; }
  const SortValues& GetSortValues(uint8_t position) const { return sortValues_[position]; }
  // The value of one column; empty past the entry's values.
  variant::Variant GetSortValue(uint8_t position, size_t index) const;
  uint8_t Count() const { return count_; }

  // -1 when the entry at i1 belongs before the one at i2, 1 when after, 0
  // when no column decides.
  int compare(uint8_t i1, uint8_t i2) const;
  // Whether every column of l1 equals that of l2 (texts without regard to case).
  static bool equal(const SortValues& l1, const SortValues& l2);
  // Brings the entry at line to its place by neighbour swaps; gives its position.
  uint8_t shift(uint8_t line);
  // Entries directly before position that tie with it.
  uint8_t TieSubtraction(uint8_t position) const;

  int64_t Offset = 1;  // rank number of position 0, before ties

 private:
  friend class rankingGroup;
  void swap(uint8_t a, uint8_t b);

  SortDirections sortDesc_;                    // the group's directions
  std::array<gen::PartID, kPageSize> pids_{};  // participants in order; 0 past count_
  std::vector<SortValues> sortValues_;         // their sort values; room for kPageSize
  uint8_t count_ = 0;                          // positions in use
};

// A page number and a position on it.
struct PagePos {
  int32_t page = 0;      // index into the group's pages
  uint8_t position = 0;  // position on that page
};

class rankingGroup {
 public:
  rankingGroup(SortValues groupValues, SortDirections sortDesc, bool useTies);

  // Inserts in order onto the page findPage picks.
  PagePos Add(gen::PartID pid, SortValues values);
  // Inserts in order onto that page; the later pages' Offset rises by 1.
  PagePos AddToPage(gen::PartID pid, int32_t page, SortValues values);
  // Appends (entries must arrive in sort order): fills pages to kBulkPageFill.
  PagePos AddToEnd(gen::PartID pid, SortValues values);
  // The page a new entry belongs on; may append an empty page.
  int32_t findPage(const SortValues& values, gen::PartID pid);

  // Splits a full page in two halves; true when it did.
  bool SplitPageIfFull(int32_t page);
  // Takes an empty page out (later pages keep their Offset); true when it did.
  bool RemovePageIfEmpty(int32_t page);

  // Removes an entry; the later pages' Offset falls by 1. An emptied page stays.
  void Remove(int32_t page, uint8_t position);
  // The entry of pid (at page/position) takes new values and moves to its
  // place; gives the new place.
  PagePos Move(gen::PartID pid, int32_t page, uint8_t position, SortValues values);

  // The rank of an entry, ties counted across page borders.
  int64_t GetRank(int32_t page, uint8_t position) const;
  // The number of entries; 0 without pages.
  int64_t GetRankMax() const;
  gen::PartID GetPID(int32_t page, uint8_t position) const {
    return pages_[static_cast<size_t>(page)]->GetPID(position);
  }
  // The participants ranked rankFrom to rankTo inclusive, in rank order.
  gen::PartIDList GetPIDArray(int64_t rankFrom, int64_t rankTo) const;

  // The group order: sort columns, then the lower participant number first.
  int compare(const SortValues& values1, const SortValues& values2, gen::PartID pid1,
              gen::PartID pid2) const;
  // Whether values equal the group's values column by column (without case).
  bool Match(const SortValues& values) const;

  // Entries on a page; 0 for a page that does not exist.
  uint8_t PageSize(int32_t page) const;
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  const rankingPage& Page(int32_t page) const { return *pages_[static_cast<size_t>(page)]; }
  bool UseTies() const { return useTies_; }
  const SortValues& GroupValues() const { return groupValues_; }
  const SortDirections& SortDesc() const { return sortDesc_; }

 private:
  rankingPage& page(int32_t p) { return *pages_[static_cast<size_t>(p)]; }
  void appendPage();

  bool useTies_;                                     // equal entries share a rank
  SortValues groupValues_;                           // the values every member has
  SortDirections sortDesc_;                          // direction per sort column
  std::vector<std::unique_ptr<rankingPage>> pages_;  // in order
};

struct rankIndexItem {
  bool set = false;      // the participant is ranked
  uint8_t position = 0;  // its position on its page
  int32_t group = 0;     // its group in the ranking's group list
  int32_t page = 0;      // its page in that group
};

class rankIndex {
 public:
  explicit rankIndex(size_t size = 0) : items_(size) {}

  // The item; not set outside the list.
  rankIndexItem Get(gen::PartID pid) const;
  // Sets the item, growing the list to pid + kIndexSpare when needed.
  void Set(gen::PartID pid, int32_t group, int32_t page, uint8_t position);
  // Clears the item (nothing outside the list).
  void Delete(gen::PartID pid);
  // The group at index was taken out: later groups move one index forward.
  void GroupRemoved(int32_t index);
  size_t Size() const { return items_.size(); }

 private:
  std::vector<rankIndexItem> items_;  // by participant number
};

}  // namespace omnix::rankings::calculator
