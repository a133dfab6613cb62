// Triggers: the subscriptions of one connection to pushed event server
// messages. Create makes a trigger on the server and enters the
// subscriber's queue under its ID; a delivery task takes every push from
// the connection and offers it to that queue for 10 ms (a subscriber that
// is not waiting then misses it).
//
//   auto t = omnixclient::triggers::New(conn);
//   auto q = std::make_shared<triggers::Queue>(helpers::kRendezvous);
//   auto [id, err] = t->Create(q, 4, 0, 0, "", 0, {}, "", "", nullptr, 0);
//   while (auto msg = q->Receive()) ...;  // ends when the subscription ends
//
// A subscription ends (its queue closed) by Delete, Close, or the end of the
// connection; in the last case it stays counted until Delete or Close.
// Pushes that come while a Create is waiting for its trigger's ID are kept
// (at most kMaxEarlyPushes) and handed to the new subscription, so that a
// replay's first messages are not lost.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/helpers/channel.h"
#include "lib/helpers/rwlock.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/variant/variant_map.h"
#include "omnixbase/job/result.h"

namespace omnix::omnixconn {
class OmnixConn;
}
namespace omnix::model {
struct RawDataFilter;
}

namespace omnix::omnixclient::triggers {

// How long a push is offered to its subscriber.
inline constexpr auto kOfferTime = std::chrono::milliseconds(10);
// How long a push kept during a Create is offered to the new subscriber,
// which starts reading only once Create has returned.
inline constexpr auto kEarlyOfferTime = std::chrono::seconds(1);
// Pushes kept while a Create waits for its trigger's ID.
inline constexpr size_t kMaxEarlyPushes = 1000;

using Message = std::shared_ptr<const job::TriggerResult>;
using Queue = helpers::Channel<Message>;

// What an exporter is told to send.
struct ExporterMessageData {
  std::string DestType;  // kind of destination
  std::string Dest;      // the destination
  std::string Data;      // the text to send
  int64_t MTB = 0;       // pause between messages, milliseconds
  int64_t MQL = 0;       // most messages queued

  static constexpr auto JsonFields() {
    using T = ExporterMessageData;
    return std::tuple{json::Field("DestType", &T::DestType), json::Field("Dest", &T::Dest),
                      json::Field("Data", &T::Data), json::Field("MTB", &T::MTB),
                      json::Field("MQL", &T::MQL)};
  }
};

// One message of an exporter trigger.
struct ExporterMessage {
  int64_t Bib = 0;           // the participant's bib
  int64_t RawDataID = 0;     // the raw data record that fired it
  ExporterMessageData Data;  // the message
};

// The event's change counters as a push of type 8 carries them.
struct ModJobIDs {
  int64_t ModJobID = 0;          // changes of the event
  int64_t ModJobIDSettings = 0;  // changes of its settings
};

// One subscription: the subscriber's queue, closed once.
class Subscription {
 public:
  explicit Subscription(std::shared_ptr<Queue> ch) : ch_(std::move(ch)) {}
  // Offers the message for the time; false when not taken or closed.
  bool Offer(const Message& m, std::chrono::milliseconds limit);
  void CloseQueue();

 private:
  std::mutex chMux_;           // makes offering and closing exclude each other
  std::shared_ptr<Queue> ch_;  // the subscriber's queue; empty once closed
};

class Triggers {
 public:
  ~Triggers();
  Triggers(const Triggers&) = delete;
  Triggers& operator=(const Triggers&) = delete;

  // Makes a trigger on the server and subscribes the queue to it: its ID.
  errors::Result<int64_t> Create(std::shared_ptr<Queue> ch, int64_t triggerType, int64_t result,
                                 int64_t contest, const std::string& splitName, int64_t exporterID,
                                 const std::vector<std::string>& names, const std::string& fields,
                                 const std::string& filter, const model::RawDataFilter* rdFilter,
                                 int64_t replayFrom);
  // Ends the subscription here, then deletes the trigger on the server.
  errors::Error Delete(int64_t triggerID);
  // The server pushes the trigger's messages again, from the raw data ID on.
  errors::Error Replay(int64_t triggerID, int64_t from);
  int Count() const;
  std::shared_ptr<Subscription> GetTrigger(int64_t triggerID) const;
  // Ends every subscription; the delivery task ends with the connection.
  void Close();

  // Typed subscriptions: the caller's queue gets the converted messages and
  // is closed after the subscription has ended.
  errors::Result<int64_t> CreateExporterTrigger(
      int64_t exporterID, int64_t replayFrom,
      std::shared_ptr<helpers::Channel<ExporterMessage>> out);
  errors::Result<int64_t> CreateModJobIDTrigger(std::shared_ptr<helpers::Channel<ModJobIDs>> out);
  errors::Result<int64_t> CreateSettingsTrigger(
      const std::vector<std::string>& names,
      std::shared_ptr<helpers::Channel<variant::VariantMap>> out);

 private:
  friend std::shared_ptr<Triggers> New(std::shared_ptr<omnixconn::OmnixConn> conn);
  struct State;
  explicit Triggers(std::shared_ptr<omnixconn::OmnixConn> conn);
  void startReceiving();

  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the connection the triggers live on
  std::shared_ptr<State> state_;                // shared with the delivery task
  std::once_flag triggerChanStarted_;           // the delivery task starts once
};

std::shared_ptr<Triggers> New(std::shared_ptr<omnixconn::OmnixConn> conn);

}  // namespace omnix::omnixclient::triggers
