// OmnixClient: what the web server holds to talk to an event server. One
// connection (every operation of OmnixConn is one of the client), one
// response cache, one set of trigger subscriptions and one sub-client per
// area of the event API.
//
//   auto c = omnixclient::OmnixClient::New();
//   if (auto err = c->Connect("127.0.0.1", 1023, 0)) ...;
//   c->FileOpenByFileName("demo.omnix");
//   auto [n, err] = c->Registration().Count(1, false, "");
//   c->Close();
//
// Sub-clients that keep state (caches, a running link) are made once and
// shared by every caller of their accessor; the others are made anew on
// every call, which costs nothing but the object. Close ends the cache's
// reducer, the subscriptions and the connection; a second Close is harmless.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/backup.h"
#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixclient/data.h"
#include "omnixbase/omnixclient/chipfile.h"
#include "omnixbase/omnixclient/definitions.h"
#include "omnixbase/omnixclient/file.h"
#include "omnixbase/omnixclient/grouptimes.h"
#include "omnixbase/omnixclient/history.h"
#include "omnixbase/omnixclient/invoices.h"
#include "omnixbase/omnixclient/participants.h"
#include "omnixbase/omnixclient/rawdata.h"
#include "omnixbase/omnixclient/settings.h"
#include "omnixbase/omnixclient/statistics.h"
#include "omnixbase/omnixclient/synchronization.h"
#include "omnixbase/omnixclient/times.h"
#include "omnixbase/omnixclient/triggers/triggers.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// Areas of the event API that offer no calls through this client: each holds
// the connection only.
class NoCallArea {
 public:
  explicit NoCallArea(std::shared_ptr<omnixconn::OmnixConn> conn) : conn_(std::move(conn)) {}

 private:
  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the client's connection
};
class Archives : public NoCallArea {
  using NoCallArea::NoCallArea;
};
class Chat : public NoCallArea {
  using NoCallArea::NoCallArea;
};
class Dependencies : public NoCallArea {
  using NoCallArea::NoCallArea;
};
class Information : public NoCallArea {
  using NoCallArea::NoCallArea;
};
class OverwriteValues : public NoCallArea {
  using NoCallArea::NoCallArea;
};
class Table : public NoCallArea {
  using NoCallArea::NoCallArea;
};

class OmnixClient {
 public:
  // A client, not connected; the caller connects it.
  static std::shared_ptr<OmnixClient> New();
  ~OmnixClient();
  OmnixClient(const OmnixClient&) = delete;
  OmnixClient& operator=(const OmnixClient&) = delete;

  // Stops the cache's reducer, ends the subscriptions, then closes the
  // connection: its result.
  errors::Error Close();
  // The number the event server chose at its start, as text.
  errors::Result<std::string> ServerID();

  // The connection itself, for what takes an OmnixConn.
  const std::shared_ptr<omnixconn::OmnixConn>& Conn() const { return conn_; }
  // The response cache; none after Close.
  std::shared_ptr<cache::Cache> Cache() const;
  // The trigger subscriptions; none after Close.
  std::shared_ptr<triggers::Triggers> Triggers() const;

  // ---- Areas made once ----
  std::shared_ptr<omnixclient::Backup> Backup() { return once<omnixclient::Backup>(conn_); }
  std::shared_ptr<omnixclient::BibRanges> BibRanges() {
    return once<omnixclient::BibRanges>(conn_, areaCache_);
  }
  std::shared_ptr<omnixclient::ChipFile> ChipFile() {
    return once<omnixclient::ChipFile>(conn_, areaCache_);
  }
  std::shared_ptr<omnixclient::Contests> Contests() {
    return once<omnixclient::Contests>(conn_, areaCache_);
  }
  std::shared_ptr<omnixclient::CustomFields> CustomFields() {
    return once<omnixclient::CustomFields>(conn_, areaCache_);
  }
  std::shared_ptr<omnixclient::File> File() { return once<omnixclient::File>(conn_); }
  std::shared_ptr<omnixclient::Forwarding> Forwarding() {
    return once<omnixclient::Forwarding>(conn_);
  }
  std::shared_ptr<omnixclient::GroupTimes> GroupTimes() {
    return once<omnixclient::GroupTimes>(conn_, areaCache_);
  }
  std::shared_ptr<omnixclient::Synchronization> Synchronization() {
    return once<omnixclient::Synchronization>(conn_);
  }
  std::shared_ptr<omnixclient::Participants> Participants() {
    return once<omnixclient::Participants>(conn_);
  }
  std::shared_ptr<omnixclient::Settings> Settings() {
    return once<omnixclient::Settings>(conn_, areaCache_);
  }
  std::shared_ptr<omnixclient::Splits> Splits() {
    return once<omnixclient::Splits>(conn_, areaCache_);
  }

  // ---- Areas made on every call ----
  omnixclient::AgeGroups AgeGroups() const { return omnixclient::AgeGroups(conn_); }
  omnixclient::Archives Archives() const { return omnixclient::Archives(conn_); }
  omnixclient::Chat Chat() const { return omnixclient::Chat(conn_); }
  omnixclient::Data Data() const { return omnixclient::Data(conn_); }
  omnixclient::Dependencies Dependencies() const { return omnixclient::Dependencies(conn_); }
  omnixclient::EntryFees EntryFees() const { return omnixclient::EntryFees(conn_, areaCache_); }
  omnixclient::Exporters Exporters() const { return omnixclient::Exporters(conn_); }
  omnixclient::History History() const { return omnixclient::History(conn_); }
  omnixclient::Information Information() const { return omnixclient::Information(conn_); }
  omnixclient::Invoices Invoices() const { return omnixclient::Invoices(conn_); }
  omnixclient::Logging Logging() const { return omnixclient::Logging(conn_); }
  omnixclient::OverwriteValues OverwriteValues() const {
    return omnixclient::OverwriteValues(conn_);
  }
  omnixclient::Rankings Rankings() const { return omnixclient::Rankings(conn_); }
  omnixclient::RawData RawData() const { return omnixclient::RawData(conn_); }
  omnixclient::RawDataRules RawDataRules() const { return omnixclient::RawDataRules(conn_); }
  omnixclient::Registration Registration() const { return omnixclient::Registration(conn_); }
  omnixclient::Results Results() const { return omnixclient::Results(conn_); }
  omnixclient::Statistic Statistic() const { return omnixclient::Statistic(conn_); }
  omnixclient::Times Times() const { return omnixclient::Times(conn_); }
  omnixclient::Table Table() const { return omnixclient::Table(conn_); }
  omnixclient::TeamScores TeamScores() const { return omnixclient::TeamScores(conn_); }
  omnixclient::TimingPointRules TimingPointRules() const {
    return omnixclient::TimingPointRules(conn_);
  }
  omnixclient::TimingPoints TimingPoints() const { return omnixclient::TimingPoints(conn_); }
  omnixclient::UserDefinedFields UserDefinedFields() const {
    return omnixclient::UserDefinedFields(conn_);
  }
  omnixclient::Vouchers Vouchers() const { return omnixclient::Vouchers(conn_); }

  // ---- The connection's operations ----
  int64_t BytesReceived() const { return conn_->BytesReceived(); }
  int64_t BytesSent() const { return conn_->BytesSent(); }
  errors::Error Connect(const std::string& host, int port, int altPort) {
    return conn_->Connect(host, port, altPort);
  }
  errors::Error ConnectTLS(const std::string& host, int port) {
    return conn_->ConnectTLS(host, port);
  }
  bool Connected() const { return conn_->Connected(); }
  omnixconn::ExecResult Exec(const std::string& route, std::string_view data) {
    return conn_->Exec(route, data);
  }
  errors::Result<omnixconn::JobResultPtr> ExecCommand(job::Category category, int64_t sub,
                                                      const std::vector<std::string>& params,
                                                      std::string_view data) {
    return conn_->ExecCommand(category, sub, params, data);
  }
  omnixconn::ExecResult ExecCommand2(job::Category category, int64_t sub,
                                     const std::vector<std::string>& params,
                                     std::string_view data) {
    return conn_->ExecCommand2(category, sub, params, data);
  }
  errors::Result<omnixconn::JobResultPtr> ExecCommandWithTimeout(
      job::Category category, int64_t sub, const std::vector<std::string>& params,
      std::string_view data, std::chrono::milliseconds timeout) {
    return conn_->ExecCommandWithTimeout(category, sub, params, data, timeout);
  }
  errors::Result<omnixconn::JobResultPtr> ExecHTTP(const std::string& route,
                                                   std::string_view data) {
    return conn_->ExecHTTP(route, data);
  }
  errors::Result<variant::VariantMap> FileInfo(const std::vector<std::string>& addSettings) {
    return conn_->FileInfo(addSettings);
  }
  errors::Result<std::string> FileNew(const std::string& fileName, bool overwrite) {
    return conn_->FileNew(fileName, overwrite);
  }
  errors::Error FileOpenByEventID(const std::string& eventID) {
    return conn_->FileOpenByEventID(eventID);
  }
  errors::Result<std::string> FileOpenByFileName(const std::string& fileName) {
    return conn_->FileOpenByFileName(fileName);
  }
  errors::Error ForwardJob(job::VOmnixJob& j) { return conn_->ForwardJob(j); }
  std::string GetConnName() const { return conn_->GetConnName(); }
  errors::Result<bool> IsPublicServer() { return conn_->IsPublicServer(); }
  int JobsRunning() const { return conn_->JobsRunning(); }
  errors::Result<bool> Login(const std::string& user, const std::string& password,
                             const std::string& language) {
    return conn_->Login(user, password, language);
  }
  errors::Error LoginAuthToken(const std::string& token, const std::string& language) {
    return conn_->LoginAuthToken(token, language);
  }
  errors::Error LoginAuthTokenExt(const std::string& token, int64_t accountNo) {
    return conn_->LoginAuthTokenExt(token, accountNo);
  }
  int64_t ModJobID() { return conn_->ModJobID(); }
  int64_t ModJobIDSettings() { return conn_->ModJobIDSettings(); }
  omnixconn::Request Request(std::string route) { return conn_->Request(std::move(route)); }
  void SetAuthToken(std::string token) { conn_->SetAuthToken(std::move(token)); }
  void SetConnName(std::string name) { conn_->SetConnName(std::move(name)); }
  void SetOnDisconnect(std::function<void()> cb) { conn_->SetOnDisconnect(std::move(cb)); }
  void SetOnJobResultChan(std::shared_ptr<omnixconn::JobResultChan> ch) {
    conn_->SetOnJobResultChan(std::move(ch));
  }
  void SetOnTriggerChan(std::shared_ptr<omnixconn::TriggerChan> ch) {
    conn_->SetOnTriggerChan(std::move(ch));
  }
  void SetUserName(std::string name) { conn_->SetUserName(std::move(name)); }
  errors::Result<variant::VariantMap> SettingsGetSettings(const std::vector<std::string>& names) {
    return conn_->SettingsGetSettings(names);
  }
  omnixconn::StartResult StartConnectNew(const std::string& fileName, bool overwrite) {
    return conn_->StartConnectNew(fileName, overwrite);
  }
  omnixconn::StartResult StartConnectOpen(const std::string& fileName) {
    return conn_->StartConnectOpen(fileName);
  }

 private:
  OmnixClient();

  // The sub-client of type T shared by every caller, made with the
  // arguments on the first request.
  template <class T, class... Args>
  std::shared_ptr<T> once(const Args&... args) {
    std::lock_guard lock(onceMux_);
    std::shared_ptr<void>& slot = once_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>(args...);
    return std::static_pointer_cast<T>(slot);
  }

  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the connection
  // The response cache the areas hold; kept for areas made after Close.
  std::shared_ptr<cache::Cache> areaCache_;
  mutable std::mutex mux_;                                 // guards the two below
  std::shared_ptr<cache::Cache> cache_;                    // the response cache; none after Close
  std::shared_ptr<triggers::Triggers> triggers_;           // the subscriptions; none after Close
  std::mutex onceMux_;                                     // guards once_
  std::map<std::type_index, std::shared_ptr<void>> once_;  // the sub-clients made once, by type
};

}  // namespace omnix::omnixclient
