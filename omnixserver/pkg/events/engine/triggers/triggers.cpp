#include "omnixserver/pkg/events/engine/triggers/triggers.h"

#include <algorithm>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::triggers {

// ---- Registry -------------------------------------------------------------

Triggers::Triggers(Services svc) : svc_(std::move(svc)) {}

std::shared_ptr<Triggers> NewTriggers(Services svc) {
  auto t = std::make_shared<Triggers>(std::move(svc));
  if (t->services().dependencies) {
    dependencies::Listeners& l = t->services().dependencies->Listeners();
    l.AddNewModJobIDListener(t);
    l.AddParticipantAddedListener(t);
    l.AddRawDataAddedListener(t);
    l.AddTimeAddedListener(t);
    l.AddSettingChangedListener(t);
  }
  return t;
}

int64_t Triggers::Create(TriggerType triggerType, int64_t resultID, int64_t contestID,
                         std::string splitName, int64_t exporterID,
                         std::vector<std::string> returnFields, std::vector<std::string> names,
                         std::string filter, model::RawDataFilter rdFilter, int64_t connectionID,
                         job::TriggerSenderFunc sendQueue) {
  std::lock_guard lk(itemsMux_);
  const int64_t id = ++maxID_;
  auto t = std::make_shared<Trigger>();
  t->owner = weak_from_this();
  t->triggerType = triggerType;
  t->ID = id;
  t->ConnectionID = connectionID;
  t->ContestID = contestID;
  t->ResultID = resultID;
  t->SplitName = std::move(splitName);
  t->ExporterID = exporterID;
  t->Names = std::move(names);
  t->Filter = std::move(filter);
  t->RDFilter = std::move(rdFilter);
  t->ReturnFields = std::move(returnFields);
  t->svc_ = svc_;
  t->sender_ = std::move(sendQueue);
  t->scheduler_ = std::make_unique<Scheduler>();
  items_.push_back(t);
  log::Msg(
      helpers::Sprintf("Trigger defined, ID: %d, Type: %d, Result: %d, Contest: %d, Exporter: %d, "
                       "Filter: %s, Connection: %d",
                       id, triggerType, resultID, contestID, exporterID, t->Filter, connectionID),
      *svc_.logAugmentor);
  return id;
}

void Triggers::Delete(int64_t connectionID, int64_t triggerID) {
  std::lock_guard lk(itemsMux_);
  for (size_t i = items_.size(); i-- > 0;) {
    const std::shared_ptr<Trigger>& t = items_[i];
    if (t->ConnectionID != connectionID || (triggerID > 0 && t->ID != triggerID)) continue;
    t->ReplayCount = 0;
    t->scheduler_->Stop();
    const int64_t id = t->ID;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    log::Msg("Trigger deleted, ID " + std::to_string(id), *svc_.logAugmentor);
  }
}

std::shared_ptr<Trigger> Triggers::GetByID(int64_t connectionID, int64_t triggerID) {
  std::lock_guard lk(itemsMux_);
  for (const std::shared_ptr<Trigger>& t : items_) {
    if (t->ConnectionID == connectionID && t->ID == triggerID) return t;
  }
  return nullptr;
}

void Triggers::Set(std::vector<std::shared_ptr<Trigger>> list) {
  for (const std::shared_ptr<Trigger>& t : list) {
    t->returnFieldsParsed_ = false;
    t->filterParsed_ = false;
    t->returnFields_.clear();
    t->filterField_ = nullptr;
    t->owner = weak_from_this();
    t->svc_ = svc_;
  }
  std::lock_guard lk(itemsMux_);
  items_ = std::move(list);
}

void Triggers::NewRawData(gen::PartID pid, const model::RawData& entry, bool isNewRawData) {
  std::lock_guard lk(itemsMux_);
  for (const std::shared_ptr<Trigger>& t : items_) t->NewRawData(pid, entry, isNewRawData);
}

void Triggers::NewTime(gen::PartID pid, int64_t resultID) {
  std::lock_guard lk(itemsMux_);
  for (const std::shared_ptr<Trigger>& t : items_) t->newTime(pid, resultID);
}

void Triggers::NewParticipant(gen::PartID pid) {
  std::lock_guard lk(itemsMux_);
  for (const std::shared_ptr<Trigger>& t : items_) t->newParticipant(pid);
}

void Triggers::NewChatMessage(const ChatMessage& msg) {
  std::lock_guard lk(itemsMux_);
  for (const std::shared_ptr<Trigger>& t : items_) t->newChatMessage(msg);
}

void Triggers::NewMobJobID(int64_t modJobID, int64_t modJobIDSettings) {
  std::lock_guard lk(itemsMux_);
  for (const std::shared_ptr<Trigger>& t : items_) t->newMobJodID(modJobID, modJobIDSettings);
}

void Triggers::NewSettingValue(const std::string& settingNameUC, int64_t foreignID) {
  if (foreignID != 0) return;
  std::lock_guard lk(itemsMux_);
  for (const std::shared_ptr<Trigger>& t : items_) t->newSettingValues(settingNameUC);
}

void Triggers::SendQueuedTriggers() {
  // The queue is taken over as a whole and dispatched in order; what is
  // queued meanwhile forms the next batch. Taking one item at a time from
  // the front would move the rest of the queue each time (an import queues
  // one item per new participant).
  std::vector<triggerQueueItem> batch;
  for (;;) {
    batch.clear();
    {
      std::lock_guard lk(queueMux_);
      if (queue_.empty()) return;
      batch.swap(queue_);
    }
    for (const triggerQueueItem& item : batch) {
      if (item.triggertype == 0) {
        NewTime(item.pid, item.resultID);
      } else {
        NewParticipant(item.pid);
      }
    }
  }
}

errors::Error Triggers::OnNewMobJobID(int64_t modJobID, int64_t modJobIDSettings) {
  NewMobJobID(modJobID, modJobIDSettings);
  return nullptr;
}

errors::Error Triggers::OnParticipantAdded(gen::PartID pid) {
  std::lock_guard lk(queueMux_);
  queue_.push_back({pid, 0, 1});
  return nullptr;
}

errors::Error Triggers::OnRawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) {
  if (svc_.dependencies) svc_.dependencies->Solve();
  NewRawData(pid, rd, isNew);
  return nullptr;
}

errors::Error Triggers::OnTimeAdded(gen::PartID pid, int64_t resultID) {
  std::lock_guard lk(queueMux_);
  queue_.push_back({pid, resultID, 0});
  return nullptr;
}

errors::Error Triggers::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  NewSettingValue(nameUpper, foreignID);
  return nullptr;
}

// ---- Subscription: dispatch -------------------------------------------------

Trigger::~Trigger() = default;

std::unique_ptr<job::TriggerResult> Trigger::header(std::string data) {
  auto r = std::make_unique<job::TriggerResult>();
  r->TriggerID = ID;
  r->Data.Bytes = std::move(data);
  return r;
}

void Trigger::send(std::unique_ptr<job::TriggerResult> msg) {
  if (sender_) sender_(std::move(msg));
}

int64_t Trigger::bibOf(gen::PartID pid) {
  if (pid == 0 || !svc_.participants) return 0;
  auto [bib, err] = svc_.participants->BibByPID(pid);
  return err ? 0 : bib;
}

std::string Trigger::splitNameOf(gen::PartID pid, decimal::Decimal time) {
  if (!svc_.splits) return "";
  return svc_.splits->GetSplitNameByRawDataTime(pid, time);
}

bool Trigger::newTime(gen::PartID pid, int64_t resultID) {
  if (triggerType != TriggerNewTime) return true;
  if (!match(pid, resultID, nullptr)) return true;
  auto msg = header(compileResultString(pid, resultID, decimal::Decimal(), "", nullptr));
  msg->Result = resultID;
  msg->Bib = bibOf(pid);
  send(std::move(msg));
  return true;
}

bool Trigger::newParticipant(gen::PartID pid) {
  if (triggerType != TriggerNewParticipant) return true;
  if (!match(pid, 0, nullptr)) return true;
  auto msg = header(compileResultString(pid, 0, decimal::Decimal(), "", nullptr));
  msg->Bib = bibOf(pid);
  send(std::move(msg));
  return true;
}

bool Trigger::newChatMessage(const ChatMessage& msg) {
  if (triggerType != TriggerNewChatMessage) return true;
  auto [data, err] = json::Marshal(msg);
  if (err) return true;
  send(header(std::move(data)));
  return true;
}

bool Trigger::newMobJodID(int64_t modJobID, int64_t modJobIDSettings) {
  if (triggerType != TriggerModJobIDSimple) return true;
  send(header(std::to_string(modJobID) + ";" + std::to_string(modJobIDSettings)));
  return true;
}

bool Trigger::newSettingValues(const std::string& settingNameUC) {
  if (triggerType != TriggerSettingValue) return true;
  for (const std::string& name : Names) {
    if (!helpers::EqualFold(name, settingNameUC) &&
        !(helpers::EqualFold(name, "UTCOffset") && settingNameUC == "EVENTTIMEZONE")) {
      continue;
    }
    variant::Variant v;
    if (svc_.memdb) v = svc_.memdb->Settings()->GetValueNoError(name);
    std::string data = "{";
    json::AppendString(data, name);
    data += ':';
    if (v.AppendMarshalJSON(data)) return true;
    data += '}';
    send(header(std::move(data)));
    return true;
  }
  return true;
}

bool Trigger::NewRawData(gen::PartID pid, const model::RawData& entry, bool isNewRawData) {
  switch (triggerType) {
    case TriggerNewRawData:
    case TriggerExporter:
    case TriggerNewRawDataSimple:
    case TriggerNewSplit:
    case TriggerNewRawDataV2:
      break;
    default:
      return true;
  }
  if (!match(pid, 0, &entry)) return true;
  auto rec = std::make_shared<const model::RawData>(entry);
  const int64_t bib = bibOf(pid);
  std::unique_ptr<job::TriggerResult> msg;
  switch (triggerType) {
    case TriggerNewRawData:
      msg = header(rawDataJSON(entry, compileResultString(pid, 0, entry.Time, "", rec), bib));
      break;
    case TriggerNewRawDataSimple:
      msg = header(compileResultString(pid, 0, entry.Time, "", rec));
      break;
    case TriggerNewRawDataV2: {
      model::RawDataWithAdditionalFields full;
      static_cast<model::RawData&>(full) = entry;
      full.Bib = bib;
      if (auto m = compileAddFields(pid, 0, entry.Time, "", rec)) full.Fields = std::move(*m);
      auto [data, err] = json::Marshal(full);
      if (err) return true;
      msg = header(std::move(data));
      break;
    }
    case TriggerExporter: {
      std::optional<std::string> data = createExporterTriggerData(ExporterID, rec, pid, bib, false);
      if (!data) return true;
      msg = header(std::move(*data));
      break;
    }
    case TriggerNewSplit: {
      if (!isNewRawData) return true;
      std::string split = splitNameOf(pid, entry.Time);
      msg = header(compileResultString(pid, 0, decimal::Decimal(), split, nullptr));
      msg->SplitName = std::move(split);
      break;
    }
  }
  msg->RawDataID = entry.ID;
  msg->Bib = bib;
  send(std::move(msg));
  return true;
}

// ---- Matching --------------------------------------------------------------

fields::FieldPtr Trigger::getFilterField() {
  if (!filterParsed_) {
    filterField_ =
        Filter.empty() || !svc_.fields ? nullptr : svc_.fields->GetField(Filter, nullptr);
    filterParsed_ = true;
  }
  return filterField_;
}

bool Trigger::filterTrue(const fields::FieldPtr& f, gen::PartID pid,
                         std::shared_ptr<const model::RawData> entry) {
  if (!f) return false;
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  env->CurrentRawDataEntry = std::move(entry);
  return f->GetValue(pid, env.get()).toBool();
}

variant::Variant Trigger::fieldValue(std::string_view name, gen::PartID pid,
                                     gen::GetValueEnv* env) {
  if (!svc_.fields) return {};
  fields::FieldPtr f = svc_.fields->GetField(name, nullptr);
  if (!f) return {};
  return f->GetValue(pid, env);
}

bool Trigger::match(gen::PartID pid, int64_t filterResultID, const model::RawData* entry) {
  if (ContestID > 0) {
    if (pid == 0) return false;
    if (fieldValue("Contest", pid, nullptr).toInt() != ContestID) return false;
  }
  std::shared_ptr<const model::RawData> rec =
      entry ? std::make_shared<const model::RawData>(*entry) : nullptr;
  switch (triggerType) {
    case TriggerNewTime: {
      if (ResultID > 0 && ResultID != filterResultID) return false;
      if (Filter.empty()) return true;
      if (pid == 0) return false;
      std::string text = Filter;
      const std::string placeholder = "[InsertResult]";
      const std::string id = std::to_string(ResultID);
      for (size_t at = text.find(placeholder); at != std::string::npos;
           at = text.find(placeholder, at + id.size())) {
        text.replace(at, placeholder.size(), id);
      }
      return svc_.fields && filterTrue(svc_.fields->GetField(text, nullptr), pid, nullptr);
    }
    case TriggerNewParticipant:
      if (Filter.empty()) return true;
      if (pid == 0) return false;
      return filterTrue(getFilterField(), pid, nullptr);
    case TriggerNewRawData:
    case TriggerExporter:
    case TriggerNewRawDataSimple:
    case TriggerNewRawDataV2:
      if (!entry || !rawDataFilterMatches(RDFilter, *entry)) return false;
      if (Filter.empty()) return true;
      return filterTrue(getFilterField(), pid, rec);
    case TriggerNewSplit: {
      if (!Filter.empty()) {
        if (pid == 0 || !filterTrue(getFilterField(), pid, rec)) return false;
      }
      if (SplitName.empty()) return true;
      if (pid == 0 || !entry) return false;
      const std::string found = splitNameOf(pid, entry->Time);
      return !found.empty() && (found == SplitName || SplitName == kAllSplits);
    }
    default:
      return true;
  }
}

namespace {

template <class T, class F>
bool anyOf(const std::vector<T>& list, F&& pred) {
  return list.empty() || std::any_of(list.begin(), list.end(), pred);
}

}  // namespace

bool rawDataFilterMatches(const model::RawDataFilter& f, const model::RawData& e) {
  const model::Passing& p = e.Passing;
  return anyOf(f.DeviceID,
               [&](const std::string& s) { return helpers::EqualFold(s, p.DeviceID); }) &&
         anyOf(f.Vodiruvizad,
               [&](const std::string& s) { return helpers::EqualFold(s, p.Vodiruvizad); }) &&
         anyOf(f.TimingPoint,
               [&](const std::string& s) {
                 auto [n, err] = helpers::ParseInt(s, 10, 64);
                 if (!err) return n == e.Result;
                 return helpers::EqualFold(s, e.TimingPoint);
               }) &&
         anyOf(f.OrderID, [&](int64_t v) { return v == p.OrderID; }) &&
         anyOf(f.Hits, [&](int64_t v) { return v == p.Hits; }) &&
         anyOf(f.LoopID, [&](uint8_t v) { return v == p.LoopID; }) &&
         anyOf(f.Channel, [&](uint8_t v) { return v == p.Channel; }) &&
         anyOf(f.Battery, [&](const decimal::Decimal& v) { return v == p.Battery; }) &&
         anyOf(f.Port, [&](int64_t v) { return v == p.Port; }) &&
         anyOf(f.StatusFlags,
               [&](int64_t v) {
                 // Division truncates toward zero, so negative flags satisfy nothing.
                 const int64_t flags = p.StatusFlags;
                 switch (v) {
                   case 1:
                     return (flags / 64) % 2 == 1;
                   case 2:
                     return (flags / 8) % 8 > 0;
                   case 3:
                     return flags % 8 > 0;
                   default:
                     return false;
                 }
               }) &&
         anyOf(f.IsMarker, [&](bool v) { return v == p.IsMarker; });
}

}  // namespace omnix::triggers
