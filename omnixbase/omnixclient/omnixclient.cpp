#include "omnixbase/omnixclient/omnixclient.h"

#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

namespace {
// The file job that answers the server's start number.
constexpr int64_t kSubServerID = 22;
}  // namespace

std::shared_ptr<OmnixClient> OmnixClient::New() {
  std::shared_ptr<OmnixClient> c(new OmnixClient());
  // The areas with state live as long as the client.
  c->Backup();
  c->File();
  c->Forwarding();
  c->GroupTimes();
  c->Synchronization();
  return c;
}

OmnixClient::OmnixClient()
    : conn_(omnixconn::OmnixConn::New()),
      areaCache_(cache::NewCache(cache::FromConn(conn_))),
      cache_(areaCache_),
      triggers_(triggers::New(conn_)) {}

OmnixClient::~OmnixClient() { Close(); }

errors::Error OmnixClient::Close() {
  std::shared_ptr<cache::Cache> c;
  std::shared_ptr<triggers::Triggers> t;
  {
    std::lock_guard lock(mux_);
    c = std::move(cache_);
    t = std::move(triggers_);
  }
  if (c) c->Close();
  if (t) t->Close();
  return conn_->Close();
}

errors::Result<std::string> OmnixClient::ServerID() {
  return ReadAnswerText(conn_->ExecCommand2(job::CatFile, kSubServerID, {}, ""));
}

std::shared_ptr<cache::Cache> OmnixClient::Cache() const {
  std::lock_guard lock(mux_);
  return cache_;
}

std::shared_ptr<triggers::Triggers> OmnixClient::Triggers() const {
  std::lock_guard lock(mux_);
  return triggers_;
}

}  // namespace omnix::omnixclient
