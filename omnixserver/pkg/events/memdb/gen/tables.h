// What every table object of an open event shares: the not-found errors and
// the loader's log lines.
//
// A table object keeps its rows in a locked container whose loader reads the
// whole table from the event file. The loader logs "Start loading <things>",
// wraps a store failure with "could not load <things>" (nothing is cached and
// the next read tries again) and logs "<Things> loaded [%d]" with the count;
// LoadTable does all of that once for every table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/log/errors/errors.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::gen {

// Error number of a get by a key that the table does not hold.
inline constexpr int64_t kErrNoNotFound = -404;
// Error number of a delete (or change) of a key that the table does not hold.
inline constexpr int64_t kErrNoBadRequest = -400;

// The not-found error of a table: the text (such as "contest 7 not found")
// with the error number and the event ID.
inline errors::Error NotFound(std::string text, int64_t errNo, const LogAugmentor& la) {
  return errors::New(std::move(text), errors::ErrNo(errNo), la);
}

// How one table's loader logs.
struct LoadLines {
  std::string_view things;  // "contests": in "Start loading contests" and "could not load contests"
  // The count line with one %d; empty means things with a capital first
  // letter followed by " loaded [%d]".
  std::string_view countLine = {};
  bool startLine = true;  // log "Start loading <things>" first
  bool wrap = true;       // wrap a store failure with "could not load <things>"
};

// Runs load() (the store's load of the table, giving errors::Result of a
// list of records), turns every record into an item with convert, and logs
// as lines say, with the event ID.
template <class Load, class Convert>
auto LoadTable(const LogAugmentor& la, const LoadLines& lines, Load&& load, Convert&& convert) {
  using Records = std::decay_t<decltype(load().value)>;
  using Item = std::decay_t<decltype(convert(std::declval<typename Records::value_type>()))>;
  using Out = errors::Result<std::vector<Item>>;
  if (lines.startLine) log::Msg("Start loading " + std::string(lines.things), la);
  auto [records, err] = load();
  if (err) {
    if (lines.wrap) {
      err = errors::Wrap(err, errors::Msg("could not load " + std::string(lines.things)));
    }
    return Out{{}, err};
  }
  std::vector<Item> items;
  items.reserve(records.size());
  for (auto& r : records) items.push_back(convert(std::move(r)));
  std::string count(lines.countLine);
  if (count.empty()) {
    count = std::string(lines.things) + " loaded [%d]";
    if (count[0] >= 'a' && count[0] <= 'z') count[0] = static_cast<char>(count[0] - 'a' + 'A');
  }
  log::Msg(helpers::Sprintf(count, items.size()), la);
  return Out{std::move(items), nullptr};
}

// LoadTable for tables that keep the store's records as their items.
template <class Load>
auto LoadTable(const LogAugmentor& la, const LoadLines& lines, Load&& load) {
  return LoadTable(la, lines, std::forward<Load>(load), [](auto&& r) { return std::move(r); });
}

}  // namespace omnix::gen
