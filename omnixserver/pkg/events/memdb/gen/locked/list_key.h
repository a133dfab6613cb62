// What a list offers its keys, and what a key offers its list.
#pragma once

#include <concepts>
#include <cstdint>

namespace omnix::locked {

template <class T, class K, class Hash>
class List;
template <class T, class K, class Hash>
class ListWriter;

// The read view through which a key builds its map: the number of items and
// the item at a place. ListReader and ListWriter satisfy it.
template <class V, class T>
concept genListReader = requires(const V& v, int64_t i) {
  { v.Length() } -> std::convertible_to<int64_t>;
  { v.getByIndex(i) } -> std::convertible_to<const T&>;
};

// A secondary key of a list. The list calls these with its exclusive lock held,
// on every registered key, so that a built key map follows every change.
template <class T>
class ListKey {
 public:
  virtual ~ListKey() = default;

 private:
  template <class, class, class>
  friend class List;
  template <class, class, class>
  friend class ListWriter;

  // Drops the key map; it is built again from the list on the next lookup.
  virtual void clear() = 0;
  // The item at `place` leaves that place.
  virtual void removeItem(const T& item, int64_t place) = 0;
  // The item now stands at `place`.
  virtual void setItem(const T& item, int64_t place) = 0;
};

}  // namespace omnix::locked
