#include "omnixserver/pkg/events/engine/webhooks/webhooks.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/json/codec.h"
#include "lib/log/log.h"
#include "model/date/time.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/memdb.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::webhooks {

namespace {

using Values = std::map<std::string, variant::Variant, std::less<>>;

}  // namespace

// ---- Sender ---------------------------------------------------------------

Sender::Sender(std::string eventID)
    : eventID_(std::move(eventID)),
      sleep_([](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }),
      post_([](const std::string& url, const std::string& body) {
        return PostJSON(
            url, body, std::chrono::duration_cast<std::chrono::milliseconds>(Sender::kSendTimeout));
      }) {}

void Sender::Enqueue(WebHookMessage m, std::shared_ptr<const WebHook> wh) {
  std::lock_guard lk(queueMux_);
  queue_.push_back({std::move(m), std::move(wh)});
  const size_t n = queue_.size();
  if (n > kQueueWarnLength && n % 100 == 0) {
    log::Warn().Msg("webhook queue length for event " + eventID_ + " is " + std::to_string(n));
  }
  int32_t idle = 0;
  if (sending_.compare_exchange_strong(idle, 1)) {
    // The task keeps the sender alive: it finishes its queue even when the
    // event is closed meanwhile.
    std::thread([self = shared_from_this()] { self->process(); }).detach();
  }
}

bool Sender::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lk(queueMux_);
  return idle_.wait_for(lk, limit, [&] { return sending_.load() == 0; });
}

size_t Sender::QueueLength() {
  std::lock_guard lk(queueMux_);
  return queue_.size();
}

void Sender::process() {
  using std::chrono::nanoseconds;
  nanoseconds pause{0};
  int failures = 0;
  while (true) {
    queueItem item;
    {
      std::lock_guard lk(queueMux_);
      if (queue_.empty()) {
        sending_.store(0);
        idle_.notify_all();
        return;
      }
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    errors::Error err;
    try {
      err = send(item);
    } catch (const std::exception& e) {
      err = errors::New(e.what());
    }
    if (!err) {
      pause = std::chrono::milliseconds(1);
      failures = 0;
    } else {
      log::Error().Msg("error sending webhook message: " + err->Error());
      if (pause.count() == 0) {
        pause = std::chrono::seconds(1);
      } else if (pause < std::chrono::seconds(60)) {
        pause *= 2;
      }
      ++failures;
      if (failures < kMaxFailuresInARow) {
        std::lock_guard lk(queueMux_);
        queue_.push_back(std::move(item));
      }
    }
    sleep_(pause);
  }
}

errors::Error Sender::send(const queueItem& item) {
  if (item.wh->URL.empty()) return nullptr;
  const auto start = std::chrono::steady_clock::now();
  errors::Error err;
  auto [body, merr] = json::Marshal(item.m);
  if (merr) {
    err = merr;
  } else {
    err = post_(item.wh->URL, body);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  if (took > kSlowSend) {
    log::Warn().Msg(
        "Took " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
        "ms to send webhook for event " + eventID_);
  }
  return err;
}

// ---- Definitions ------------------------------------------------------------

WebHooks::WebHooks(Services svc) : svc_(std::move(svc)) {}

std::shared_ptr<WebHooks> NewWebHooks(Services svc) {
  auto w = std::make_shared<WebHooks>(std::move(svc));
  if (errors::Error err = w->load()) {
    if (w->svc_.logAugmentor) {
      log::Error().Err(err, "error loading webhooks", *w->svc_.logAugmentor);
    } else {
      log::Error().Err(err, "error loading webhooks");
    }
  }
  if (w->svc_.memdb) w->eventID_ = w->svc_.memdb->Settings()->EventID();
  w->sender_ = std::make_shared<Sender>(w->eventID_);
  std::lock_guard lk(w->itemsMux_);
  w->createListeners();
  return w;
}

errors::Error WebHooks::load() {
  if (!svc_.memdb) return nullptr;
  auto [v, err] = svc_.memdb->Settings()->GetValue(kSettingWebHooks);
  if (err) return err;
  const std::string text = variant::ToString(v);
  if (text.empty()) return nullptr;
  std::vector<WebHook> list;
  errors::Error jerr = json::Unmarshal(text, list);
  // A record of the wrong form is skipped by the codec; what was read stays.
  for (WebHook& h : list) items_.push_back(std::make_shared<const WebHook>(std::move(h)));
  if (jerr) return jerr;
  if (svc_.logAugmentor) {
    log::Info().Msg(helpers::Sprintf("WebHooks loaded [%d]", items_.size()), *svc_.logAugmentor);
  } else {
    log::Info().Msg(helpers::Sprintf("WebHooks loaded [%d]", items_.size()));
  }
  return nullptr;
}

errors::Error WebHooks::save() {
  std::vector<WebHook> list;
  list.reserve(items_.size());
  for (const auto& h : items_) list.push_back(*h);
  auto [text, jerr] = json::Marshal(list);
  if (jerr) return jerr;
  if (svc_.memdb) {
    auto [changed, err] =
        svc_.memdb->Settings()->SaveValue(kSettingWebHooks, variant::RString(text), 0, 0);
    (void)changed;
    if (err) return err;
  }
  createListeners();
  return nullptr;
}

void WebHooks::createListeners() {
  if (listenersRegistered_ || items_.empty() || !svc_.dependencies) return;
  dependencies::Listeners& l = svc_.dependencies->Listeners();
  auto self = shared_from_this();
  l.AddNewModJobIDListener(self);
  l.AddParticipantAddedListener(self);
  l.AddParticipantUpdatedListener(self);
  l.AddRawDataAddedListener(self);
  listenersRegistered_ = true;
}

std::vector<std::shared_ptr<const WebHook>> WebHooks::Get() {
  std::shared_lock lk(itemsMux_);
  return items_;
}

errors::Error WebHooks::Delete(int64_t id) {
  std::lock_guard lk(itemsMux_);
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const std::shared_ptr<const WebHook>& h) { return h->ID == id; });
  if (it == items_.end()) return errors::New("webhook not found", errors::ErrNo(-404));
  items_.erase(it);
  return save();
}

errors::Result<std::vector<int64_t>> WebHooks::InsertChange(const std::vector<WebHook>& items) {
  std::lock_guard lk(itemsMux_);
  std::vector<int64_t> ids;
  ids.reserve(items.size());
  for (const WebHook& given : items) {
    auto h = std::make_shared<WebHook>(given);
    if (h->ID <= 0) {
      int64_t maxID = 0;
      for (const auto& x : items_) maxID = std::max(maxID, x->ID);
      h->ID = maxID + 1;
    }
    if (h->OrderPos <= 0) {
      int64_t maxPos = 0;
      for (const auto& x : items_) maxPos = std::max(maxPos, x->OrderPos);
      h->OrderPos = maxPos + 1;
    }
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const std::shared_ptr<const WebHook>& x) { return x->ID == h->ID; });
    if (it != items_.end()) {
      *it = h;
    } else {
      items_.push_back(h);
    }
    ids.push_back(h->ID);
  }
  std::stable_sort(
      items_.begin(), items_.end(),
      [](const std::shared_ptr<const WebHook>& a, const std::shared_ptr<const WebHook>& b) {
        return a->OrderPos < b->OrderPos;
      });
  if (errors::Error err = save()) return {{}, err};
  return {std::move(ids), nullptr};
}

// ---- Listeners ----------------------------------------------------------------

void WebHooks::queueFor(const std::function<bool(const WebHook&)>& fits,
                        const std::function<action(std::shared_ptr<const WebHook>)>& make) {
  if (fileCheckedOut_.load() == 1) return;
  std::shared_lock lk(itemsMux_);
  for (const auto& h : items_) {
    if (h->Disabled || !fits(*h)) continue;
    std::lock_guard qk(queueMux_);
    queue_.push_back(make(h));
  }
}

errors::Error WebHooks::OnNewMobJobID(int64_t modJobID, int64_t modJobIDSettings) {
  queueFor(
      [&](const WebHook& h) {
        return h.Type == model::WebHookTypeModJobID ||
               (h.Type == model::WebHookTypeModJobIDSettings && modJobID == modJobIDSettings);
      },
      [=, this](std::shared_ptr<const WebHook> h) -> action {
        return [=, this] { modJobIDChanged(h, modJobID, modJobIDSettings); };
      });
  return nullptr;
}

errors::Error WebHooks::OnParticipantAdded(gen::PartID pid) {
  queueFor([](const WebHook& h) { return h.Type == model::WebHookTypeParticipantNew; },
           [this, pid](std::shared_ptr<const WebHook> h) -> action {
             return [this, h, pid] { participantNewOrUpdated(h, pid); };
           });
  return nullptr;
}

errors::Error WebHooks::OnParticipantUpdated(gen::PartID pid) {
  queueFor([](const WebHook& h) { return h.Type == model::WebHookTypeParticipantUpdated; },
           [this, pid](std::shared_ptr<const WebHook> h) -> action {
             return [this, h, pid] { participantNewOrUpdated(h, pid); };
           });
  return nullptr;
}

errors::Error WebHooks::OnRawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) {
  if (!isNew) return nullptr;
  queueFor([](const WebHook& h) { return h.Type == model::WebHookTypeRawDataNew; },
           [this, pid, &rd](std::shared_ptr<const WebHook> h) -> action {
             return [this, h, pid, rd] { rawdataNew(h, pid, rd); };
           });
  return nullptr;
}

// ---- Deferred actions -----------------------------------------------------------

void WebHooks::SendQueue() {
  std::lock_guard lk(queueMux_);
  for (action& a : queue_) {
    // One failing action must not keep the others from running.
    try {
      a();
    } catch (const std::exception& e) {
      log::Error().Msg(std::string("webhook action failed: ") + e.what());
    }
  }
  queue_.clear();
}

bool WebHooks::checkFilter(const std::string& filter, gen::PartID pid) {
  if (filter.empty()) return true;
  if (!svc_.fields) return false;
  fields::FieldPtr f = svc_.fields->GetField(filter, nullptr);
  if (!f) return false;
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  const variant::Variant v = f->GetValue(pid, env.get());
  if (v.IsEmpty()) return false;
  return v.toBool();
}

void WebHooks::deliver(const std::shared_ptr<const WebHook>& wh, Values values) {
  WebHookMessage m;
  m.EventID = eventID_;
  m.WebHookID = wh->ID;
  m.TimeStamp = date::Now();
  m.Values = std::move(values);
  sender_->Enqueue(std::move(m), wh);
}

void WebHooks::modJobIDChanged(const std::shared_ptr<const WebHook>& wh, int64_t general,
                               int64_t settings) {
  if (!checkFilter(wh->Filter, 0)) return;
  Values v;
  v["ModJobID"] = variant::RInt(general);
  v["ModJobIDSettings"] = variant::RInt(settings);
  deliver(wh, std::move(v));
}

void WebHooks::participantNewOrUpdated(const std::shared_ptr<const WebHook>& wh, gen::PartID pid) {
  if (!checkFilter(wh->Filter, pid)) return;
  Values v;
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  auto valueOf = [&](const std::string& name) -> variant::Variant {
    if (!svc_.fields) return {};
    fields::FieldPtr f = svc_.fields->GetField(name, nullptr);
    if (!f) return {};
    return f->GetValue(pid, env.get());
  };
  if (wh->Fields.empty()) {
    v["Bib"] = valueOf("Bib");
  } else {
    for (const std::string& name : wh->Fields) v[name] = valueOf(name);
  }
  deliver(wh, std::move(v));
}

void WebHooks::rawdataNew(const std::shared_ptr<const WebHook>& wh, gen::PartID pid,
                          const model::RawData& rd) {
  if (!checkFilter(wh->Filter, pid)) return;
  Values v;
  if (wh->Fields.empty()) {
    v["ID"] = variant::RInt(rd.ID);
  } else {
    std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
    for (const std::string& name : wh->Fields) {
      fields::FieldPtr f = svc_.fields ? svc_.fields->GetField(name, nullptr) : nullptr;
      v[name] = f ? f->GetValue(pid, env.get()) : variant::Variant();
    }
  }
  deliver(wh, std::move(v));
}

}  // namespace omnix::webhooks
