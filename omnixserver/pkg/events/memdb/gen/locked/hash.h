// The hash of the containers' key maps. Keys are integers, texts, records that
// bring their own std::hash, or fixed arrays of such values (the four index
// texts of the lookup table).
#pragma once

#include <array>
#include <cstddef>
#include <functional>

namespace omnix::locked {

template <class K>
struct Hash : std::hash<K> {};

template <class E, std::size_t N>
struct Hash<std::array<E, N>> {
  std::size_t operator()(const std::array<E, N>& a) const {
    std::size_t h = 0;
    for (const E& e : a) {
      // The mixing step of boost::hash_combine.
      h ^= Hash<E>{}(e) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
  }
};

}  // namespace omnix::locked
