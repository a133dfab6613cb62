#include "hxws/pkg/event/event_conn.h"

#include <charconv>
#include <map>
#include <utility>

#include "lib/log/log.h"
#include "model/variant/variant.h"
#include "omnixbase/job/job.h"

namespace omnix::event {

namespace {

// Every job of opening and checking waits this long for its answer.
constexpr std::chrono::seconds kJobTimeout{60};

}  // namespace

bool CompatibilityMode(std::string_view eventID) {
  std::string_view digits = eventID;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
  // "+-5" is no integer.
  if (eventID.size() > digits.size() && digits.front() == '-') return false;
  return n < kCompatibilityBelow;
}

errors::Result<std::shared_ptr<omnixclient::OmnixClient>> NewOmnixClientWithLogin(
    const std::string& serverName, int serverPort, const std::string& token,
    const std::string& language, std::function<void()> onDisconnect) {
  auto client = omnixclient::OmnixClient::New();
  client->SetOnDisconnect(std::move(onDisconnect));
  if (errors::Error err = client->Connect(serverName, serverPort, 0)) return {nullptr, err};
  if (errors::Error err = client->LoginAuthToken(token, language)) {
    client->Close();
    return {nullptr, errors::WithMsg(err, "login failed")};
  }
  return {std::move(client), nullptr};
}

EventConn::EventConn(std::string eventID, std::string fileName, std::string dataPath, Clock clock)
    : eventID_(std::move(eventID)),
      fileName_(std::move(fileName)),
      dataPath_(std::move(dataPath)),
      now_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {
  lastUse_ = now_();
  openSince_ = lastUse_;
}

EventConn::~EventConn() {
  if (auto c = client_.exchange(nullptr)) c->Close();
}

std::shared_ptr<EventConn> EventConn::NewEventConn(std::string eventID, std::string dataPath,
                                                   Clock clock) {
  log::Info().EventID(eventID).Msg("Creating new eventConn for " + eventID);
  return std::shared_ptr<EventConn>(
      new EventConn(std::move(eventID), "", std::move(dataPath), std::move(clock)));
}

errors::Result<std::shared_ptr<EventConn>> EventConn::NewEventConnFromFile(
    const std::string& fileName, std::string dataPath, bool createNewFile) {
  std::shared_ptr<EventConn> ec(new EventConn("", fileName, std::move(dataPath), nullptr));
  auto client = omnixclient::OmnixClient::New();
  client->SetOnDisconnect(ec->onDisconnect(client));
  client->SetConnName("HXWS");
  omnixconn::StartResult r =
      createNewFile ? client->StartConnectNew(fileName, true) : client->StartConnectOpen(fileName);
  if (r.err) {
    client->Close();
    return {nullptr, r.err};
  }
  ec->eventID_ = std::move(r.text);
  ec->omnixProcessID_ = r.pid;
  std::lock_guard lock(ec->openM_);
  ec->init(client);
  if (!client->Connected()) {
    ec->client_.store(nullptr);
    client->Close();
    return {nullptr, errors::New("connection lost while opening " + fileName)};
  }
  return {std::move(ec), nullptr};
}

std::function<void()> EventConn::onDisconnect(std::weak_ptr<omnixclient::OmnixClient> client) {
  return [weak = weak_from_this(), client = std::move(client)] {
    std::shared_ptr<EventConn> self = weak.lock();
    if (!self) return;
    log::Warn().EventID(self->eventID_).Msg("Omnix disconnected");
    // A client that is not (or no longer) the session's is one that a
    // failing Open is closing while it holds the lock: waiting for the lock
    // here would keep that Open from ever finishing its close.
    std::shared_ptr<omnixclient::OmnixClient> mine = client.lock();
    if (!mine || self->client_.load() != mine) return;
    self->closeClient(mine.get());
  };
}

void EventConn::init(std::shared_ptr<omnixclient::OmnixClient> client) {
  const bool compat = CompatibilityMode(eventID_);
  auto f = std::make_shared<Features>();
  f->Pictures = std::make_shared<pictures::Command>(client, dataPath_, eventID_);
  f->Certificates = std::make_shared<certificates::Command>(client, f->Pictures, compat);
  f->CertificateSets =
      std::make_shared<certificatesets::Command>(client, f->Pictures, f->Certificates, compat);
  f->Lists = std::make_shared<lists::Command>(client, f->Pictures, f->Certificates, eventID_);
  f->Registrations = std::make_shared<registrations::Command>(
      client, std::make_shared<registrations::Components>(client));
  f->Websites = std::make_shared<websites::Command>(client, f->Registrations, eventID_);
  f->Statistics = std::make_shared<statistics::Command>(client, eventID_, f->Lists, f->Pictures,
                                                        f->Certificates, f->Websites);
  f->Labels = std::make_shared<labels::Command>(client, f->Pictures, f->Certificates, compat);
  f->Invoices = std::make_shared<invoices::Command>(
      std::make_shared<omnixclient::Invoices>(client->Invoices()), client, f->Pictures,
      f->Certificates);
  f->EmailTemplates = std::make_shared<emailtemplates::Command>(client, f->Pictures, eventID_,
                                                                f->Certificates, f->Invoices);
  f->Kiosks = std::make_shared<kiosks::Command>(client);
  f->Presenters = std::make_shared<presenters::Command>(
      f->Lists, f->Statistics, f->Certificates, client, eventID_,
      std::map<std::string, std::shared_ptr<presenters::Handler>>{});
  f->NewFile =
      std::make_shared<newfile::Command>(client, f->Lists, f->Certificates, f->CertificateSets,
                                         f->Registrations, f->EmailTemplates, f->Websites);
  f->SettingsPDF = std::make_shared<settingspdf::Command>(client, eventID_, f->Lists, f->Pictures,
                                                          f->Certificates);
  f->SimpleAPI = std::make_shared<simpleapi::Command>(client);
  features_.store(std::move(f));
  client_.store(std::move(client));
}

errors::Error EventConn::Open(const std::string& vomnixName, int vomnixPort,
                              const std::string& userName, const std::string& token) {
  std::lock_guard lock(openM_);
  lastUse_ = now_();
  if (client_.load()) return nullptr;

  // Until the client is known its callback only logs; then it gets the one
  // that closes the session when this client is the session's.
  auto [client, err] = NewOmnixClientWithLogin(vomnixName, vomnixPort, token, "", onDisconnect({}));
  if (err) return err;
  client->SetOnDisconnect(onDisconnect(client));
  client->SetUserName(userName);
  if (errors::Error oerr = client->FileOpenByEventID(eventID_)) {
    client->Close();
    return oerr;
  }
  init(client);
  // A connection lost before the client became the session's found no
  // session to close; once it is, the callback closes it.
  if (!client->Connected()) {
    client_.store(nullptr);
    client->Close();
    return errors::New("connection lost while opening event " + eventID_);
  }
  return nullptr;
}

int EventConn::CheckEvent() {
  std::lock_guard lock(openM_);
  std::shared_ptr<omnixclient::OmnixClient> client = client_.load();
  if (!client) return 1;
  auto [res, err] = client->ExecCommandWithTimeout(job::CatSynchronization, 4, {}, "", kJobTimeout);
  if (err || !res || res->Result != 1) return 1;
  return 2;
}

bool EventConn::IsExpired(std::chrono::nanoseconds timeout) {
  if (useCounter_.load() > 0) return false;
  std::lock_guard lock(openM_);
  if (now_() - lastUse_ < timeout) return false;
  std::shared_ptr<omnixclient::OmnixClient> client = client_.load();
  if (client && timeout.count() > 0) {
    std::shared_ptr<omnixclient::triggers::Triggers> t = client->Triggers();
    if (t && t->Count() > 0) return false;
  }
  if (client && client->JobsRunning() > 0) {
    log::Warn().EventID(eventID_).Msg("EventConn: useCounter 0, but jobs running");
    return false;
  }
  return true;
}

errors::Error EventConn::Close() {
  std::lock_guard lock(openM_);
  std::shared_ptr<omnixclient::OmnixClient> client = client_.exchange(nullptr);
  if (!client) return nullptr;
  return client->Close();
}

errors::Error EventConn::closeClient(const omnixclient::OmnixClient* which) {
  std::lock_guard lock(openM_);
  std::shared_ptr<omnixclient::OmnixClient> client = client_.load();
  if (!client || client.get() != which) return nullptr;
  client_.store(nullptr);
  return client->Close();
}

void EventConn::SetUserName(std::string name) {
  if (auto c = client_.load()) c->SetUserName(std::move(name));
}

void EventConn::SetConnName(std::string name) {
  if (auto c = client_.load()) c->SetConnName(std::move(name));
}

std::string EventConn::EventName() {
  std::shared_ptr<omnixclient::OmnixClient> client = client_.load();
  if (!client) return "";
  auto [value, err] = client->Settings()->GetValue("EventName");
  if (err) return "";
  return variant::ToString(value);
}

void EventConn::UseCounter(const std::shared_ptr<EventConn>& ec, int32_t delta) {
  if (ec) ec->useCounter_.fetch_add(delta);
}

}  // namespace omnix::event
