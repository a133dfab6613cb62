// What a map offers its secondary keys, and what a key offers its map.
#pragma once

namespace omnix::locked {

template <class T, class K, class Compare>
class Map;
template <class T, class K, class Compare>
class MapWriter;

// A secondary key of a map. The map calls these with its exclusive lock held,
// on every registered key, so that a built key follows every change item by
// item.
template <class T>
class MapKey {
 public:
  virtual ~MapKey() = default;

 private:
  template <class, class, class>
  friend class Map;
  template <class, class, class>
  friend class MapWriter;

  // Forgets everything; the key is built again on its next lookup.
  virtual void clear() = 0;
  // The item leaves the table.
  virtual void removeItem(const T& item) = 0;
  // The item enters the table.
  virtual void setItem(const T& item) = 0;
};

}  // namespace omnix::locked
