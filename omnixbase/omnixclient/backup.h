// The event's links to other servers: live backup of the event to a file on
// another event server, and forwarding of its write jobs to the same event
// on the online event server. Both are made once per typed client, since
// each remembers whether this client started it and when it last restarted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/hxbase/auth/auth.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"
#include "model/records/server_info.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

class Backup {
 public:
  explicit Backup(std::shared_ptr<omnixconn::OmnixConn> conn) : omnix_(std::move(conn)) {}

  // Starts the live backup to the file on the server host (with ":port").
  errors::Error Start(const std::string& host, const std::string& filename);
  errors::Error Stop();
  // Whether this client's last Start succeeded and no Stop since.
  bool IsStarted() const { return isStarted_; }
  // Whether the server runs a live backup now.
  errors::Result<bool> Active();
  errors::Result<model::ForwardingInfo> Info();
  // Noted as the last restart before it is sent, whatever comes of it.
  errors::Error Restart();
  date::Time LastRestart() const;

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
  mutable std::mutex mux_;                       // guards lastRestart_
  date::Time lastRestart_;                       // the last Restart call; zero at first
  std::atomic<bool> isStarted_{false};           // Start succeeded, no Stop since
};

class Forwarding {
 public:
  explicit Forwarding(std::shared_ptr<omnixconn::OmnixConn> conn) : omnix_(std::move(conn)) {}

  // Sets the token on the connection for every later job, then starts
  // forwarding to the event with that ID on the host.
  errors::Error Start(const std::string& host, int64_t onlineEventID, const auth::Token& authToken);
  errors::Error Stop();
  bool IsStarted() const { return isStarted_; }
  errors::Result<bool> Active();
  errors::Result<model::ForwardingInfo> Info();
  // Notes the time and the token and sets the token on the connection, then
  // asks the server to restart forwarding.
  errors::Error Restart(const auth::Token& authToken);
  date::Time LastRestart() const;
  // The token of the last successful Start or of the last Restart; none at
  // first.
  std::optional<auth::Token> LastToken() const;

 private:
  void setToken(const auth::Token& t);

  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
  mutable std::mutex mux_;                       // guards the two below
  date::Time lastRestart_;                       // the last Restart call; zero at first
  std::optional<auth::Token> lastToken_;         // see LastToken
  std::atomic<bool> isStarted_{false};           // Start succeeded, no Stop since
};

}  // namespace omnix::omnixclient
