// Chat: the text messages that the people working on one open event send
// each other, and who looked at the chat during the last minute.
//
// The messages live in the event setting "ChatMessages" (a JSON array, oldest
// first; files of older programs may hold a sequence of XML "msg" elements,
// which is read and replaced by JSON at the next post), so they survive
// closing the event. At most kMaxMessages are kept. Every post is pushed to
// the chat subscriptions of the trigger registry at once.
//
//   chat::Chat c(engine->Settings, engine->Triggers);
//   c.PostMessage("anna", "start in 5 minutes");
//   auto [msgs, err] = c.GetMessages(0);
//
// Saving a message is no write job: it raises no change counter and is not
// forwarded. Lock order: the chat item, then the trigger registry's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/server_info.h"
#include "omnixserver/pkg/events/memdb/gen/locked/item.h"

namespace omnix::engine {
class Settings;
}
namespace omnix::triggers {
class Triggers;
}

namespace omnix::chat {

// How many messages the chat keeps after a post.
inline constexpr size_t kMaxMessages = 500;
// How long a message text may be, in bytes; longer texts are cut.
inline constexpr size_t kMaxMessageBytes = 10000;
// How long a user counts as present after asking for the user list.
inline constexpr std::chrono::seconds kUserPresence{60};
// How long the loaded chat stays in memory without use.
inline constexpr std::chrono::seconds kCacheTime{600};

class Chat {
 public:
  using Clock = std::chrono::system_clock;

  Chat(std::shared_ptr<engine::Settings> settings, std::shared_ptr<triggers::Triggers> triggers,
       std::chrono::nanoseconds cacheTime = kCacheTime);

  // The messages with an ID of minID or more, oldest first.
  errors::Result<std::vector<model::ChatMessage>> GetMessages(int64_t minID);
  // Adds a message with the next ID and the local time now, pushes it to the
  // subscribers and stores the chat; the store's error is returned (the
  // message then stays in memory only).
  errors::Error PostMessage(const std::string& username, std::string m);
  // Notes name as present now and answers every user seen within the last
  // minute, name included, ordered by name.
  errors::Result<std::vector<std::string>> GetUsers(const std::string& name);

  void ReduceMem() { item_.ReduceMem(); }
  bool IsLoaded() const { return item_.IsLoaded(); }

  // Replaces the clock (tests).
  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

 private:
  // The loaded chat.
  struct data {
    std::vector<model::ChatMessage> items;           // oldest first
    int64_t maxID = 0;                               // highest ID given so far
    std::map<std::string, Clock::time_point> users;  // last user-list request per user
  };

  errors::Result<std::shared_ptr<data>> loader();
  errors::Error save(const data& d);

  std::shared_ptr<engine::Settings> settings_;    // holds "ChatMessages"
  std::shared_ptr<triggers::Triggers> triggers_;  // pushes new messages
  std::function<Clock::time_point()> now_;        // the clock
  locked::Item<std::shared_ptr<data>> item_;      // the chat, loaded on first use
};

// The local time t as the chat writes it: 2024-05-01T13:05:09+0200.
std::string FormatPostingTime(Chat::Clock::time_point t);

}  // namespace omnix::chat
