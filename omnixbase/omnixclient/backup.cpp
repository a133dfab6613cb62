#include "omnixbase/omnixclient/backup.h"

#include "lib/helpers/query.h"
#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

namespace {

// A JSON true or false; false with the error when it is neither.
errors::Result<bool> activeAnswer(omnixconn::ExecResult r) {
  return DecodeAnswer<bool>(std::move(r));
}

}  // namespace

errors::Error Backup::Start(const std::string& host, const std::string& filename) {
  errors::Error err =
      CheckAnswer(omnix_->Exec("backup/start?hostname=" + helpers::QueryEscape(host) +
                                   "&filename=" + helpers::QueryEscape(filename),
                               ""));
  if (!err) isStarted_ = true;
  return err;
}

errors::Error Backup::Stop() {
  errors::Error err = CheckAnswer(omnix_->Exec("backup/stop", ""));
  if (!err) isStarted_ = false;
  return err;
}

errors::Result<bool> Backup::Active() { return activeAnswer(omnix_->Exec("backup/active", "")); }

errors::Result<model::ForwardingInfo> Backup::Info() {
  return DecodeAnswer<model::ForwardingInfo>(omnix_->Exec("backup/info", ""));
}

date::Time Backup::LastRestart() const {
  std::lock_guard lock(mux_);
  return lastRestart_;
}

errors::Error Backup::Restart() {
  {
    std::lock_guard lock(mux_);
    lastRestart_ = date::Now();
  }
  return CheckAnswer(omnix_->Exec("backup/restart", ""));
}

void Forwarding::setToken(const auth::Token& t) {
  omnix_->SetAuthToken(t.TokenType + " " + t.AccessToken);
}

errors::Error Forwarding::Start(const std::string& host, int64_t onlineEventID,
                                const auth::Token& authToken) {
  setToken(authToken);
  errors::Error err =
      CheckAnswer(omnix_->Exec("forwarding/start?hostname=" + helpers::QueryEscape(host) +
                                   "&eventid=" + std::to_string(onlineEventID),
                               ""));
  if (!err) {
    isStarted_ = true;
    std::lock_guard lock(mux_);
    lastToken_ = authToken;
  }
  return err;
}

errors::Error Forwarding::Stop() {
  errors::Error err = CheckAnswer(omnix_->Exec("forwarding/stop", ""));
  if (!err) isStarted_ = false;
  return err;
}

errors::Result<bool> Forwarding::Active() {
  return activeAnswer(omnix_->Exec("forwarding/active", ""));
}

errors::Result<model::ForwardingInfo> Forwarding::Info() {
  return DecodeAnswer<model::ForwardingInfo>(omnix_->Exec("forwarding/info", ""));
}

date::Time Forwarding::LastRestart() const {
  std::lock_guard lock(mux_);
  return lastRestart_;
}

std::optional<auth::Token> Forwarding::LastToken() const {
  std::lock_guard lock(mux_);
  return lastToken_;
}

errors::Error Forwarding::Restart(const auth::Token& authToken) {
  {
    std::lock_guard lock(mux_);
    lastRestart_ = date::Now();
    lastToken_ = authToken;
  }
  setToken(authToken);
  return CheckAnswer(omnix_->Exec("forwarding/restart", ""));
}

}  // namespace omnix::omnixclient
