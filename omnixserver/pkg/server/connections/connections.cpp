#include "omnixserver/pkg/server/connections/connections.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "lib/helpers/format/format.h"
#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/rwlock.h"
#include "lib/helpers/strconv.h"
#include "lib/json/json.h"
#include "lib/log/log.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/event.h"
#include "omnixserver/pkg/events/files.h"
#include "omnixserver/pkg/events/registry.h"

namespace omnix::connections {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Threads of the job pool: jobs mostly compute, but some wait for an
// event's lock or the disk, so the pool is wider than the machine.
size_t JobThreads() { return std::max<size_t>(16, 2 * std::thread::hardware_concurrency()); }

// Stack of the reader and sender threads: they parse and write, they never
// recurse, and a server holds two of them per client, so the default 8 MiB
// would only cost address space and time when they end.
constexpr size_t kIOThreadStack = size_t{512} << 10;

// Starts fn on a thread with the small stack, joinable (its handle in out)
// unless detached is set. False when no thread could be made; fn has not run.
bool StartIOThread(std::function<void()> fn, bool detached, pthread_t* out) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kIOThreadStack);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* arg = new std::function<void()>(std::move(fn));
  pthread_t t{};
  int rc = pthread_create(
      &t, &attr,
      [](void* p) -> void* {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
        (*f)();
        return nullptr;
      },
      arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    return false;
  }
  if (out) *out = t;
  return true;
}

std::string FormatRFC3339(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t sec = static_cast<std::time_t>(ns / 1000000000);
  int64_t frac = ns % 1000000000;
  std::tm tm{};
  localtime_r(&sec, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac) {
    char f[16];
    std::snprintf(f, sizeof f, ".%09lld", static_cast<long long>(frac));
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) return out + "Z";
  char z[32];
  std::snprintf(z, sizeof z, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600,
                (std::labs(off) % 3600) / 60);
  return out + z;
}

// The job as the log shows it: every field with its name, the
// authorization token left out.
std::string JobText(const job::OmnixJob& j) {
  std::string params;
  for (size_t i = 0; i < j.Param.size(); ++i) params += (i ? " " : "") + j.Param[i];
  return helpers::Sprintf(
      "{ID:%d ForeignID:%d Category:%d SubCategory:%d Param:[%s] DataBytes:%d ConnectionID:%d "
      "ConnectionName:%s UserNameForHistory:%s}",
      j.ID, j.ForeignID, static_cast<int64_t>(j.Category), j.SubCategory, params,
      static_cast<int64_t>(j.DataBytes.size()), j.ConnectionID, j.ConnectionName,
      j.UserNameForHistory);
}

std::string ResultText(const job::JobResult& r) {
  return helpers::Sprintf("{ServerID:%d JobID:%d Result:%d Data:%s}", r.ServerID, r.JobID, r.Result,
                          r.Data);
}

// Reads from a socket through Asio's blocking calls.
class SocketReader final : public job::Reader {
 public:
  explicit SocketReader(tcp::socket& s) : s_(s) {}
  errors::Result<size_t> Read(char* p, size_t n) override {
    boost::system::error_code ec;
    size_t got = s_.read_some(asio::buffer(p, n), ec);
    if (got > 0) return {got, nullptr};
    if (ec == asio::error::eof) return {0, job::ErrEOF};
    return {0, errors::New(ec ? ec.message() : "read failed")};
  }

 private:
  tcp::socket& s_;
};

}  // namespace

std::string ConnectionData::MarshalJSON() const {
  std::string out = "{\"ID\":" + std::to_string(ID) + ",\"Host\":";
  json::AppendString(out, Host);
  out += ",\"Name\":";
  json::AppendString(out, Name);
  out += ",\"Jobs\":" + std::to_string(Jobs) + ",\"JobsDone\":" + std::to_string(JobsDone) +
         ",\"OpenSince\":";
  json::AppendString(out, FormatRFC3339(OpenSince));
  out += ",\"EventID\":";
  json::AppendString(out, EventID);
  return out + "}";
}

std::string ConnectionData::OpenSinceFormatted() const {
  std::time_t t = std::chrono::system_clock::to_time_t(OpenSince);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

std::string ConnectionData::JobsFormatted() const {
  return std::to_string(JobsDone) + "/" + std::to_string(Jobs);
}

// One accepted socket.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Connections::Impl> owner, tcp::socket sock, int64_t id,
             int64_t rndServerID);

  void Send(std::unique_ptr<job::Message> m);
  ConnectionData GetData() const {
    std::shared_lock lock(dataMux_);
    return data_;
  }
  std::shared_ptr<events::Event> GetEvent() const {
    std::shared_lock lock(dataMux_);
    return event_;
  }
  int64_t ID() const { return id_; }
  // Ends reading and writing; the connection then winds down.
  void Close() {
    boost::system::error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
  }

  // The whole life of the connection, on its own thread.
  void RunNew(bool overLimit);

 private:
  void run();
  void runSender();
  void handleJob(job::OmnixJob j);
  std::unique_ptr<job::JobResult> dispatch(job::OmnixJob& j);
  std::unique_ptr<job::JobResult> bind(job::OmnixJob& j, bool isOpen);
  std::unique_ptr<job::JobResult> fileList(const job::OmnixJob& j);
  void jobDone();

  std::shared_ptr<Connections::Impl> owner_;
  tcp::socket sock_;
  const int64_t id_;
  const int64_t rndServerID_;

  mutable helpers::RWLock dataMux_;       // guards data_ and event_
  ConnectionData data_;                   // the figures
  std::shared_ptr<events::Event> event_;  // the bound event

  std::mutex queueMu_;                               // guards the fields below
  std::condition_variable queueCond_;                // wakes the sender and the winding down
  std::deque<std::unique_ptr<job::Message>> queue_;  // waiting to be written
  bool readerEnded_ = false;                         // the reader has left its loop
  bool stopSender_ = false;                          // every job is done: the sender ends when idle
  int64_t inFlight_ = 0;                             // jobs running (read, answer not queued)
};

class Connections::Impl : public std::enable_shared_from_this<Connections::Impl> {
 public:
  Impl(int port, int64_t rndServerID, Limits limits, std::string address)
      : port(port),
        rndServerID(rndServerID),
        limits(limits),
        address(std::move(address)),
        pool(JobThreads()) {}

  const int port;
  const int64_t rndServerID;
  const Limits limits;
  const std::string address;
  asio::io_context io;
  std::unique_ptr<tcp::acceptor> ln;
  std::atomic<uint32_t> maxID{0};
  mutable helpers::RWLock itemsMux;
  std::map<int64_t, std::shared_ptr<Connection>> items;
  std::atomic<bool> shuttingDown{false};
  asio::thread_pool pool;

  std::mutex liveMu;
  std::condition_variable liveCond;
  size_t live = 0;  // connection threads still running

  void OnFatalError(events::Event* event, const errors::Error& err) {
    std::string id = event ? event->EventID() : "nil";
    log::Err(err, "fatal db error, closing event " + id);
    std::vector<std::shared_ptr<Connection>> copy;
    {
      std::shared_lock lock(itemsMux);
      for (auto& [_, c] : items) copy.push_back(c);
    }
    for (auto& c : copy) {
      if (c->GetEvent().get() == event) c->Close();
    }
  }
};

Connection::Connection(std::shared_ptr<Connections::Impl> owner, tcp::socket sock, int64_t id,
                       int64_t rndServerID)
    : owner_(std::move(owner)), sock_(std::move(sock)), id_(id), rndServerID_(rndServerID) {
  data_.ID = id;
  boost::system::error_code ec;
  auto ep = sock_.remote_endpoint(ec);
  if (!ec) data_.Host = ep.address().to_string() + ":" + std::to_string(ep.port());
  data_.OpenSince = std::chrono::system_clock::now();
}

void Connection::Send(std::unique_ptr<job::Message> m) {
  {
    std::lock_guard lock(queueMu_);
    queue_.push_back(std::move(m));
  }
  queueCond_.notify_all();
}

void Connection::RunNew(bool overLimit) {
  if (overLimit) {
    // Answer the first job with the reason, then let the client go.
    SocketReader reader(sock_);
    job::BufferedReader br(reader);
    job::Request scratch;
    job::ConnectionContext names;
    auto [parsed, err] = job::ReadJob(br, scratch, names, owner_->limits.parser);
    if (!err) {
      auto r = parsed.job.RespondError(errors::New("too many connections", errors::ErrNo{503}));
      std::string bytes = r->CreateHTTP();
      boost::system::error_code ec;
      asio::write(sock_, asio::buffer(bytes), ec);
    }
    log::Warn().Int("Connection", id_).Msg("too many connections, connection refused");
    boost::system::error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
    sock_.close(ec);
    return;
  }
  pthread_t sender{};
  if (!StartIOThread([self = shared_from_this()] { self->runSender(); }, false, &sender)) {
    log::Error().Int("Connection", id_).Msg("no thread for the connection's sender, closing it");
    {
      std::unique_lock lock(owner_->itemsMux);
      owner_->items.erase(id_);
    }
    boost::system::error_code ec;
    sock_.close(ec);
    return;
  }
  rpanic::Guard("connection.run", [this] { run(); });
  {
    std::lock_guard lock(queueMu_);
    readerEnded_ = true;
  }
  queueCond_.notify_all();
  {
    std::unique_lock lock(owner_->itemsMux);
    owner_->items.erase(id_);
  }
  // Every job read must have queued its answer before the event is let go.
  {
    std::unique_lock lock(queueMu_);
    queueCond_.wait(lock, [this] { return inFlight_ == 0; });
    stopSender_ = true;
  }
  queueCond_.notify_all();
  std::shared_ptr<events::Event> ev;
  {
    std::unique_lock lock(dataMux_);
    ev = std::move(event_);
  }
  if (ev) events::Events().Release(ev, id_);
  pthread_join(sender, nullptr);
  boost::system::error_code ec;
  sock_.shutdown(tcp::socket::shutdown_both, ec);
  sock_.close(ec);
}

void Connection::run() {
  std::string host = GetData().Host;
  log::Info().Msgf("New connection opened from %s, ID %d", host, id_);
  boost::system::error_code ec;
  sock_.set_option(asio::socket_base::keep_alive(true), ec);
  int fd = sock_.native_handle();
  int idle = static_cast<int>(kKeepAlivePeriod.count());
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &idle, sizeof idle);
  unsigned int userTimeout = static_cast<unsigned int>(kSendTimeout.count() * 1000);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
  sock_.set_option(tcp::no_delay(true), ec);

  SocketReader reader(sock_);
  job::BufferedReader br(reader);
  job::Request scratch;
  job::ConnectionContext names;
  const int64_t maxInFlight = owner_->limits.maxJobsInFlight;
  for (;;) {
    auto [parsed, err] = job::ReadJob(br, scratch, names, owner_->limits.parser);
    if (err) break;
    {
      std::unique_lock lock(dataMux_);
      data_.Name = names.Name;
      data_.Jobs++;
    }
    std::unique_ptr<job::JobResult> refused;
    if (parsed.refused) {
      refused = parsed.job.RespondError(parsed.refused);
    } else {
      std::unique_lock lock(queueMu_);
      if (inFlight_ >= maxInFlight) {
        refused = parsed.job.RespondError(
            errors::New("too many jobs in flight on this connection", errors::ErrNo{429}));
        // Answers that the client does not take may not pile up without
        // end: reading waits while the queue is this long.
        queueCond_.wait(
            lock, [&] { return queue_.size() < static_cast<size_t>(maxInFlight) || stopSender_; });
      } else {
        ++inFlight_;
      }
    }
    if (refused) {
      log::Error().Msgf("Job %s returned error: %s", JobText(parsed.job), ResultText(*refused));
      Send(std::move(refused));
      std::unique_lock lock(dataMux_);
      data_.JobsDone++;
      continue;
    }
    asio::post(owner_->pool, [self = shared_from_this(), j = std::move(parsed.job)]() mutable {
      self->handleJob(std::move(j));
    });
  }
  log::Info().Msgf("Connection ID %d closed", id_);
}

void Connection::runSender() {
  std::string block;
  std::vector<std::unique_ptr<job::Message>> batch;
  for (;;) {
    {
      std::unique_lock lock(queueMu_);
      queueCond_.wait(lock, [this] { return !queue_.empty() || stopSender_; });
      if (queue_.empty()) return;
      while (!queue_.empty()) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    queueCond_.notify_all();  // room for a reader that waits for the queue
    // All waiting items leave in one write, in queue order.
    job::StringWriter w;
    for (auto& m : batch) m->WriteTo(&w);
    batch.clear();
    boost::system::error_code ec;
    asio::write(sock_, asio::buffer(w.str()), ec);
    if (ec) log::Warn().Int("Connection", id_).Msg("error writing in runSender: " + ec.message());
  }
}

void Connection::jobDone() {
  {
    std::unique_lock lock(dataMux_);
    data_.JobsDone++;
  }
  {
    std::lock_guard lock(queueMu_);
    --inFlight_;
  }
  queueCond_.notify_all();
}

void Connection::handleJob(job::OmnixJob j) {
  j.StartTime = job::Clock::now();
  j.ConnectionID = id_;
  std::weak_ptr<Connection> weak = weak_from_this();
  j.TriggerSender = [weak](std::unique_ptr<job::Message> m) {
    if (auto c = weak.lock()) c->Send(std::move(m));
  };
  std::unique_ptr<job::JobResult> r =
      rpanic::Guard("connection.handleJob", [&] { return dispatch(j); });
  if (!r) r = j.RespondError(errors::New("Panic handled in connection.handleJob"));
  if (r->Result < 0) log::Error().Msgf("Job %s returned error: %s", JobText(j), ResultText(*r));
  Send(std::move(r));
  jobDone();
}

std::unique_ptr<job::JobResult> Connection::dispatch(job::OmnixJob& j) {
  if (j.Category == job::CatFile) {
    switch (j.SubCategory) {
      case 1:
        return bind(j, true);
      case 8:
        return bind(j, false);
      case 3:
        return fileList(j);
      case 14:
      case 15:
        return j.RespondError(nullptr);
      case 22:
        return j.RespondText(std::to_string(rndServerID_));
      default:
        break;
    }
  }
  auto ev = GetEvent();
  if (!ev) return j.Respond(job::ErrorInvalidFileGUID, "");
  return ev->ProcessJob(j);
}

std::unique_ptr<job::JobResult> Connection::bind(job::OmnixJob& j, bool isOpen) {
  if (j.Param.empty()) return j.RespondError(errors::New("parameters missing", errors::ErrNo{400}));
  std::string eventID = isOpen && j.Param.size() >= 3 ? j.Param[2] : "";
  std::string filename;
  // An event open under the given ID is bound whatever file name comes
  // with it; otherwise the name must be an event file of the event folder.
  bool byID = !eventID.empty() && events::Events().GetEvent("", eventID) != nullptr;
  if (!byID && !j.Param[0].empty()) {
    auto [path, err] = events::ResolveEventPath(j.Param[0]);
    if (err) return j.RespondError(err);
    filename = path;
  }
  std::shared_ptr<events::Event> previous = GetEvent();
  std::weak_ptr<Connections::Impl> owner = owner_;
  auto cb = [owner](events::Event* e, const errors::Error& err) {
    if (auto o = owner.lock()) o->OnFatalError(e, err);
  };
  std::shared_ptr<events::Event> ev;
  {
    // The binding changes under the connection's lock, so two file jobs of
    // one connection cannot both count it.
    std::unique_lock lock(dataMux_);
    previous = event_;
    ev = events::Events().Bind(filename, eventID, cb, previous, id_);
    event_ = ev;
  }
  if (!ev) return j.Respond(job::ErrorInvalidFileGUID, "");
  auto r = ev->ProcessJob(j);
  std::unique_lock lock(dataMux_);
  data_.EventID = ev->EventID();
  return r;
}

std::unique_ptr<job::JobResult> Connection::fileList(const job::OmnixJob& j) {
  if (events::Events().GetEventCount() == 0) return j.Respond(job::ResponseNone, "[]");
  std::string filter = j.Param.empty() ? "" : j.Param[0];
  std::vector<std::string> settings;
  if (j.Param.size() >= 12) {
    std::string s = j.Param[11];
    size_t start = 0;
    for (;;) {
      size_t comma = s.find(',', start);
      settings.push_back(s.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  auto [text, err] = events::Events().GetFileList(filter, settings);
  if (err) return j.RespondError(err);
  return j.Respond(job::ResponseNone, text);
}

Connections::Connections(int port, int64_t rndServerID, Limits limits, std::string address)
    : impl_(std::make_shared<Impl>(port, rndServerID, limits, std::move(address))) {}

Connections::~Connections() {
  ShutDown();
  {
    std::unique_lock lock(impl_->liveMu);
    impl_->liveCond.wait(lock, [this] { return impl_->live == 0; });
  }
  // The job tasks hold their connections; once they are done no pool
  // thread can be the one that lets the last connection go.
  impl_->pool.join();
}

errors::Error Connections::Listen() {
  if (impl_->ln) return nullptr;
  boost::system::error_code ec;
  auto addr = impl_->address.empty() ? asio::ip::address(asio::ip::address_v6::any())
                                     : asio::ip::make_address(impl_->address, ec);
  if (ec) return errors::New("bad listening address " + impl_->address + ": " + ec.message());
  tcp::endpoint ep(addr, static_cast<unsigned short>(impl_->port));
  auto ln = std::make_unique<tcp::acceptor>(impl_->io);
  ln->open(ep.protocol(), ec);
  if (!ec && addr.is_v6()) ln->set_option(asio::ip::v6_only(false), ec);
  if (!ec) ln->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) ln->bind(ep, ec);
  if (!ec) ln->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return errors::New("listen on port " + std::to_string(impl_->port) + ": " + ec.message());
  impl_->ln = std::move(ln);
  return nullptr;
}

errors::Error Connections::Run() {
  if (auto err = Listen()) return err;
  log::Info().Msgf("Listening on port %d", impl_->port);
  for (;;) {
    tcp::socket sock(impl_->io);
    boost::system::error_code ec;
    impl_->ln->accept(sock, ec);
    if (impl_->shuttingDown) {
      sock.close(ec);
      return nullptr;
    }
    if (ec) {
      // A client that went away before it was accepted, or no descriptor
      // left for a moment: try again, without spinning on a lasting error.
      if (ec == asio::error::no_descriptors)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    int64_t id = impl_->maxID.fetch_add(1) + 1;
    auto c = std::make_shared<Connection>(impl_, std::move(sock), id, impl_->rndServerID);
    bool overLimit;
    {
      std::unique_lock lock(impl_->itemsMux);
      overLimit = impl_->items.size() >= impl_->limits.maxConnections;
      if (!overLimit && !impl_->shuttingDown) impl_->items[id] = c;
    }
    {
      std::lock_guard lock(impl_->liveMu);
      ++impl_->live;
    }
    auto done = [impl = impl_] {
      {
        std::lock_guard lock(impl->liveMu);
        --impl->live;
      }
      impl->liveCond.notify_all();
    };
    bool started = StartIOThread(
        [c, overLimit, done]() mutable {
          c->RunNew(overLimit);
          c.reset();
          done();
        },
        true, nullptr);
    if (!started) {
      log::Error().Int("Connection", id).Msg("no thread for the connection, closing it");
      {
        std::unique_lock lock(impl_->itemsMux);
        impl_->items.erase(id);
      }
      c->Close();
      done();
    }
  }
}

std::vector<ConnectionData> Connections::GetConnections() const {
  std::vector<std::shared_ptr<Connection>> copy;
  {
    std::shared_lock lock(impl_->itemsMux);
    for (auto& [_, c] : impl_->items) copy.push_back(c);
  }
  std::vector<ConnectionData> out;
  for (auto& c : copy) out.push_back(c->GetData());
  return out;
}

size_t Connections::GetConnectionCount() const {
  std::shared_lock lock(impl_->itemsMux);
  return impl_->items.size();
}

int Connections::Port() const {
  if (impl_->ln) {
    boost::system::error_code ec;
    auto ep = impl_->ln->local_endpoint(ec);
    if (!ec) return ep.port();
  }
  return impl_->port;
}

void Connections::ShutDown() {
  if (impl_->shuttingDown.exchange(true)) return;
  if (impl_->ln) {
    // Wakes the accept loop, which sees the flag and ends.
    ::shutdown(impl_->ln->native_handle(), SHUT_RDWR);
  }
  std::unique_lock lock(impl_->itemsMux);
  for (auto& [_, c] : impl_->items) c->Close();
  impl_->items.clear();
}

void Connections::OnFatalError(events::Event* event, const errors::Error& err) {
  impl_->OnFatalError(event, err);
}

}  // namespace omnix::connections
