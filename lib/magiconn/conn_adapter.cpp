#include "lib/magiconn/conn_adapter.h"

#include <condition_variable>
#include <deque>
#include <exception>

#include "lib/log/log.h"

namespace omnix::magiconn {

namespace {

using std::chrono::milliseconds;

// Actions that may wait in the queue before a caller waits for room.
constexpr size_t kQueueCapacity = 5;
// An action thread with nothing to do for this long stops.
constexpr milliseconds kIdleStop{60000};
// A stopped action thread waits this long before it finishes what was queued.
constexpr milliseconds kStopPause{100};
// The time-out of the command exchanges without one of their own.
constexpr milliseconds kDefaultTimeout{5000};
// Lines that wait between the reading and the caller of a command exchange.
constexpr size_t kLineBuffer = 5;
// Lines that wait between the reading and the reader thread of channel mode.
// A device streams its passings here; with room for only a few lines each
// one costs a thread hand-over, and the reading falls far behind the line.
constexpr size_t kReaderLineBuffer = 256;
// Unread changes a status channel holds.
constexpr size_t kStatusBuffer = 5;

std::string describeCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

struct ConnAdapter::cmdConn {
  actionCode action = actionSetConfig;  // what to do
  ConfigParams config;                  // the configuration or the special function's argument
  std::string cmd;                      // the command text, terminator included
  std::vector<uint8_t> bytes;           // the bytes to write
  milliseconds timeout{0};              // the wait for each answer line; 0 none
  ReadType readType = ReadOne;          // how much of the answer to read
  std::shared_ptr<Conn> conn;           // the connection to use
  std::shared_ptr<ErrorChannel> errCh;  // the caller's error; may be missing
  std::shared_ptr<LineChannel> lineCh;  // the caller's answer lines; may be missing
  std::shared_ptr<helpers::Channel<std::any>> resultCh;  // the caller's result; may be missing
  SpecialFunction fn;                                    // the special function
};

struct ConnAdapter::actionTask {
  std::mutex mu;                               // guards the fields below
  std::condition_variable changed;             // an action came or the task was stopped
  std::condition_variable notFull;             // room in the queue, or the task finished
  std::deque<std::shared_ptr<cmdConn>> queue;  // actions in order
  bool cancelled = false;                      // stopped: finishes what is queued, then ends
  bool finished = false;                       // ended; takes no more actions
  std::thread thread;                          // the action thread
};

class ConnAdapter::openFlag {
 public:
  void Set(bool v) {
    std::lock_guard lock(mu_);
    if (v == value_) return;
    value_ = v;
    for (const auto& ch : subs_) ch->TrySend(v);
  }
  bool Get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  std::shared_ptr<StatusChannel> Subscribe() {
    auto ch = std::make_shared<StatusChannel>(kStatusBuffer);
    std::lock_guard lock(mu_);
    subs_.push_back(ch);
    return ch;
  }

 private:
  mutable std::mutex mu_;                             // guards the fields below
  bool value_ = false;                                // the connection is open
  std::vector<std::shared_ptr<StatusChannel>> subs_;  // every status channel handed out
};

ConnAdapter::ConnAdapter(OpenFunc openFunc, ConfigFunc configFunc)
    : openFunc_(std::move(openFunc)),
      configFunc_(std::move(configFunc)),
      isOpen_(std::make_unique<openFlag>()) {}

std::shared_ptr<ConnAdapter> ConnAdapter::New(OpenFunc openFunc, ConfigFunc configFunc,
                                              ConfigParams config) {
  std::shared_ptr<ConnAdapter> a(new ConnAdapter(std::move(openFunc), std::move(configFunc)));
  a->SetConfig(std::move(config));
  return a;
}

ConnAdapter::~ConnAdapter() {
  std::vector<std::shared_ptr<LineChannel>> outs;
  {
    std::lock_guard lock(outsMu_);
    outs.swap(chOuts_);
  }
  for (const auto& ch : outs) ch->Close();
  if (chanMode_) closeDirect();
  std::vector<std::thread> readers;
  {
    std::lock_guard lock(checkMu_);
    readers.swap(readers_);
  }
  for (auto& t : readers) t.join();
  std::vector<std::shared_ptr<actionTask>> tasks;
  {
    std::lock_guard lock(runMu_);
    task_ = nullptr;
    tasks.swap(tasks_);
  }
  for (const auto& t : tasks) {
    {
      std::lock_guard lock(t->mu);
      t->cancelled = true;
    }
    t->changed.notify_all();
    t->thread.join();
  }
}

// ---- The action thread ----------------------------------------------------

void ConnAdapter::queue(std::shared_ptr<cmdConn> cmd) {
  std::lock_guard run(runMu_);
  for (;;) {
    bool fresh = !task_;
    if (!fresh) {
      std::lock_guard lock(task_->mu);
      fresh = task_->cancelled;
    }
    if (fresh) {
      // Threads that finished are joined here; a finished thread no longer
      // takes any lock, so this never waits long.
      std::erase_if(tasks_, [](const std::shared_ptr<actionTask>& t) {
        bool done;
        {
          std::lock_guard lock(t->mu);
          done = t->finished;
        }
        if (done) t->thread.join();
        return done;
      });
      task_ = std::make_shared<actionTask>();
      tasks_.push_back(task_);
      task_->thread = std::thread(&ConnAdapter::actionRoutine, this, task_);
    }
    const std::shared_ptr<actionTask> t = task_;
    std::unique_lock lock(t->mu);
    // Waits for room while holding runMu_, as the queue's order demands; the
    // action thread drains without taking runMu_.
    t->notFull.wait(lock, [&] { return t->queue.size() < kQueueCapacity || t->finished; });
    if (t->finished) continue;
    t->queue.push_back(std::move(cmd));
    lock.unlock();
    t->changed.notify_one();
    return;
  }
}

errors::Error ConnAdapter::queueWait(std::shared_ptr<cmdConn> cmd) {
  auto errs = std::make_shared<ErrorChannel>(1);
  cmd->errCh = errs;
  queue(std::move(cmd));
  return errs->Receive().value_or(nullptr);
}

void ConnAdapter::stop() {
  std::shared_ptr<actionTask> t;
  {
    std::lock_guard run(runMu_);
    t = std::move(task_);
  }
  if (!t) return;
  {
    std::lock_guard lock(t->mu);
    t->cancelled = true;
  }
  t->changed.notify_all();
}

void ConnAdapter::actionRoutine(std::shared_ptr<actionTask> task) {
  for (;;) {
    std::shared_ptr<cmdConn> cmd;
    {
      std::unique_lock lock(task->mu);
      const bool woken = task->changed.wait_for(
          lock, kIdleStop, [&] { return task->cancelled || !task->queue.empty(); });
      if (!woken) {
        // Idle: stop; the next action starts a new thread.
        task->cancelled = true;
        continue;
      }
      if (task->cancelled) {
        lock.unlock();
        std::this_thread::sleep_for(kStopPause);
        lock.lock();
        if (task->queue.empty()) {
          task->finished = true;
          task->notFull.notify_all();
          return;
        }
      }
      cmd = std::move(task->queue.front());
      task->queue.pop_front();
      task->notFull.notify_one();
    }
    runGuarded(task, *cmd);
  }
}

void ConnAdapter::runGuarded(const std::shared_ptr<actionTask>& task, cmdConn& cmd) {
  // A stopped thread may still finish its queue while a new one has started:
  // their actions still never overlap.
  std::lock_guard serial(actionMu_);
  try {
    runAction(cmd);
  } catch (...) {
    // The caller is answered with the crash, so that nobody waits for ever;
    // what is still queued is finished by this thread, now stopped.
    const errors::Error err = errors::Errorf("panic recovered: %v", describeCurrentException());
    log::Fatal().Err(err, "magiconn.(ConnAdapter).actionRoutine panicked");
    // Stopped before the caller hears of it, so that its next action starts
    // a new thread.
    {
      std::lock_guard lock(task->mu);
      task->cancelled = true;
    }
    if (cmd.resultCh) cmd.resultCh->Close();
    if (cmd.lineCh) cmd.lineCh->Close();
    if (cmd.errCh) cmd.errCh->Send(err);
  }
}

void ConnAdapter::runAction(cmdConn& c) {
  auto reply = [&](const errors::Error& err) {
    if (c.errCh) c.errCh->Send(err);
  };
  switch (c.action) {
    case actionSetConn:
      if (!c.conn) {
        reply(errors::New("ConnAdapter: conn cannot be nil"));
        return;
      }
      setConn(c.conn);
      setOpen(true);
      reply(nullptr);
      return;
    case actionOpen: {
      auto [conn, err] =
          openFunc_ ? openFunc_(config_)
                    : errors::Result<std::shared_ptr<Conn>>{nullptr, errors::New("no OpenFunc")};
      if (!err && !conn) err = errors::New("ConnAdapter: conn cannot be nil");
      if (err) {
        setOpen(false);
        reply(errors::Wrap(err, errors::Msg("provided OpenFunc returned an error")));
        return;
      }
      setConn(conn);
      setOpen(true);
      reply(nullptr);
      return;
    }
    case actionClose: {
      errors::Error err = conn_ ? conn_->Close() : nullptr;
      setOpen(false);
      reply(errors::Wrap(err));
      return;
    }
    case actionCmd: {
      const options o = opts();
      if (!conn_) {
        c.lineCh->Close();
        reply(errors::New("ConnAdapter: no connection"));
        return;
      }
      if (needsClear_.exchange(false)) ClearWaiting(*conn_);
      auto errs = std::make_shared<ErrorChannel>(1);
      const bool written = WriteToConn(*conn_, c.cmd, c.readType, c.lineCh, errs, c.timeout,
                                       o.lineTermRead, o.ignoreEmpty, o.eofLine, o.trim);
      if (!written) setOpen(false);
      const errors::Error err = errs->Receive().value_or(nullptr);
      // The answer may still be on its way: the next command clears it first.
      if (errors::Is(err, ErrReadTimeout())) needsClear_ = true;
      reply(err);
      return;
    }
    case actionWrite: {
      if (!conn_) {
        reply(errors::New("ConnAdapter: no connection"));
        return;
      }
      auto [n, err] = conn_->Write(c.bytes);
      if (err) setOpen(false);
      reply(errors::Wrap(err));
      return;
    }
    case actionReadEternal: {
      const options o = opts();
      errors::Error err;
      if (conn_) {
        err = ReadScan(*conn_, ReadEternal, "", c.lineCh, milliseconds(0), o.lineTermRead, false,
                       false, o.trim, "");
      } else {
        c.lineCh->Close();
        err = errors::New("ConnAdapter: no connection");
      }
      reply(err);
      setOpen(false);
      return;
    }
    case actionSetConfig:
      config_ = c.config;
      reply(nullptr);
      return;
    case actionGetConfig:
      c.resultCh->Send(config_);
      return;
    case actionApplyConfig: {
      errors::Error err = configFunc_ ? configFunc_(conn_, config_) : nullptr;
      if (err) setOpen(false);
      reply(errors::Wrap(err));
      return;
    }
    case actionSpecialFunc: {
      auto [result, err] = c.fn(conn_, c.config);
      c.resultCh->Send(std::move(result));
      reply(errors::Wrap(err, errors::Msg("provided SpecialFunc returned an error")));
      return;
    }
  }
}

// ---- Operations -----------------------------------------------------------

ConnAdapter& ConnAdapter::SetConfig(ConfigParams config) {
  auto c = std::make_shared<cmdConn>();
  c->action = actionSetConfig;
  c->config = std::move(config);
  queue(std::move(c));
  return *this;
}

ConfigParams ConnAdapter::GetConfig() {
  auto c = std::make_shared<cmdConn>();
  c->action = actionGetConfig;
  auto result = std::make_shared<helpers::Channel<std::any>>(1);
  c->resultCh = result;
  queue(std::move(c));
  return result->Receive().value_or(std::any());
}

errors::Error ConnAdapter::SetConn(std::shared_ptr<Conn> conn) {
  auto c = std::make_shared<cmdConn>();
  c->action = actionSetConn;
  c->conn = std::move(conn);
  return queueWait(std::move(c));
}

errors::Error ConnAdapter::Open(ConfigParams config) {
  if (chanMode_) return errors::New("connection is already used in channel mode");
  SetConfig(std::move(config));
  if (!IsOpen()) {
    auto c = std::make_shared<cmdConn>();
    c->action = actionOpen;
    if (auto err = queueWait(std::move(c))) return err;
  }
  auto c = std::make_shared<cmdConn>();
  c->action = actionApplyConfig;
  return queueWait(std::move(c));
}

errors::Error ConnAdapter::ChangeConfig(ConfigParams config) {
  SetConfig(std::move(config));
  auto c = std::make_shared<cmdConn>();
  c->action = actionApplyConfig;
  return queueWait(std::move(c));
}

errors::Error ConnAdapter::Close() {
  // The action thread is busy reading in channel mode; closing the connection
  // under it is what ends that read.
  if (chanMode_) return closeDirect();
  auto c = std::make_shared<cmdConn>();
  c->action = actionClose;
  return queueWait(std::move(c));
}

errors::Error ConnAdapter::closeDirect() {
  std::shared_ptr<Conn> conn;
  {
    std::lock_guard lock(connMu_);
    conn = directConn_;
  }
  errors::Error err = conn ? conn->Close() : nullptr;
  setOpen(false);
  return err;
}

void ConnAdapter::setConn(std::shared_ptr<Conn> conn) {
  conn_ = conn;
  std::lock_guard lock(connMu_);
  directConn_ = std::move(conn);
}

errors::Error ConnAdapter::Write(std::span<const uint8_t> data) {
  auto c = std::make_shared<cmdConn>();
  c->action = actionWrite;
  c->bytes.assign(data.begin(), data.end());
  return queueWait(std::move(c));
}

errors::Result<std::vector<std::string>> ConnAdapter::exchange(std::string_view cmd, ReadType rt,
                                                               milliseconds timeout) {
  auto c = std::make_shared<cmdConn>();
  c->action = actionCmd;
  c->cmd = std::string(cmd) + opts().lineTerm;
  c->readType = rt;
  c->timeout = timeout;
  auto lines = std::make_shared<LineChannel>(kLineBuffer);
  auto errs = std::make_shared<ErrorChannel>(1);
  c->lineCh = lines;
  c->errCh = errs;
  queue(std::move(c));
  std::vector<std::string> out;
  while (auto line = lines->Receive()) out.push_back(std::move(*line));
  const errors::Error err = errs->Receive().value_or(nullptr);
  if (err) stop();
  return {std::move(out), errors::Wrap(err)};
}

errors::Result<std::vector<std::string>> ConnAdapter::SendCmd(std::string_view cmd) {
  return exchange(cmd, ReadMulti, kDefaultTimeout);
}

errors::Result<std::vector<std::string>> ConnAdapter::SendCmdTimeout(std::string_view cmd,
                                                                     milliseconds timeout) {
  return exchange(cmd, ReadMulti, timeout);
}

errors::Result<std::string> ConnAdapter::SendCmdOL(std::string_view cmd) {
  return SendCmdOLTimeout(cmd, kDefaultTimeout);
}

errors::Result<std::string> ConnAdapter::SendCmdOLTimeout(std::string_view cmd,
                                                          milliseconds timeout) {
  auto [lines, err] = exchange(cmd, ReadOne, timeout);
  if (err) return {"", err};
  return {lines.empty() ? std::string() : lines.front(), nullptr};
}

errors::Result<std::any> ConnAdapter::ExecSpecialFunc(std::any arg, SpecialFunction fn) {
  auto c = std::make_shared<cmdConn>();
  c->action = actionSpecialFunc;
  c->config = std::move(arg);
  c->fn = std::move(fn);
  auto result = std::make_shared<helpers::Channel<std::any>>(1);
  auto errs = std::make_shared<ErrorChannel>(1);
  c->resultCh = result;
  c->errCh = errs;
  queue(std::move(c));
  std::any value = result->Receive().value_or(std::any());
  return {std::move(value), errs->Receive().value_or(nullptr)};
}

// ---- Channel mode ---------------------------------------------------------

int ConnAdapter::Hook(std::shared_ptr<LineChannel> ch) {
  int n;
  {
    std::lock_guard lock(outsMu_);
    chOuts_.push_back(std::move(ch));
    n = static_cast<int>(chOuts_.size());
  }
  if (auto err = checkRunning()) log::Err(err, "error trying to start magiconn adapter");
  return n;
}

std::pair<int, bool> ConnAdapter::Unhook(const std::shared_ptr<LineChannel>& ch) {
  int n;
  bool found = false;
  {
    std::lock_guard lock(outsMu_);
    if (auto it = std::find(chOuts_.begin(), chOuts_.end(), ch); it != chOuts_.end()) {
      chOuts_.erase(it);
      found = true;
    }
    n = static_cast<int>(chOuts_.size());
  }
  if (found) ch->Close();
  if (auto err = checkRunning()) log::Err(err, "error trying to stop magiconn adapter");
  return {n, found};
}

errors::Error ConnAdapter::checkRunning() {
  std::lock_guard check(checkMu_);
  const bool open = IsOpen();
  const int n = ConnCount();
  // Only a channel-mode connection is closed here: a connection opened for
  // commands stays open whatever is unhooked.
  if (open && n == 0 && chanMode_) {
    errors::Error err = closeDirect();
    chanMode_ = false;
    return err;
  }
  if (!open && n > 0 && !readerActive_) {
    for (auto& t : readers_) t.join();
    readers_.clear();
    chanMode_ = true;
    auto openCmd = std::make_shared<cmdConn>();
    openCmd->action = actionOpen;
    if (auto err = queueWait(std::move(openCmd))) {
      chanMode_ = false;
      return err;
    }
    auto apply = std::make_shared<cmdConn>();
    apply->action = actionApplyConfig;
    if (auto err = queueWait(std::move(apply))) {
      closeDirect();
      chanMode_ = false;
      return err;
    }
    readerActive_ = true;
    readers_.emplace_back(&ConnAdapter::readerRoutine, this);
  }
  return nullptr;
}

void ConnAdapter::readerRoutine() {
  auto lines = std::make_shared<LineChannel>(kReaderLineBuffer);
  auto errs = std::make_shared<ErrorChannel>(1);
  auto c = std::make_shared<cmdConn>();
  c->action = actionReadEternal;
  c->lineCh = lines;
  c->errCh = errs;
  queue(std::move(c));
  while (auto line = lines->Receive()) {
    std::vector<std::shared_ptr<LineChannel>> outs;
    {
      std::lock_guard lock(outsMu_);
      outs = chOuts_;
    }
    // Each hooked channel takes the line before the next one gets it.
    for (const auto& ch : outs) ch->Send(*line);
  }
  const errors::Error err = errs->Receive().value_or(nullptr);
  if (err) {
    stop();
    log::Err(err, "reading from connection in magiconn");
  }
  std::lock_guard check(checkMu_);
  std::vector<std::shared_ptr<LineChannel>> outs;
  {
    std::lock_guard lock(outsMu_);
    outs.swap(chOuts_);
  }
  for (const auto& ch : outs) ch->Close();
  if (auto cerr = closeDirect()) log::Err(cerr, "error trying to stop magiconn adapter");
  chanMode_ = false;
  readerActive_ = false;
}

// ---- State and options ----------------------------------------------------

int ConnAdapter::ConnCount() const {
  std::lock_guard lock(outsMu_);
  return static_cast<int>(chOuts_.size());
}

std::pair<bool, int> ConnAdapter::Status() const { return {IsOpen(), ConnCount()}; }

bool ConnAdapter::IsOpen() const { return isOpen_->Get(); }

std::shared_ptr<StatusChannel> ConnAdapter::GetStatusChannel() { return isOpen_->Subscribe(); }

void ConnAdapter::setOpen(bool open) { isOpen_->Set(open); }

ConnAdapter::options ConnAdapter::opts() const {
  std::lock_guard lock(optsMu_);
  return opts_;
}

void ConnAdapter::SetLineTermination(std::string term) {
  std::lock_guard lock(optsMu_);
  opts_.lineTerm = std::move(term);
}

void ConnAdapter::SetLineTerminationRead(std::string term) {
  std::lock_guard lock(optsMu_);
  opts_.lineTermRead = std::move(term);
}

void ConnAdapter::EnableEOFLine() {
  std::lock_guard lock(optsMu_);
  opts_.eofLine = true;
}

void ConnAdapter::SetIgnoreEmpty() {
  std::lock_guard lock(optsMu_);
  opts_.ignoreEmpty = true;
}

void ConnAdapter::SetTrim() {
  std::lock_guard lock(optsMu_);
  opts_.trim = true;
}

}  // namespace omnix::magiconn
