// WebHooks: the web hook definitions of one open event and the messages they
// post.
//
// A definition names an HTTP endpoint and what makes it fire: a participant
// added or changed, a raw data record newly stored, or the change counters
// raised. The definitions are kept as a JSON array in the event setting
// "WebHooks".
//
//   auto wh = webhooks::NewWebHooks(services);   // loads, registers listeners
//   auto [ids, err] = wh->InsertChange({hook});
//   ... a write job adds a participant: the listener queues a deferred action
//   wh->SendQueue();   // after the job: builds the messages, hands them on
//
// The listeners run on the write job's task and only append deferred actions;
// SendQueue (called after the job and its dependency solving) evaluates the
// filter and the fields, so the values sent are those after the job. The
// messages go to the event's Sender, whose own task posts them one at a time
// with retries; no network work ever happens on a job's task.
//
// Concurrency: itemsMux (writer-preferring) guards the definitions; queueMux
// guards the deferred actions and is held while SendQueue runs them, so that
// listeners firing meanwhile wait. The check-out flag is atomic.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::dependencies {
class Dependencies;
}  // namespace omnix::dependencies
namespace omnix::fields {
class Fields;
}  // namespace omnix::fields
namespace omnix::gen {
class LogAugmentor;
}  // namespace omnix::gen
namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::webhooks {

using model::WebHook;
using model::WebHookMessage;
using model::WebHookType;

// The event setting that holds the definitions.
inline constexpr std::string_view kSettingWebHooks = "WebHooks";

// Whether hook URLs may reach this machine or a cloud host's metadata
// service (helpers::IsLocalMachineAddress: loopback, link-local and
// unspecified addresses and every address of this machine's interfaces, on
// every port). Off by default: an event file is outside input, and its hooks
// must not reach services that trust this machine. Tests that post to a
// receiver on 127.0.0.1 switch it on.
void SetAllowLocalTargets(bool allow);
bool AllowLocalTargets();

// Posts body as "application/json" to url (http or https) within timeout, the
// redirects included. A transport failure, a refused URL or address, or a
// status of 500 and above is an error; every other status is success.
errors::Error PostJSON(const std::string& url, const std::string& body,
                       std::chrono::milliseconds timeout);

// Posts the messages of one event, one after another, on its own task.
class Sender : public std::enable_shared_from_this<Sender> {
 public:
  using SleepFunc = std::function<void(std::chrono::nanoseconds)>;
  using PostFunc = std::function<errors::Error(const std::string& url, const std::string& body)>;

  // Attempts in a row that may fail before failing entries are dropped.
  static constexpr int kMaxFailuresInARow = 20;
  // Above this queue length every further hundred entries are reported.
  static constexpr size_t kQueueWarnLength = 1000;
  // The whole exchange of one message, redirects included.
  static constexpr std::chrono::seconds kSendTimeout{20};
  // A send that takes longer is reported.
  static constexpr std::chrono::seconds kSlowSend{5};

  explicit Sender(std::string eventID);

  // Appends the message; starts the sending task when none runs.
  void Enqueue(WebHookMessage m, std::shared_ptr<const WebHook> wh);

  // Test seams: how the task pauses and how a message is posted.
  void SetSleep(SleepFunc f) { sleep_ = std::move(f); }
  void SetPost(PostFunc f) { post_ = std::move(f); }
  // Waits until no sending task runs; false when limit passed first.
  bool WaitIdle(std::chrono::milliseconds limit);
  size_t QueueLength();

 private:
  struct queueItem {
    WebHookMessage m;                   // the message
    std::shared_ptr<const WebHook> wh;  // the definition it belongs to
  };

  void process();
  errors::Error send(const queueItem& item);

  std::deque<queueItem> queue_;      // waiting messages, in sending order
  std::mutex queueMux_;              // guards queue_ and the idle signal
  std::condition_variable idle_;     // signalled when the task ends
  std::string eventID_;              // for log lines
  std::atomic<int32_t> sending_{0};  // 1 while a sending task runs
  SleepFunc sleep_;                  // pauses the task
  PostFunc post_;                    // posts one message
};

// What the web hooks read of the event; owned by the engine, which outlives
// them.
struct Services {
  memdb::MemDB* memdb = nullptr;                       // the setting "WebHooks", the event ID
  fields::Fields* fields = nullptr;                    // filters and sent fields
  std::shared_ptr<gen::LogAugmentor> logAugmentor;     // the event's log fields
  dependencies::Dependencies* dependencies = nullptr;  // listener lists
};

class WebHooks final : public std::enable_shared_from_this<WebHooks>,
                       public dependencies::ListenerNewModJobID,
                       public dependencies::ListenerParticipantAdded,
                       public dependencies::ListenerParticipantUpdated,
                       public dependencies::ListenerRawDataAdded {
 public:
  explicit WebHooks(Services svc);

  // A copy of the list; the definitions themselves are shared.
  std::vector<std::shared_ptr<const WebHook>> Get();
  // Removes the definition; "webhook not found" (-404) when there is none.
  errors::Error Delete(int64_t id);
  // Adds or replaces the definitions (ID or OrderPos of 0 or below are
  // given the next free value) and returns their IDs in the order given.
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<WebHook>& items);

  void CheckedOutSet(bool out) { fileCheckedOut_.store(out ? 1 : 0); }
  bool CheckedOutGet() const { return fileCheckedOut_.load() == 1; }

  // Runs and empties the deferred actions; called after every write job.
  void SendQueue();

  errors::Error OnNewMobJobID(int64_t modJobID, int64_t modJobIDSettings) override;
  errors::Error OnParticipantAdded(gen::PartID pid) override;
  errors::Error OnParticipantUpdated(gen::PartID pid) override;
  errors::Error OnRawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) override;

  Sender& GetSender() { return *sender_; }

 private:
  friend std::shared_ptr<WebHooks> NewWebHooks(Services svc);
  using action = std::function<void()>;

  errors::Error load();
  errors::Error save();
  void createListeners();
  bool checkFilter(const std::string& filter, gen::PartID pid);
  // Appends an action for every enabled definition that fits.
  void queueFor(const std::function<bool(const WebHook&)>& fits,
                const std::function<action(std::shared_ptr<const WebHook>)>& make);
  // The counters are those the raise announced.
  void modJobIDChanged(const std::shared_ptr<const WebHook>& wh, int64_t general, int64_t settings);
  void participantNewOrUpdated(const std::shared_ptr<const WebHook>& wh, gen::PartID pid);
  void rawdataNew(const std::shared_ptr<const WebHook>& wh, gen::PartID pid,
                  const model::RawData& rd);
  void deliver(const std::shared_ptr<const WebHook>& wh,
               std::map<std::string, variant::Variant, std::less<>> values);

  Services svc_;
  std::string eventID_;                                // the event's ID when built
  std::vector<std::shared_ptr<const WebHook>> items_;  // the definitions, by OrderPos
  helpers::RWLock itemsMux_;                           // guards items_
  bool listenersRegistered_ = false;                   // guarded by itemsMux_ (exclusive)
  std::shared_ptr<Sender> sender_;                     // posts the messages
  std::vector<action> queue_;                          // deferred actions
  std::mutex queueMux_;                                // guards queue_
  std::atomic<int32_t> fileCheckedOut_{0};             // 1: the file is checked out
};

// Loads the definitions (a failure is logged and the definitions read so far
// are kept), creates the sender and registers the listeners when there are
// definitions.
std::shared_ptr<WebHooks> NewWebHooks(Services svc);

}  // namespace omnix::webhooks
