// The byte buffer in which a record is built. Internal to the log library.
//
// A record is made of many small pieces (keys, quotes, digits); std::string's
// appends are out-of-line calls into the standard library, these are inline.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace omnix::log::detail {

class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        cap_(std::exchange(o.cap_, 0)) {}
  Buffer& operator=(Buffer&& o) noexcept {
    if (this != &o) {
      std::free(data_);
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
      cap_ = std::exchange(o.cap_, 0);
    }
    return *this;
  }
  ~Buffer() { std::free(data_); }

  void push_back(char c) {
    if (size_ == cap_) Grow(1);
    data_[size_++] = c;
  }
  void append(const char* p, size_t n) {
    if (cap_ - size_ < n) Grow(n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  Buffer& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  void reserve(size_t n) {
    if (n > cap_) Grow(n - size_);
  }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  // Makes room for `extra` more bytes, at least doubling.
  void Grow(size_t extra) {
    size_t cap = cap_ * 2 > size_ + extra ? cap_ * 2 : size_ + extra;
    if (cap < kMinCapacity) cap = kMinCapacity;
    void* p = std::realloc(data_, cap);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    cap_ = cap;
  }

  static constexpr size_t kMinCapacity = 64;  // no point in smaller allocations

  char* data_ = nullptr;  // malloc'ed bytes
  size_t size_ = 0;       // bytes in use
  size_t cap_ = 0;        // bytes allocated
};

}  // namespace omnix::log::detail
