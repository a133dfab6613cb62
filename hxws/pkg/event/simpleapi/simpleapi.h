// Simple-API items: named shortcuts that make one request of the event web
// API callable under a long access key. The list lives in the event setting
// "ApiTable"; Command reads, changes and stores it, CreateURL turns an item
// into the internal request path.
//
// The setting is always written as a JSON array of items; reading also takes
// the two older forms, objects keyed by the access key (see
// parseSimpleAPISettings).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/server_info.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::simpleapi {

// The name of the event setting holding the items.
inline constexpr std::string_view kSettingName = "ApiTable";

// What GetOne finds.
struct Found {
  model::SimpleAPIItem item;  // the item; empty when none has the key
  bool found = false;         // whether an item has the key
};

class Command {
 public:
  explicit Command(std::shared_ptr<omnixclient::OmnixClient> ses) : ses_(std::move(ses)) {}

  // The stored items, in their order; an unset setting is an empty list.
  errors::Result<std::vector<model::SimpleAPIItem>> Get();
  // The first item whose key equals key exactly; a missing key is no error.
  errors::Result<Found> GetOne(std::string_view key);
  // Replaces the whole list.
  errors::Error SaveAll(const std::vector<model::SimpleAPIItem>& items);
  // Appends the items, dropping stored ones of the same keys first; a
  // replaced item thus moves to the end.
  errors::Error Save(const std::vector<model::SimpleAPIItem>& items);
  // Removes the items of that key; the list is rewritten even when none had
  // it.
  errors::Error Delete(std::string_view key);

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;  // the per-event session's client
};

// The items of a stored setting text, in any of its three forms: a JSON array
// of items; an object of key to [URL, label, "1" when disabled]; an object of
// key to URL. Items of the two object forms come in the order in which their
// keys first appear in the text.
errors::Result<std::vector<model::SimpleAPIItem>> parseSimpleAPISettings(std::string_view text);

// The internal request path of an item for an event, with the caller's raw
// query and the session ID the request runs under (empty: none).
std::string CreateURL(const model::SimpleAPIItem& item, std::string_view eventID,
                      std::string_view sessionID, std::string_view rawQuery);

}  // namespace omnix::simpleapi
