// Cache: answers of the event server kept in memory and handed out only
// while the counter that guards them has not moved since they were read.
//
//   auto c = cache::NewCache(cache::FromConn(conn));
//   const int64_t mid = c->ModJobIDSettings();        // 1. the counter first
//   if (auto v = c->Get<Contest>("CONTEST", "12", mid)) return *v;
//   auto fresh = std::make_shared<const Contest>(...);  // 2. the job
//   c->Add<Contest>("CONTEST", "12", fresh, mid);       // 3. under the counter of 1.
//
// Nothing is invalidated by hand: a change raises the counter, which hides
// every entry stored under the old one. Entries neither stored nor hit for
// two minutes are removed by a reducer task every 10 s. Values are shared,
// read-only; a Get with another type than the one stored misses.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace omnix::dofrequently {
class DoFrequently;
}
namespace omnix::omnixconn {
class OmnixConn;
}

namespace omnix::omnixclient::cache {

// A source of the event's change counters.
class ModJobIDs {
 public:
  virtual ~ModJobIDs() = default;
  virtual int64_t ModJobID() = 0;
  virtual int64_t ModJobIDSettings() = 0;
};

// The counters of a connection.
std::shared_ptr<ModJobIDs> FromConn(std::shared_ptr<omnixconn::OmnixConn> conn);

using Clock = std::chrono::steady_clock;

// How the cache keeps time; tests move a clock of their own.
struct Options {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };  // the time now
  std::chrono::nanoseconds reduceEvery = std::chrono::seconds(10);       // pause between passes
  std::chrono::nanoseconds keepUnused = std::chrono::seconds(120);       // life of an unused entry
};

class Cache;
// A cache with its reducer task running.
std::shared_ptr<Cache> NewCache(std::shared_ptr<ModJobIDs> midGetter, Options opts = {});

class Cache : public ModJobIDs {
 public:
  Cache(std::shared_ptr<ModJobIDs> midGetter, Options opts);
  ~Cache() override;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // The value under category and name when it was stored with this counter.
  template <class T>
  std::shared_ptr<const T> Get(std::string_view category, std::string_view name, int64_t modID) {
    return std::static_pointer_cast<const T>(get(category, name, modID, typeid(T)));
  }
  // Stores the value under category and name with the counter read before
  // it was fetched, replacing any earlier one.
  template <class T>
  void Add(std::string_view category, std::string_view name, std::shared_ptr<const T> value,
           int64_t modID) {
    add(category, name, std::static_pointer_cast<const void>(std::move(value)), typeid(T), modID);
  }
  void Delete(std::string_view category, std::string_view name);
  // One pass of the reducer: removes every entry unused for too long.
  void Reduce();
  // Stops the reducer task; the table stays usable.
  void Close();
  // Entries held.
  size_t Len() const;

  int64_t ModJobID() override;
  int64_t ModJobIDSettings() override;

 private:
  friend std::shared_ptr<Cache> NewCache(std::shared_ptr<ModJobIDs>, Options);

  struct Item {
    std::shared_ptr<const void> value;  // the stored value, never copied
    std::type_index type;               // its type
    int64_t modID;                      // the counter it was stored with
    Clock::time_point lastUse;          // when stored or last hit
  };

  std::shared_ptr<const void> get(std::string_view category, std::string_view name, int64_t modID,
                                  std::type_index type);
  void add(std::string_view category, std::string_view name, std::shared_ptr<const void> value,
           std::type_index type, int64_t modID);

  // Hashes keys and the texts they are looked up by alike.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>()(k); }
  };

  mutable std::mutex itemsMux_;  // guards items_
  std::unordered_map<std::string, Item, KeyHash, std::equal_to<>>
      items_;                                            // key "CATEGORY_name" -> entry
  std::shared_ptr<ModJobIDs> midGetter_;                 // the change counters
  Options opts_;                                         // clock and reducer times
  std::shared_ptr<dofrequently::DoFrequently> reducer_;  // the reducer task
};

}  // namespace omnix::omnixclient::cache
