// Pictures converted once per process: the samples and alpha of a picture,
// compressed, kept under the XXH64 hash of the picture's bytes so that a logo
// on every certificate is decoded and compressed once.
//
// Items never change after their processor returns them and are shared
// (files keep using an item after the cache dropped it). The processor runs
// without a lock: two threads missing on the same picture both convert it,
// and the later store replaces the earlier.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/log/errors/errors.h"

namespace omnix::pdfcraft::imagecache {

// The default size limit: 100 MiB.
inline constexpr int64_t kDefaultMaxSize = 104'857'600;

// One converted picture.
struct Item {
  std::shared_ptr<const std::string> Data;  // one zlib stream of all colour samples
  std::shared_ptr<const std::string> Mask;  // one zlib stream of all alpha samples; empty when none
  std::string ColorModel;                   // "DeviceGray", "DeviceRGB" or "DeviceCMYK"
  int64_t size = 0;                         // bytes of Data and Mask; set by the cache
};
using ItemPtr = std::shared_ptr<const Item>;

// Turns picture bytes into an item.
using Processor = std::function<errors::Result<Item>(std::string_view)>;

class ImageCache {
 public:
  explicit ImageCache(int64_t maxSize = kDefaultMaxSize) : maxSize_(maxSize) {}
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The stored item of these bytes, or the processor's new item, stored
  // (entries oldest first go while the total is above the limit; the new
  // item may be among them and is answered all the same). The processor's
  // error is answered and nothing is stored.
  errors::Result<ItemPtr> Process(std::string_view data, const Processor& processor);

  // Bytes of the items stored.
  int64_t Size() const;
  // Items stored.
  size_t Count() const;

 private:
  struct Entry {
    ItemPtr item;      // the stored item
    uint64_t age = 0;  // store order, oldest lowest
  };

  mutable std::shared_mutex mux_;              // guards items_, currSize_, nextAge_
  std::unordered_map<uint64_t, Entry> items_;  // stored items by key
  int64_t maxSize_;                            // the size limit, bytes
  int64_t currSize_ = 0;                       // bytes of the items stored
  uint64_t nextAge_ = 0;                       // age of the next store
};

// The XXH64 hash (seed 0) under which a picture's item is kept.
uint64_t Key(std::string_view data);

}  // namespace omnix::pdfcraft::imagecache
