// Participant numbers and lists of them.
//
// Inside an open event a participant is addressed by a dense number issued in
// memory (1, 2, 3, ...), never by its bib or its record ID: the numbers index
// plain arrays everywhere in the calculation. 0 means "no participant";
// negative numbers belong to temporary copies of participants made to
// evaluate data that is not saved yet.
//
// A PartIDList is a value owned by whoever holds it. It has no order and may
// hold duplicates; the set operations never change their inputs and run in
// time linear in the list lengths plus the value range of one list, using a
// bit per value instead of sorting or hashing (participant numbers are dense).
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace omnix::gen {

// A participant number: > 0 issued by PartIDs, 0 none, < 0 a temporary copy.
using PartID = int32_t;

class PartIDList : public std::vector<PartID> {
 public:
  using std::vector<PartID>::vector;
  PartIDList() = default;
  explicit PartIDList(std::vector<PartID> v) : std::vector<PartID>(std::move(v)) {}

  // (smallest, largest) in one pass, the smallest starting at the largest
  // 32-bit value and the largest at 0: an empty list gives (2147483647, 0),
  // a list of negative numbers only gives (its smallest, 0).
  std::pair<PartID, PartID> MinMax() const;

  // The values of a2 that occur in this list, in the order of a2; a value
  // that a2 holds twice is kept twice. Empty when either list is empty.
  PartIDList Intersect(std::span<const PartID> a2) const;

  // This list without the values that occur in a2, in this list's order and
  // with its duplicates. With either list empty the result is this list
  // unchanged; the rvalue form then hands over this list's buffer instead of
  // copying it.
  PartIDList Sub(std::span<const PartID> a2) const &;
  PartIDList Sub(std::span<const PartID> a2) &&;

  // Whether some element equals pid (linear scan).
  bool Contains(PartID pid) const;
};

}  // namespace omnix::gen
