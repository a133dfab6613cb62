#include "omnixbase/omnixclient/cache/cache.h"

#include <cstring>
#include <utility>

#include "lib/helpers/dofrequently/dofrequently.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient::cache {

namespace {

std::string key(std::string_view category, std::string_view name) {
  std::string k;
  k.reserve(category.size() + 1 + name.size());
  k.append(category).push_back('_');
  k.append(name);
  return k;
}

// The key of a look-up, built on the stack when it fits: a read allocates
// nothing.
class LookupKey {
 public:
  LookupKey(std::string_view category, std::string_view name) {
    const size_t n = category.size() + 1 + name.size();
    if (n <= sizeof buf_) {
      std::memcpy(buf_, category.data(), category.size());
      buf_[category.size()] = '_';
      std::memcpy(buf_ + category.size() + 1, name.data(), name.size());
      view_ = std::string_view(buf_, n);
    } else {
      long_ = key(category, name);
      view_ = long_;
    }
  }
  LookupKey(const LookupKey&) = delete;
  LookupKey& operator=(const LookupKey&) = delete;
  std::string_view view() const { return view_; }

 private:
  char buf_[128];          // a short key
  std::string long_;       // a longer one
  std::string_view view_;  // the key
};

class connCounters final : public ModJobIDs {
 public:
  explicit connCounters(std::shared_ptr<omnixconn::OmnixConn> c) : c_(std::move(c)) {}
  int64_t ModJobID() override { return c_->ModJobID(); }
  int64_t ModJobIDSettings() override { return c_->ModJobIDSettings(); }

 private:
  std::shared_ptr<omnixconn::OmnixConn> c_;  // the connection that keeps the counters
};

}  // namespace

std::shared_ptr<ModJobIDs> FromConn(std::shared_ptr<omnixconn::OmnixConn> conn) {
  return std::make_shared<connCounters>(std::move(conn));
}

Cache::Cache(std::shared_ptr<ModJobIDs> midGetter, Options opts)
    : midGetter_(std::move(midGetter)), opts_(std::move(opts)) {}

Cache::~Cache() { Close(); }

std::shared_ptr<Cache> NewCache(std::shared_ptr<ModJobIDs> midGetter, Options opts) {
  auto c = std::make_shared<Cache>(std::move(midGetter), std::move(opts));
  // The task must not keep the cache alive: Close (or the destructor) stops it.
  std::weak_ptr<Cache> weak = c;
  c->reducer_ = dofrequently::NewDoFrequently(
      [weak] {
        if (auto self = weak.lock()) self->Reduce();
      },
      c->opts_.reduceEvery);
  return c;
}

std::shared_ptr<const void> Cache::get(std::string_view category, std::string_view name,
                                       int64_t modID, std::type_index type) {
  std::lock_guard lock(itemsMux_);
  const LookupKey k(category, name);
  auto it = items_.find(k.view());
  if (it == items_.end() || it->second.modID != modID || it->second.type != type) return nullptr;
  it->second.lastUse = opts_.now();
  return it->second.value;
}

void Cache::add(std::string_view category, std::string_view name, std::shared_ptr<const void> value,
                std::type_index type, int64_t modID) {
  std::lock_guard lock(itemsMux_);
  items_.insert_or_assign(key(category, name), Item{std::move(value), type, modID, opts_.now()});
}

void Cache::Delete(std::string_view category, std::string_view name) {
  std::lock_guard lock(itemsMux_);
  const LookupKey k(category, name);
  if (auto it = items_.find(k.view()); it != items_.end()) items_.erase(it);
}

void Cache::Reduce() {
  std::lock_guard lock(itemsMux_);
  const Clock::time_point oldest = opts_.now() - opts_.keepUnused;
  for (auto it = items_.begin(); it != items_.end();) {
    if (it->second.lastUse < oldest) {
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
}

void Cache::Close() {
  if (reducer_) reducer_->ShutDown(false);
}

size_t Cache::Len() const {
  std::lock_guard lock(itemsMux_);
  return items_.size();
}

int64_t Cache::ModJobID() { return midGetter_ ? midGetter_->ModJobID() : 0; }
int64_t Cache::ModJobIDSettings() { return midGetter_ ? midGetter_->ModJobIDSettings() : 0; }

}  // namespace omnix::omnixclient::cache
