// Triggers: the client subscriptions of one open event.
//
// A client connection that works on an open event subscribes to what happens
// in it (new times, participants, raw data records, split passings, chat
// messages, raised change counters, saved settings, exporter output) and
// receives one pushed message (job::TriggerResult) per matching change on
// its own connection:
//
//   auto trg = triggers::NewTriggers(services);   // registers its listeners
//   int64_t id = trg->Create(triggers::TriggerNewRawData, 0, 0, "", 0, {"Bib"}, {}, "",
//                            rdFilter, conn.ID(), conn.Sender());
//   ... write jobs store raw data; the listeners dispatch them ...
//   trg->ConnectionClosed(conn.ID());
//
// The registry hears of changes only through the dependency registry's
// listener lists. Raw data records, saved settings and raised change counters
// are dispatched at once, inside the write job; new times and new
// participants are queued and dispatched by SendQueuedTriggers, which the
// write path calls after the dependency solver and the change counters, so
// that the values sent include the change.
//
// Concurrency: every registry operation but Get takes itemsMux exclusively,
// so dispatch to the subscriptions of one event is serialized. Nothing is
// written to the network under it: a subscription's sender only queues the
// message on its connection. queueMux guards the queue alone and is never
// held while a change is dispatched. Delayed exporter data is built on the
// subscription's scheduler task without the registry lock.
//
// Nothing is reported to anybody: a change that a subscription cannot
// evaluate yields no message or a null value.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/codec.h"
#include "model/decimal/decimal.h"
#include "model/records/raw_data.h"
#include "model/variant/variant_map.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/triggers/scheduler.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::dependencies {
class Dependencies;
}  // namespace omnix::dependencies
namespace omnix::fields {
class Fields;
}  // namespace omnix::fields
namespace omnix::gen {
class LogAugmentor;
class Participants;
}  // namespace omnix::gen
namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb
namespace omnix::exporters {
class Exporter;
}  // namespace omnix::exporters

namespace omnix::triggers {

// What a subscription waits for; the codes travel in the create request.
using TriggerType = int64_t;
inline constexpr TriggerType TriggerNewTime = 0;
inline constexpr TriggerType TriggerNewParticipant = 1;
inline constexpr TriggerType TriggerNewChatMessage = 3;
inline constexpr TriggerType TriggerNewRawData = 4;
inline constexpr TriggerType TriggerExporter = 5;
inline constexpr TriggerType TriggerNewRawDataSimple = 6;
inline constexpr TriggerType TriggerNewSplit = 7;
inline constexpr TriggerType TriggerModJobIDSimple = 8;
inline constexpr TriggerType TriggerSettingValue = 9;
inline constexpr TriggerType TriggerNewRawDataV2 = 10;

// The split name of code 7 that watches every split.
inline constexpr std::string_view kAllSplits = "<ALL>";

// The split whose time came from a raw data record with this time, for a
// participant; empty when none. Served by the engine's split calculation.
class SplitNameFinder {
 public:
  virtual ~SplitNameFinder() = default;
  virtual std::string GetSplitNameByRawDataTime(gen::PartID pid, decimal::Decimal time) = 0;
};

// A posted chat message as subscriptions of code 3 receive it.
struct ChatMessage {
  int64_t i = 0;  // message ID
  std::string u;  // user name
  std::string d;  // date text
  std::string m;  // message text

  static constexpr auto JsonFields() {
    using T = ChatMessage;
    return std::tuple{json::Field("i", &T::i), json::Field("u", &T::u), json::Field("d", &T::d),
                      json::Field("m", &T::m)};
  }
};

// What the registry reads of the event. Owned by the engine, which outlives
// the registry; splits may be null (no split is ever found then).
struct Services {
  fields::Fields* fields = nullptr;                    // resolves return fields and filters
  gen::Participants* participants = nullptr;           // bibs of participant numbers
  dependencies::Dependencies* dependencies = nullptr;  // listener lists and the solver
  std::shared_ptr<gen::LogAugmentor> logAugmentor;     // the event's log fields
  SplitNameFinder* splits = nullptr;                   // split names of raw data times
  memdb::MemDB* memdb = nullptr;                       // exporters, timing points, settings
};

class Triggers;

// One subscription.
class Trigger : public std::enable_shared_from_this<Trigger> {
 public:
  Trigger() = default;
  Trigger(const Trigger&) = delete;
  Trigger& operator=(const Trigger&) = delete;
  ~Trigger();

  std::weak_ptr<Triggers> owner;          // the registry that holds it
  TriggerType triggerType = 0;            // the type code
  int64_t ID = 0;                         // unique within the registry
  int64_t ConnectionID = 0;               // the connection that receives its messages
  int64_t ContestID = 0;                  // above 0: only participants of this contest
  int64_t ResultID = 0;                   // code 0, above 0: only times of this result
  std::string SplitName;                  // code 7: the split watched, "<ALL>", or empty
  int64_t ExporterID = 0;                 // code 5: the exporter whose data is built
  std::vector<std::string> Names;         // code 9: the watched settings
  std::string Filter;                     // formula; empty: no filter
  model::RawDataFilter RDFilter;          // codes 4, 5, 6, 10
  std::vector<std::string> ReturnFields;  // field names or formulas the payload carries
  std::atomic<int64_t> ReplayCount{0};    // generation of the replay feeding it

  // Each acts on a change that concerns the type code; true.
  bool NewRawData(gen::PartID pid, const model::RawData& entry, bool isNewRawData);
  bool newTime(gen::PartID pid, int64_t resultID);
  bool newParticipant(gen::PartID pid);
  bool newChatMessage(const ChatMessage& msg);
  bool newMobJodID(int64_t modJobID, int64_t modJobIDSettings);
  bool newSettingValues(const std::string& settingNameUC);

  // Whether the change passes the subscription's checks.
  bool match(gen::PartID pid, int64_t filterResultID, const model::RawData* entry);

  // ---- Payloads ----
  // The result values array.
  std::string compileResultString(gen::PartID pid, int64_t resultID, decimal::Decimal rawDataTime,
                                  const std::string& splitName,
                                  std::shared_ptr<const model::RawData> entry);
  // The added-fields map; none without return fields.
  std::optional<variant::VariantMap> compileAddFields(gen::PartID pid, int64_t resultID,
                                                      decimal::Decimal rawDataTime,
                                                      const std::string& splitName,
                                                      std::shared_ptr<const model::RawData> entry);
  // The exporter data, or none (also when it was scheduled for later).
  std::optional<std::string> createExporterTriggerData(int64_t exporterID,
                                                       std::shared_ptr<const model::RawData> entry,
                                                       gen::PartID pid, int64_t bib, bool noDelay);

  Scheduler& GetScheduler() { return *scheduler_; }

 private:
  friend class Triggers;

  // One slot of the payload: set, or left unset (null, no map entry).
  struct slot {
    bool set = false;
    variant::Variant value;
  };
  std::vector<slot> compileSlots(gen::PartID pid, int64_t resultID, decimal::Decimal rawDataTime,
                                 const std::string& splitName,
                                 std::shared_ptr<const model::RawData> entry);
  fields::FieldPtr getFilterField();
  void setReturnFields();
  bool filterTrue(const fields::FieldPtr& f, gen::PartID pid,
                  std::shared_ptr<const model::RawData> entry);
  void send(std::unique_ptr<job::TriggerResult> msg);
  std::unique_ptr<job::TriggerResult> header(std::string data);
  int64_t bibOf(gen::PartID pid);
  std::string splitNameOf(gen::PartID pid, decimal::Decimal time);
  variant::Variant fieldValue(std::string_view name, gen::PartID pid, gen::GetValueEnv* env);
  std::string trackingQuery(const exporters::Exporter& ex, const model::RawData& entry,
                            gen::PartID pid, int64_t bib);

  Services svc_;                                // the registry's services, copied at create
  job::TriggerSenderFunc sender_;               // queues on the owning connection
  std::unique_ptr<Scheduler> scheduler_;        // delayed exporter data
  std::vector<fields::FieldPtr> returnFields_;  // parsed ReturnFields
  bool returnFieldsParsed_ = false;             // returnFields_ is current
  fields::FieldPtr filterField_;                // parsed Filter; none when empty
  bool filterParsed_ = false;                   // filterField_ is current
};

// The registry of one open event.
class Triggers final : public dependencies::ListenerNewModJobID,
                       public dependencies::ListenerParticipantAdded,
                       public dependencies::ListenerRawDataAdded,
                       public dependencies::ListenerTimeAdded,
                       public dependencies::ListenerSettingChanged,
                       public std::enable_shared_from_this<Triggers> {
 public:
  // Use NewTriggers.
  explicit Triggers(Services svc);
  Triggers(const Triggers&) = delete;
  Triggers& operator=(const Triggers&) = delete;

  // A new subscription; its ID.
  int64_t Create(TriggerType triggerType, int64_t resultID, int64_t contestID,
                 std::string splitName, int64_t exporterID, std::vector<std::string> returnFields,
                 std::vector<std::string> names, std::string filter, model::RawDataFilter rdFilter,
                 int64_t connectionID, job::TriggerSenderFunc sendQueue);
  // triggerID above 0: that subscription of the connection; else all of the
  // connection's. Other connections' subscriptions are never touched.
  void Delete(int64_t connectionID, int64_t triggerID);
  // The subscription when both numbers match.
  std::shared_ptr<Trigger> GetByID(int64_t connectionID, int64_t triggerID);
  // The live list, without copying and without the lock: only while the
  // engine is replaced under the event's exclusive lock.
  std::vector<std::shared_ptr<Trigger>>& Get() { return items_; }
  // Carries subscriptions over from another registry (file overwrite): they
  // parse their fields again on next use, against this registry's services.
  void Set(std::vector<std::shared_ptr<Trigger>> list);
  void ConnectionClosed(int64_t connectionID) { Delete(connectionID, 0); }

  // Hand one change to every subscription, in list order.
  void NewRawData(gen::PartID pid, const model::RawData& entry, bool isNewRawData);
  void NewTime(gen::PartID pid, int64_t resultID);
  void NewParticipant(gen::PartID pid);
  void NewChatMessage(const ChatMessage& msg);
  void NewMobJobID(int64_t modJobID, int64_t modJobIDSettings);
  // Nothing when foreignID is not 0 (a setting of a result or contest).
  void NewSettingValue(const std::string& settingNameUC, int64_t foreignID);
  // Dispatches the queued new times and participants, first in first out,
  // also those queued meanwhile.
  void SendQueuedTriggers();

  // ---- Listeners (never fail) ----
  errors::Error OnNewMobJobID(int64_t modJobID, int64_t modJobIDSettings) override;
  errors::Error OnParticipantAdded(gen::PartID pid) override;
  // Solves first, so that calculated values include the new record.
  errors::Error OnRawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) override;
  errors::Error OnTimeAdded(gen::PartID pid, int64_t resultID) override;
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;

  const Services& services() const { return svc_; }

 private:
  // One deferred change.
  struct triggerQueueItem {
    gen::PartID pid = 0;   // the participant
    int64_t resultID = 0;  // the result of a new time
    int triggertype = 0;   // 0 new time, 1 new participant
  };

  Services svc_;                                 // what the registry reads
  std::vector<std::shared_ptr<Trigger>> items_;  // in order of creation
  std::mutex itemsMux_;                          // guards items_ (exclusive use only)
  int64_t maxID_ = 0;                            // the last ID given
  std::vector<triggerQueueItem> queue_;          // deferred changes
  std::mutex queueMux_;                          // guards queue_
};

// A new registry, registered on the dependency registry's listener lists
// (change counters, participant added, raw data added, time added, setting
// changed). They are never removed: the registry lives as long as the engine.
std::shared_ptr<Triggers> NewTriggers(Services svc);

// ---- Payload helpers ----

// The compact array of a raw data record (code 4): 21 elements, then the
// elements of resultValues (a JSON array) when it holds any.
std::string rawDataJSON(const model::RawData& entry, std::string_view resultValues, int64_t bib);

// Whether a raw data record passes a subscription's raw data filter.
bool rawDataFilterMatches(const model::RawDataFilter& f, const model::RawData& entry);

}  // namespace omnix::triggers
