#include "omnixbase/omnixclient/triggers/triggers.h"

#include <atomic>
#include <charconv>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "model/records/raw_data.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient::triggers {

namespace {

// How long the delivery task waits for a push before it looks at the
// pushes kept for new subscriptions.
constexpr auto kIdleWait = std::chrono::milliseconds(20);
// How long a converter offers a message to a caller before it looks whether
// the subscription has ended.
constexpr auto kConverterSlice = std::chrono::milliseconds(100);

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += names[i];
  }
  return out;
}

int64_t positiveID(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 1) return 0;
  return v;
}

// Runs a converter: every message of the private queue converted into the
// caller's queue; the caller's queue closed once the private one is, unless
// the subscription never came about. It starts before the trigger is made,
// so that it already waits when the first message comes.
template <class T, class Convert>
std::shared_ptr<std::atomic<bool>> startConverter(std::shared_ptr<Queue> in,
                                                  std::shared_ptr<helpers::Channel<T>> out,
                                                  Convert convert) {
  auto failed = std::make_shared<std::atomic<bool>>(false);
  std::thread([in = std::move(in), out = std::move(out), convert = std::move(convert), failed] {
    while (auto m = in->Receive()) {
      T v = convert(**m);
      // As long as the caller needs, while the subscription lasts.
      while (!out->Closed() && !out->OfferFor(v, kConverterSlice)) {
        if (in->Closed()) break;
      }
    }
    if (!failed->load()) out->Close();
  }).detach();
  return failed;
}

// Makes the trigger for a typed subscription whose converter already runs.
errors::Result<int64_t> finishTyped(errors::Result<int64_t> created,
                                    const std::shared_ptr<Queue>& priv,
                                    const std::shared_ptr<std::atomic<bool>>& failed) {
  if (created.err) {
    *failed = true;
    priv->Close();
  }
  return created;
}

}  // namespace

bool Subscription::Offer(const Message& m, std::chrono::milliseconds limit) {
  std::lock_guard lock(chMux_);
  if (!ch_) return false;
  return ch_->SendFor(m, limit);
}

void Subscription::CloseQueue() {
  std::lock_guard lock(chMux_);
  if (ch_) ch_->Close();
  ch_.reset();
}

struct Triggers::State {
  mutable helpers::RWLock triggersMux;                        // guards triggers
  std::map<int64_t, std::shared_ptr<Subscription>> triggers;  // trigger ID -> subscription
  std::mutex earlyMu;                                         // guards the three below
  int creating = 0;                                           // Creates waiting for their ID
  std::deque<Message> early;                                  // pushes for unknown IDs meanwhile
  std::deque<std::pair<std::shared_ptr<Subscription>, Message>> backlog;  // early pushes claimed

  std::shared_ptr<Subscription> find(int64_t id) const {
    std::shared_lock lock(triggersMux);
    auto it = triggers.find(id);
    return it == triggers.end() ? nullptr : it->second;
  }

  void closeAll() {
    std::unique_lock lock(triggersMux);
    for (auto& [id, sub] : triggers) sub->CloseQueue();
  }

  // The delivery task: runs until the connection closes its trigger queue.
  void run(const std::shared_ptr<omnixconn::TriggerChan>& chan) {
    for (;;) {
      for (;;) {
        std::pair<std::shared_ptr<Subscription>, Message> item;
        {
          std::lock_guard lock(earlyMu);
          if (backlog.empty()) break;
          item = std::move(backlog.front());
          backlog.pop_front();
        }
        item.first->Offer(item.second, kEarlyOfferTime);
      }
      std::optional<Message> m = chan->ReceiveFor(kIdleWait);
      if (!m) {
        if (chan->Closed()) break;
        continue;
      }
      std::shared_ptr<Subscription> sub;
      {
        std::lock_guard lock(earlyMu);
        sub = find((*m)->TriggerID);
        if (!sub && creating > 0 && early.size() < kMaxEarlyPushes) early.push_back(*m);
      }
      if (sub) sub->Offer(*m, kOfferTime);
    }
    // The connection has ended: every subscriber learns it; the entries stay.
    closeAll();
  }
};

Triggers::Triggers(std::shared_ptr<omnixconn::OmnixConn> conn)
    : conn_(std::move(conn)), state_(std::make_shared<State>()) {}

Triggers::~Triggers() { Close(); }

std::shared_ptr<Triggers> New(std::shared_ptr<omnixconn::OmnixConn> conn) {
  return std::shared_ptr<Triggers>(new Triggers(std::move(conn)));
}

void Triggers::startReceiving() {
  std::call_once(triggerChanStarted_, [&] {
    auto chan = std::make_shared<omnixconn::TriggerChan>(helpers::kRendezvous);
    conn_->SetOnTriggerChan(chan);
    std::thread([state = state_, chan] { state->run(chan); }).detach();
  });
}

errors::Result<int64_t> Triggers::Create(std::shared_ptr<Queue> ch, int64_t triggerType,
                                         int64_t result, int64_t contest,
                                         const std::string& splitName, int64_t exporterID,
                                         const std::vector<std::string>& names,
                                         const std::string& fields, const std::string& filter,
                                         const model::RawDataFilter* rdFilter, int64_t replayFrom) {
  auto req = conn_->Request("trigger/create");
  req.Int("type", triggerType)
      .String("poll", "0")
      .Int("result", result)
      .Int("contest", contest)
      .Int("exporterID", exporterID)
      .String("splitname", splitName)
      .String("names", joinNames(names))
      .String("fields", fields)
      .String("filter", filter)
      .Int("replayFrom", replayFrom);
  if (rdFilter) req.JSON("rdFilter", *rdFilter);
  // Receiving starts before the server knows the trigger, so that a push
  // it sends before its answer is kept for the new subscription.
  startReceiving();
  {
    std::lock_guard lock(state_->earlyMu);
    ++state_->creating;
  }
  auto finish = [&](int64_t id, std::shared_ptr<Subscription> sub) {
    std::lock_guard lock(state_->earlyMu);
    if (sub) {
      std::unique_lock tlock(state_->triggersMux);
      state_->triggers[id] = sub;
    }
    for (auto it = state_->early.begin(); it != state_->early.end();) {
      if (sub && (*it)->TriggerID == id) {
        state_->backlog.emplace_back(sub, *it);
        it = state_->early.erase(it);
      } else {
        ++it;
      }
    }
    if (--state_->creating == 0) state_->early.clear();
  };
  auto [code, body, err] = req.Exec("");
  if (err) {
    finish(0, nullptr);
    return {0, err};
  }
  auto [text, rerr] = omnixconn::ReadAll(body.get());
  const int64_t id = rerr ? 0 : positiveID(text);
  if (id == 0) {
    finish(0, nullptr);
    return {0, errors::New("invalid triggerID creating trigger")};
  }
  finish(id, std::make_shared<Subscription>(std::move(ch)));
  return {id, nullptr};
}

errors::Error Triggers::Delete(int64_t triggerID) {
  std::shared_ptr<Subscription> sub;
  {
    std::unique_lock lock(state_->triggersMux);
    auto it = state_->triggers.find(triggerID);
    if (it != state_->triggers.end()) {
      sub = std::move(it->second);
      state_->triggers.erase(it);
    }
  }
  if (sub) sub->CloseQueue();
  return conn_->Request("trigger/delete").Int("id", triggerID).Exec("").err;
}

errors::Error Triggers::Replay(int64_t triggerID, int64_t from) {
  return conn_->Request("trigger/replay").Int("id", triggerID).Int("from", from).Exec("").err;
}

int Triggers::Count() const {
  std::shared_lock lock(state_->triggersMux);
  return static_cast<int>(state_->triggers.size());
}

std::shared_ptr<Subscription> Triggers::GetTrigger(int64_t triggerID) const {
  return state_->find(triggerID);
}

void Triggers::Close() {
  std::map<int64_t, std::shared_ptr<Subscription>> all;
  {
    std::unique_lock lock(state_->triggersMux);
    all.swap(state_->triggers);
  }
  for (auto& [id, sub] : all) sub->CloseQueue();
}

errors::Result<int64_t> Triggers::CreateExporterTrigger(
    int64_t exporterID, int64_t replayFrom,
    std::shared_ptr<helpers::Channel<ExporterMessage>> out) {
  auto priv = std::make_shared<Queue>(helpers::kRendezvous);
  auto failed = startConverter(priv, std::move(out), [](const job::TriggerResult& t) {
    ExporterMessage m;
    m.Bib = t.Bib;
    m.RawDataID = t.RawDataID;
    ExporterMessageData d;
    // A body that does not decode leaves the members empty.
    if (!json::Unmarshal(t.Data.Bytes, d)) m.Data = std::move(d);
    return m;
  });
  return finishTyped(Create(priv, 5, 0, 0, "", exporterID, {}, "", "", nullptr, replayFrom), priv,
                     failed);
}

errors::Result<int64_t> Triggers::CreateModJobIDTrigger(
    std::shared_ptr<helpers::Channel<ModJobIDs>> out) {
  auto priv = std::make_shared<Queue>(helpers::kRendezvous);
  auto failed = startConverter(priv, std::move(out), [](const job::TriggerResult& t) {
    const omnixconn::ModJobIDPair p = omnixconn::ParseModJobIDs(t.Data.Bytes);
    return ModJobIDs{p.modJobID, p.modJobIDSettings};
  });
  return finishTyped(Create(priv, 8, 0, 0, "", 0, {}, "", "", nullptr, 0), priv, failed);
}

errors::Result<int64_t> Triggers::CreateSettingsTrigger(
    const std::vector<std::string>& names,
    std::shared_ptr<helpers::Channel<variant::VariantMap>> out) {
  auto priv = std::make_shared<Queue>(helpers::kRendezvous);
  auto failed = startConverter(priv, std::move(out), [](const job::TriggerResult& t) {
    variant::VariantMap m;
    if (m.UnmarshalJSON(t.Data.Bytes)) m.clear();
    return m;
  });
  return finishTyped(Create(priv, 9, 0, 0, "", 0, names, "", "", nullptr, 0), priv, failed);
}

}  // namespace omnix::omnixclient::triggers
