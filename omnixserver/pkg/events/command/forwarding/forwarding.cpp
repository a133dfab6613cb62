#include "omnixserver/pkg/events/command/forwarding/forwarding.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::forwarding {

namespace {

std::chrono::steady_clock::rep nowTicks() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Whether two paths name the same file: their canonical absolute forms
// agree (names that differ only in case are two files here).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  if (ec) return false;
  auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
  if (ec) return false;
  return ca == cb;
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Whether a backup to the target on the host would write over the open
// file: the target names it, or, on this machine, the other server may be
// this one and resolve a relative name in the same event folder.
bool targetsOwnFile(const std::string& ownFile, const std::string& host,
                    const std::string& target) {
  if (target.empty()) return false;
  if (sameFile(ownFile, target)) return true;
  std::filesystem::path t(target);
  if (t.is_relative() && isLoopback(omnixconn::SplitHostPort(host).host)) {
    return sameFile(ownFile, std::filesystem::path(ownFile).parent_path() / t);
  }
  return false;
}

}  // namespace

Forwarding::Forwarding(engine::Engine& e, jobsync::Sync& sync, bool isBackup, Options opts)
    : engine_(e), sync_(sync), isBackup_(isBackup), opts_(opts) {}

Forwarding::~Forwarding() {
  std::lock_guard life(lifeMu_);
  stop();
}

void Forwarding::log(const std::string& s) const {
  log::Info().Msg((isBackup_ ? "Backup: " : "Forwarding: ") + s, *engine_.LogAugmentor);
}

std::string Forwarding::LastHostName() const {
  std::lock_guard lock(mu_);
  return lastHostName_;
}

std::string Forwarding::LastEvent() const {
  std::lock_guard lock(mu_);
  return lastEvent_;
}

size_t Forwarding::QueueLength() const {
  std::lock_guard lock(mu_);
  return jobQueue_.size();
}

errors::Error Forwarding::Start(const std::string& hostname, const std::string& eventIDorFilename,
                                const std::string& authToken) {
  std::lock_guard life(lifeMu_);
  log("starting forwarding externally");
  stop();
  {
    std::lock_guard lock(mu_);
    lastHostName_ = hostname;
    lastEvent_ = eventIDorFilename;
  }
  errors::Error err;
  if (isBackup_) {
    // The other server may be this one: writing the backup over the open
    // file itself would destroy it. Compared as files, not as texts, so a
    // relative name or another spelling of the same file is refused too.
    if (targetsOwnFile(engine_.FileName(), hostname, eventIDorFilename)) {
      return errors::New("backup file cannot be the same as event engine", errors::ErrNo{-400});
    }
    err = startBackup();
  } else {
    err = startForwarding(authToken);
  }
  if (err) {
    log::Err(err, "starting forwarding externally failed");
    return err;
  }
  log("starting forwarding externally successful");
  return nullptr;
}

errors::Error Forwarding::Restart(const std::string& authToken) {
  log("restarting forwarding externally");
  errors::Error err = Start(LastHostName(), LastEvent(), authToken);
  if (err) {
    log::Err(err, "restarting forwarding externally failed");
    return err;
  }
  log("forwarding restarted externally successful");
  return nullptr;
}

void Forwarding::Stop() {
  std::lock_guard life(lifeMu_);
  stop();
}

errors::Error Forwarding::startForwarding(const std::string& authToken) {
  std::shared_ptr<run> r = std::make_shared<run>();
  {
    std::lock_guard lock(mu_);
    log("Starting... (Host " + lastHostName_ + ", Event " + lastEvent_ + ")");
  }
  lastStartJobSent_ = nowTicks();
  r->conn = omnixconn::OmnixConn::New();
  r->conn->SetConnName("Forwarder");
  {
    std::lock_guard lock(mu_);
    run_ = r;
  }
  const std::string host = LastHostName();
  errors::Error err = opts_.forwardingTLS ? r->conn->ConnectTLS(host, kForwardingPort)
                                          : r->conn->Connect(host, kForwardingPort, 0);
  if (err) return errors::WithErrNo(err, -44);
  // The run holds the connection; the callback must not hold the run.
  r->conn->SetOnDisconnect([this, weak = std::weak_ptr<run>(r)] {
    log("forwarding connection disconnected");
    if (auto r = weak.lock()) stopRun(r, false);
  });
  auto [isPublic, perr] = r->conn->IsPublicServer();
  if (perr) {
    r->conn->Close();
    return perr;
  }
  if (isPublic) {
    if (errors::Error lerr = r->conn->LoginAuthToken(authToken, "")) {
      if (errors::No(lerr) == -401) {
        log("login failed");
        stop();
        return errors::WithErrNo(lerr, -42);
      }
      return lerr;
    }
  }
  if (errors::Error oerr = r->conn->FileOpenByEventID(LastEvent())) return oerr;
  if (errors::Error uerr = uploadComplete()) {
    stop();
    return uerr;
  }
  if (r->stopped.load()) {
    // The other server hung up while the run was starting.
    stop();
    return errors::New("connection closed while starting");
  }
  log("started...");
  started_ = true;
  runForwarder();
  return nullptr;
}

errors::Error Forwarding::startBackup() {
  std::shared_ptr<run> r = std::make_shared<run>();
  {
    std::lock_guard lock(mu_);
    log("Starting... (Host " + lastHostName_ + ", File " + lastEvent_ + ")");
  }
  lastStartJobSent_ = nowTicks();
  r->conn = omnixconn::OmnixConn::New();
  r->conn->SetConnName("LiveBackup");
  {
    std::lock_guard lock(mu_);
    run_ = r;
  }
  const std::string host = LastHostName();
  if (errors::Error err = r->conn->Connect(host, kBackupPort, 0))
    return errors::WithErrNo(err, -44);
  // The run holds the connection; the callback must not hold the run.
  r->conn->SetOnDisconnect([this, weak = std::weak_ptr<run>(r)] {
    log("forwarding connection disconnected");
    if (auto r = weak.lock()) stopRun(r, false);
  });
  auto [isPublic, perr] = r->conn->IsPublicServer();
  if (perr) {
    r->conn->Close();
    return perr;
  }
  if (isPublic) return errors::New("cannot use public server for live backup");
  // The host as given decides, port aside.
  const std::string bare = omnixconn::SplitHostPort(host).host;
  const bool overwrite = bare == "localhost" || bare == "127.0.0.1";
  if (errors::Error ferr = r->conn->FileNew(LastEvent(), overwrite).err) return ferr;
  if (errors::Error uerr = uploadComplete()) {
    stop();
    return uerr;
  }
  if (r->stopped.load()) {
    // The other server hung up while the run was starting.
    stop();
    return errors::New("connection closed while starting");
  }
  job::VOmnixJob marker;
  marker.Category = job::CatFile;
  marker.SubCategory = 99;
  if (errors::Error merr = r->conn->ForwardJob(marker)) {
    stop();
    return merr;
  }
  log("started...");
  started_ = true;
  runForwarder();
  return nullptr;
}

errors::Error Forwarding::uploadComplete() {
  log("starting complete file upload...");
  std::shared_ptr<run> r;
  {
    std::lock_guard lock(mu_);
    jobQueue_.clear();
    r = run_;
  }
  if (!r) return errors::New("not connected");
  std::string large;
  auto [answer, herr] = r->conn->ExecHTTP("settings/ExternalSettingsVersionIDs", "");
  if (!herr && answer->Result >= 0) {
    // A refusal's body is an error text, not a list: upload every large
    // setting in full then, which is always sound.
    auto [body, rerr] = omnixconn::ReadAll(answer->Data.get());
    herr = rerr;
    if (!rerr) large = std::move(body);
  }
  if (herr) log::Err(herr, "error getting large settings information", *engine_.LogAugmentor);
  errors::Error err;
  sync_.ReadJobConsistent([&] {
    log("entered ReadJobConsistent");
    auto [content, cerr] = engine_.GetFileContent(2, large);
    if (cerr) {
      stop();
      err = cerr;
      return;
    }
    log("got file content");
    auto up = std::make_shared<queued>();
    up->category = job::CatSynchronization;
    up->subCategory = 1;
    up->params = {"2"};
    up->body = std::move(content);
    started_ = true;
    std::lock_guard lock(mu_);
    jobQueue_.push_back(std::move(up));
  });
  log("complete file upload started");
  return err;
}

void Forwarding::ForwardJob(const job::OmnixJob& j) {
  if (!started_) return;
  // Only what the other server needs: no token, user or connection name
  // waits in the queue.
  auto q = std::make_shared<queued>();
  q->category = j.Category;
  q->subCategory = j.SubCategory;
  q->params = j.Param;
  q->body = j.DataBytes;
  size_t n;
  {
    std::lock_guard lock(mu_);
    jobQueue_.push_back(std::move(q));
    n = jobQueue_.size();
  }
  wake_.notify_all();
  const auto idle = std::chrono::steady_clock::duration(nowTicks() - lastStartJobSent_.load());
  if (n > kQueueStopFrom && idle > kQueueStall) {
    log("queue too long");
    std::shared_ptr<run> r;
    {
      std::lock_guard lock(mu_);
      r = run_;
    }
    if (r) stopRun(r, true);
    return;
  }
  if (n > kQueueWarnFrom && n % kQueueWarnStep == 0) {
    log("warning, now " + std::to_string(n) + " jobs in queue");
  }
}

void Forwarding::runForwarder() {
  std::shared_ptr<run> r;
  {
    std::lock_guard lock(mu_);
    r = run_;
  }
  if (!r) return;
  if (sender_.joinable()) sender_.join();
  sender_ = std::thread([this, r] {
    // After its run ended the sender touches nothing of the link: the link
    // may be gone.
    while (!r->stopped.load()) {
      if (!sendJobFromQueue(r)) {
        if (r->stopped.load()) break;
        std::unique_lock lock(mu_);
        wake_.wait_for(lock, kIdlePoll, [&] { return r->stopped.load() || !jobQueue_.empty(); });
      }
    }
  });
}

bool Forwarding::sendJobFromQueue(const std::shared_ptr<run>& r) {
  std::shared_ptr<const queued> q;
  {
    std::lock_guard lock(mu_);
    if (r->stopped.load() || run_ != r || jobQueue_.empty()) return false;
    q = std::move(jobQueue_.front());
    jobQueue_.pop_front();
  }
  job::VOmnixJob vj;
  vj.Category = q->category;
  vj.SubCategory = q->subCategory;
  vj.Param = q->params;
  vj.ContentLength = static_cast<int64_t>(q->body.size());
  if (!q->body.empty()) vj.Data = std::make_unique<job::StringReader>(q->body);
  errors::Error err = r->conn->ForwardJob(vj);
  if (err && !r->stopped.load()) {
    log::Err(err, "error sending job in forwarding/backup. Stopping.", *engine_.LogAugmentor);
    stopRun(r, true);
    return false;
  }
  lastStartJobSent_ = nowTicks();
  return true;
}

void Forwarding::stopRun(const std::shared_ptr<run>& r, bool closeConn) {
  {
    std::lock_guard lock(mu_);
    if (run_ != r || r->stopped.load()) return;
    log("stopping forwarding...");
    r->stopped = true;
    started_ = false;
    jobQueue_.clear();
    jobQueue_.shrink_to_fit();
  }
  wake_.notify_all();
  if (closeConn && r->conn) r->conn->Close();
  log("stopped...");
}

void Forwarding::stop() {
  log("stopping forwarding...");
  std::shared_ptr<run> r;
  {
    std::lock_guard lock(mu_);
    started_ = false;
    jobQueue_.clear();
    jobQueue_.shrink_to_fit();
    r = std::move(run_);
    run_ = nullptr;
    if (r) r->stopped = true;
  }
  wake_.notify_all();
  if (sender_.joinable()) {
    if (sender_.get_id() == std::this_thread::get_id()) {
      sender_.detach();
    } else {
      sender_.join();
    }
  }
  if (r && r->conn) {
    r->conn->Close();
    log("stopped...");
  }
}

model::ForwardingInfo Forwarding::Info() const {
  model::ForwardingInfo info;
  if (!started_) return info;
  std::shared_ptr<run> r;
  {
    std::lock_guard lock(mu_);
    r = run_;
  }
  if (r && r->conn) {
    info.BytesSent = r->conn->BytesSent();
    info.BytesReceived = r->conn->BytesReceived();
  }
  return info;
}

}  // namespace omnix::forwarding
