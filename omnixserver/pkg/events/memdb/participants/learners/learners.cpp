#include "omnixserver/pkg/events/memdb/participants/learners/learners.h"

#include <utility>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/information/information.h"

namespace omnix::learners {

namespace {

// Counts the first name once more for its sex; the reference data ignores
// empty names and names with digits. Its errors change nothing for the
// participant whose update taught the name, so they are dropped.
void learnName(const name& n) { (void)information::SetSex(n.firstname, n.sex); }

// Raises the frequency of the ZIP and city in the country, when the country
// is known and both texts are given. Errors are dropped as for names.
void learnAddress(const address& a) {
  if (a.zip.empty() || a.city.empty()) return;
  const information::FindCountryResult c = information::FindCountry(a.coutry);
  if (!c.found || c.country == nullptr || c.country->IsoNo <= 0) return;
  (void)information::SetZipAndCity(a.zip, a.city, c.country->IsoNo);
}

}  // namespace

bool addressIsValid(const address& a) { return a.city.find('@') == std::string::npos; }

namespace detail {

template <class Item>
Worker<Item>::~Worker() {
  std::thread last;
  {
    std::lock_guard<std::mutex> lock(mux_);
    toProcess_.clear();
    last = std::move(worker_);
  }
  if (last.joinable()) last.join();
}

template <class Item>
void Worker<Item>::add(Item item) {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mux_);
    toProcess_.push_back(std::move(item));
    bool idle = false;
    if (running_.compare_exchange_strong(idle, true)) {
      // The previous worker, if any, cleared running_ as its last step under
      // the lock: it is ending and is joined below, outside the lock.
      finished = std::move(worker_);
      worker_ = std::thread([this] { process(); });
    }
  }
  if (finished.joinable()) finished.join();
}

template <class Item>
void Worker<Item>::process() {
  while (true) {
    Item item;
    {
      std::lock_guard<std::mutex> lock(mux_);
      if (toProcess_.empty()) {
        // Cleared under the lock, so an add at this moment either was seen
        // above or starts the next worker.
        running_.store(false);
        return;
      }
      item = std::move(toProcess_.front());
      toProcess_.pop_front();
    }
    rpanic::Guard(taskName_, [&] { handler_(item); });
  }
}

template class Worker<name>;
template class Worker<address>;

}  // namespace detail

NameProcessor::NameProcessor() : NameProcessor(learnName) {}
NameProcessor::NameProcessor(Handler handler) : worker_(std::move(handler), "nameProcessor") {}

void NameProcessor::add(std::string_view firstname, std::string_view sex) {
  worker_.add(name{std::string(firstname), std::string(sex)});
}

AddressProcessor::AddressProcessor() : AddressProcessor(learnAddress) {}
AddressProcessor::AddressProcessor(Handler handler)
    : worker_(std::move(handler), "addressProcessor") {}

void AddressProcessor::add(std::string_view zip, std::string_view city, std::string_view country) {
  address a{std::string(zip), std::string(city), std::string(country)};
  if (!addressIsValid(a)) return;
  worker_.add(std::move(a));
}

// Made on first use, after the reference data's own globals, so they go away
// before them at the end of the process: the item in hand is finished while
// the reference data is still there.
NameProcessor& nameProcessor() {
  static NameProcessor p;
  return p;
}

AddressProcessor& addressProcessor() {
  static AddressProcessor p;
  return p;
}

}  // namespace omnix::learners
