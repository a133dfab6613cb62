#include "omnixserver/pkg/server/connections/connections.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <cstdio>
#include <cstring>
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
#include "omnixbase/job/redact.h"
#include "omnixserver/pkg/events/api/httpapi.h"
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
  for (size_t i = 0; i < j.Param.size(); ++i) {
    params += (i ? " " : "") + job::RedactSecrets(j.Param[i]);
  }
  return helpers::Sprintf(
      "{ID:%d ForeignID:%d Category:%d SubCategory:%d Param:[%s] DataBytes:%d ConnectionID:%d "
      "ConnectionName:%s UserNameForHistory:%s}",
      j.ID, j.ForeignID, static_cast<int64_t>(j.Category), j.SubCategory, params,
      static_cast<int64_t>(j.DataBytes.size()), j.ConnectionID, j.ConnectionName,
      j.UserNameForHistory);
}

// Whether the job changes the event or the connection's binding: such jobs
// of one connection run one after the other, in the order they were sent.
bool ChangesEvent(const job::OmnixJob& j) {
  if (j.Category == job::CatFile) return j.SubCategory == 1 || j.SubCategory == 8;
  if (j.Category == job::CatSynchronization) return true;
  if (j.Category == job::CatHTTP) return !j.Param.empty() && api::RouteWrites(j.Param[0]);
  return false;
}

std::string ResultText(const job::JobResult& r) {
  return helpers::Sprintf("{ServerID:%d JobID:%d Result:%d Data:%s}", r.ServerID, r.JobID, r.Result,
                          r.Data);
}

// Reads from a socket through Asio's blocking calls. beforeWait, when set,
// runs before every read, that is whenever everything that had arrived is
// consumed and the reader is about to wait for the client.
class SocketReader final : public job::Reader {
 public:
  explicit SocketReader(tcp::socket& s, std::function<void()> beforeWait = nullptr)
      : s_(s), beforeWait_(std::move(beforeWait)) {}
  errors::Result<size_t> Read(char* p, size_t n) override {
    if (beforeWait_) beforeWait_();
    boost::system::error_code ec;
    size_t got = s_.read_some(asio::buffer(p, n), ec);
    if (got > 0) return {got, nullptr};
    if (ec == asio::error::eof) return {0, job::ErrEOF};
    return {0, errors::New(ec ? ec.message() : "read failed")};
  }

 private:
  tcp::socket& s_;
  std::function<void()> beforeWait_;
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

class Connection;

// A mutex that spins a little before it sleeps, with its condition variable:
// the job pool's queue and a connection's answers are held for a few
// instructions at a time by many threads, and a sleep and wake-up in the
// kernel would cost far more.
class SpinningMutex {
 public:
  SpinningMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~SpinningMutex() { pthread_mutex_destroy(&m_); }
  SpinningMutex(const SpinningMutex&) = delete;
  SpinningMutex& operator=(const SpinningMutex&) = delete;
  void lock() { pthread_mutex_lock(&m_); }
  bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }
  void unlock() { pthread_mutex_unlock(&m_); }

 private:
  friend class SpinningCondition;
  pthread_mutex_t m_;
};

class SpinningCondition {
 public:
  SpinningCondition() { pthread_cond_init(&c_, nullptr); }
  ~SpinningCondition() { pthread_cond_destroy(&c_); }
  SpinningCondition(const SpinningCondition&) = delete;
  SpinningCondition& operator=(const SpinningCondition&) = delete;
  void wait(std::unique_lock<SpinningMutex>& lock) { pthread_cond_wait(&c_, &lock.mutex()->m_); }
  template <class Pred>
  void wait(std::unique_lock<SpinningMutex>& lock, Pred ready) {
    while (!ready()) wait(lock);
  }
  void notify_one() { pthread_cond_signal(&c_); }
  void notify_all() { pthread_cond_broadcast(&c_); }

 private:
  pthread_cond_t c_;
};

// One job waiting for a pool thread, with the connection it came on.
struct JobTask {
  std::shared_ptr<Connection> conn;  // keeps the connection while the job waits and runs
  job::OmnixJob job;                 // the job itself
  uint64_t seq = 0;                  // its place in the order the connection read its jobs
  bool ordered = false;              // a job that changes the event: runs after the one before
};

// The jobs of one connection that wait for pool threads, and what of the
// connection runs. Every field but backlogged is guarded by the pool's lock.
struct Lane {
  std::deque<JobTask> free;     // reading jobs, in arrival order
  std::deque<JobTask> ordered;  // changing jobs, in arrival order
  int running = 0;              // its jobs on pool threads
  bool orderedRunning = false;  // one of its changing jobs runs
  bool queued = false;          // in the pool's round
  // Set by the connection while the client leaves more answer bytes unread
  // than the bound allows: no job of the lane starts until it has read.
  std::atomic<bool> backlogged{false};
};

// The threads that run the jobs of every connection.
//
// Connections take turns: the pool keeps a round of the connections that
// have a job ready to start, and a free thread starts one job of the
// connection at the front and puts it back at the end. So a burst of
// pipelined jobs of one client never holds up another client's job for
// more than about one job of each busy connection. One connection also
// holds at most half of the threads, so that a client whose jobs all wait
// (for the event's lock, for the disk) leaves threads to the others.
//
// Jobs that change the event start in the order the connection sent them,
// each after the one before it has been answered; reading jobs run beside
// them and beside each other.
//
// A sleeping thread is woken only when a job is ready and no wake-up is on
// its way: a busy pool goes from job to job without waking anyone, and each
// thread that takes a job while more are ready and threads sleep wakes the
// next.
class JobPool {
 public:
  explicit JobPool(size_t threads)
      : perConnection_(std::max<int>(1, static_cast<int>(threads) / 2)) {
    threads_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~JobPool() { Join(); }
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Queues the tasks of the lane's connection and empties batch.
  void Post(const std::shared_ptr<Lane>& lane, std::vector<JobTask>& batch) {
    if (batch.empty()) return;
    bool wake;
    {
      std::lock_guard lock(mu_);
      for (JobTask& t : batch) (t.ordered ? lane->ordered : lane->free).push_back(std::move(t));
      enqueue(lane);
      wake = !round_.empty() && claimWake();
    }
    batch.clear();
    if (wake) cv_.notify_one();
  }

  // Puts the lane back in the round when it has a job ready: its client read
  // its answers.
  void Resume(const std::shared_ptr<Lane>& lane) {
    bool wake;
    {
      std::lock_guard lock(mu_);
      enqueue(lane);
      wake = !round_.empty() && claimWake();
    }
    if (wake) cv_.notify_one();
  }

  // Runs every queued task, then ends the threads.
  void Join() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  // Under mu_: whether the lane may start a job now. A stop lets the jobs of
  // a backlogged lane run, so that no job is left behind.
  bool ready(const Lane& l) const {
    if (l.running >= perConnection_) return false;
    if (!stop_ && l.backlogged.load(std::memory_order_acquire)) return false;
    return !l.free.empty() || (!l.ordered.empty() && !l.orderedRunning);
  }
  // Under mu_: adds the lane to the end of the round when it is ready and
  // not in it yet.
  void enqueue(const std::shared_ptr<Lane>& lane) {
    if (lane->queued || !ready(*lane)) return;
    lane->queued = true;
    round_.push_back(lane);
  }
  // Under mu_: takes the next job to start, of the connection at the front
  // of the round, and puts that connection at the end when it has more.
  // False when no connection has a job ready.
  bool take(JobTask& out, std::shared_ptr<Lane>& from);

  // Under mu_: whether a sleeping thread is to be woken, that is whether one
  // sleeps that no wake-up is on its way to. The caller wakes it after
  // letting go of mu_, so the woken thread does not at once wait for it.
  bool claimWake() {
    if (idle_ <= waking_) return false;
    ++waking_;
    return true;
  }

  void work();

  const int perConnection_;                  // threads one connection may hold
  SpinningMutex mu_;                         // guards the fields below and the lanes
  SpinningCondition cv_;                     // wakes sleeping threads
  std::deque<std::shared_ptr<Lane>> round_;  // connections with a job ready, in turn
  size_t idle_ = 0;                          // threads asleep
  size_t waking_ = 0;                        // wake-ups sent and not yet taken
  bool stop_ = false;                        // the threads end once every job is taken
  std::vector<std::thread> threads_;
};

// Bytes a connection reads at once: a client's whole burst of pipelined
// requests usually arrives in one read.
constexpr size_t kReadBufferSize = 16 << 10;
// The most jobs a reader collects before it hands them over, so that a long
// burst starts running while the rest is still being read.
constexpr size_t kMaxBatch = 64;
// Rounds a job thread writes what others queued meanwhile before it leaves
// the rest to the connection's sender: a connection with a steady stream of
// answers cannot keep a job thread writing.
constexpr int kMaxWriteRounds = 4;

// One accepted socket.
//
// Answers leave through one write at a time. A job thread whose answer is
// the only one under way on the connection writes it at once, without
// waiting, together with whatever other threads queue meanwhile; answers
// that come in a stream, and what the socket does not take at once, go to
// the connection's sender thread, which writes all that are ready in one
// write and waits for the client. So a lone answer leaves without a thread
// hand-over, a burst leaves in few writes, and a slow client holds only its
// own sender.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Connections::Impl> owner, tcp::socket sock, int64_t id,
             int64_t rndServerID);

  void Send(std::unique_ptr<job::Message> m);
  ConnectionData GetData() const {
    ConnectionData d;
    {
      std::shared_lock lock(dataMux_);
      d = data_;
    }
    d.Jobs = jobs_.load(std::memory_order_relaxed);
    d.JobsDone = jobsDone_.load(std::memory_order_relaxed);
    return d;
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
  // Runs one job and queues its answer; on a pool thread.
  void RunJob(job::OmnixJob j);

 private:
  // Who writes the queued bytes.
  enum class Writer { None, Job, Sender };

  void run();
  void runSender();
  // Hands the jobs read so far to the pool.
  void dispatchBatch();
  // Encodes the message and queues it; jobAnswer: the answer of a job of
  // the pool, which is done with it.
  void queueMessage(job::Message& m, bool jobAnswer);
  void queueBytes(std::string bytes, bool jobAnswer);
  // Writes the queued bytes without waiting, as the job-thread writer;
  // lock holds outMu_ on entry and no more on return.
  void writeQueued(std::unique_lock<SpinningMutex>& lock);
  // Under outMu_: counts bytes the socket took (all that were queued when
  // the connection broke) and lets the connection's jobs and reader go on
  // once the client has read enough.
  void sent(size_t bytes);
  std::unique_ptr<job::JobResult> dispatch(job::OmnixJob& j);
  std::unique_ptr<job::JobResult> bind(job::OmnixJob& j, bool isOpen);
  std::unique_ptr<job::JobResult> fileList(const job::OmnixJob& j);

  std::shared_ptr<Connections::Impl> owner_;
  tcp::socket sock_;
  const int64_t id_;
  const int64_t rndServerID_;

  mutable helpers::RWLock dataMux_;       // guards data_ and event_
  ConnectionData data_;                   // the figures but the job counts
  std::shared_ptr<events::Event> event_;  // the bound event
  std::atomic<int64_t> jobs_{0};          // jobs read
  std::atomic<int64_t> jobsDone_{0};      // jobs whose answer was queued
  // Jobs read whose answer is not queued yet; only the reader raises it.
  std::atomic<int64_t> inFlight_{0};
  std::vector<JobTask> batch_;  // jobs read and not handed over; the reader's own
  uint64_t seq_ = 0;            // jobs handed over; the reader's own
  std::shared_ptr<Lane> lane_ = std::make_shared<Lane>();  // its jobs waiting in the pool

  SpinningMutex outMu_;           // guards the fields below
  SpinningCondition senderCv_;    // wakes the sender
  SpinningCondition roomCv_;      // wakes a reader waiting for room, and the winding down
  std::string out_;               // bytes queued, whole messages in queue order
  size_t unsent_ = 0;             // bytes queued or being written, not yet taken by the socket
  size_t outMessages_ = 0;        // messages in out_
  Writer writer_ = Writer::None;  // the write under way
  bool stopSender_ = false;       // every job is done: the sender ends when idle
  bool broken_ = false;           // writing failed: nothing more is written
};

bool JobPool::take(JobTask& out, std::shared_ptr<Lane>& from) {
  while (!round_.empty()) {
    std::shared_ptr<Lane> lane = std::move(round_.front());
    round_.pop_front();
    lane->queued = false;
    // A lane whose client stopped reading left the round in the meantime.
    if (!ready(*lane)) continue;
    const bool orderedReady = !lane->ordered.empty() && !lane->orderedRunning;
    const bool useOrdered =
        orderedReady && (lane->free.empty() || lane->ordered.front().seq < lane->free.front().seq);
    std::deque<JobTask>& q = useOrdered ? lane->ordered : lane->free;
    out = std::move(q.front());
    q.pop_front();
    ++lane->running;
    if (useOrdered) lane->orderedRunning = true;
    enqueue(lane);
    from = std::move(lane);
    return true;
  }
  return false;
}

void JobPool::work() {
  for (;;) {
    JobTask t;
    std::shared_ptr<Lane> lane;
    bool wake;
    {
      std::unique_lock lock(mu_);
      while (!take(t, lane)) {
        if (stop_) return;
        ++idle_;
        cv_.wait(lock);
        --idle_;
        if (waking_ > 0) --waking_;
      }
      wake = !round_.empty() && claimWake();
    }
    if (wake) cv_.notify_one();
    t.conn->RunJob(std::move(t.job));
    {
      std::lock_guard lock(mu_);
      --lane->running;
      if (t.ordered) lane->orderedRunning = false;
      // Ready again: this thread or the next free one takes it in its turn.
      enqueue(lane);
    }
    // The task, and with it maybe the last hold on its connection, goes
    // outside the lock.
  }
}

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
  JobPool pool;
  // The window's job view; set once under itemsMux, read by every reader.
  // jobInfoOn spares the readers the lock while no window asked for it.
  std::shared_ptr<helpers::Channel<JobInfo>> jobInfoCh;
  std::atomic<bool> jobInfoOn{false};

  // Offers a copy of the job to the job view; dropped when the view lags.
  void newJob(const job::OmnixJob& j) {
    if (!jobInfoOn.load(std::memory_order_acquire)) return;
    std::shared_ptr<helpers::Channel<JobInfo>> ch;
    {
      std::shared_lock lock(itemsMux);
      ch = jobInfoCh;
    }
    if (!ch || ch->Len() >= ch->Cap()) return;
    ch->TrySend(JobInfo{j.ID, static_cast<int64_t>(j.Category), j.SubCategory, j.Param});
  }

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

void Connection::Send(std::unique_ptr<job::Message> m) { queueMessage(*m, false); }

void Connection::queueMessage(job::Message& m, bool jobAnswer) {
  job::StringWriter w;
  auto [n, err] = m.WriteTo(&w);
  (void)n;
  queueBytes(std::move(w.str()), jobAnswer);
  if (err) {
    // A message cut short leaves the client unable to find the next one:
    // the connection ends after what was written of it.
    log::Warn()
        .Int("Connection", id_)
        .Msg("error encoding a message, closing: " + errors::Text(err));
    Close();
  }
}

void Connection::queueBytes(std::string bytes, bool jobAnswer) {
  const size_t size = bytes.size();
  std::unique_lock lock(outMu_);
  if (jobAnswer) {
    // The job counts as done before its answer can reach the client, which
    // may send the next job at once and must find room for it.
    jobsDone_.fetch_add(1, std::memory_order_relaxed);
    if (inFlight_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      roomCv_.notify_all();  // the winding down may wait for the last job
    }
  }
  if (broken_) return;
  if (out_.empty()) {
    out_ = std::move(bytes);
  } else {
    out_.append(bytes);
  }
  ++outMessages_;
  unsent_ += size;
  if (unsent_ >= owner_->limits.maxUnreadBytes) lane_->backlogged.store(true);
  if (writer_ != Writer::None) return;  // the writer under way takes them along
  // With no other job of the connection under way nothing is gained by
  // waiting for more: the message leaves at once from this thread.
  const bool alone = inFlight_.load(std::memory_order_acquire) == 0;
  if (stopSender_ || !alone) {
    // More answers of the connection are on their way: the sender writes,
    // and what the others queue until it runs leaves in the same write.
    // While winding down only the sender writes, until it ends.
    writer_ = Writer::Sender;
    lock.unlock();
    // Woken after the lock is let go, so that the sender does not at once
    // wait for it.
    senderCv_.notify_one();
    return;
  }
  writer_ = Writer::Job;
  writeQueued(lock);
}

void Connection::writeQueued(std::unique_lock<SpinningMutex>& lock) {
  const int fd = sock_.native_handle();
  for (int round = 1;; ++round) {
    std::string take;
    take.swap(out_);
    outMessages_ = 0;
    roomCv_.notify_all();
    lock.unlock();
    size_t done = 0;
    int failure = 0;
    while (done < take.size()) {
      ssize_t k = ::send(fd, take.data() + done, take.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (k > 0) {
        done += static_cast<size_t>(k);
      } else if (k < 0 && errno == EINTR) {
        continue;
      } else {
        if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) failure = errno;
        break;
      }
    }
    if (failure != 0) {
      log::Warn()
          .Int("Connection", id_)
          .Msg(std::string("error writing answers: ") + std::strerror(failure));
      Close();
      lock.lock();
      broken_ = true;
      out_.clear();
      outMessages_ = 0;
      sent(unsent_);
      writer_ = Writer::None;
      roomCv_.notify_all();
      lock.unlock();
      return;
    }
    lock.lock();
    sent(done);
    if (done < take.size()) {
      // The client does not take more now: its sender waits for it.
      take.erase(0, done);
      take.append(out_);
      out_.swap(take);
      writer_ = Writer::Sender;
      lock.unlock();
      senderCv_.notify_one();
      return;
    }
    if (out_.empty()) {
      writer_ = Writer::None;
      roomCv_.notify_all();
      lock.unlock();
      return;
    }
    if (round >= kMaxWriteRounds) {
      writer_ = Writer::Sender;
      lock.unlock();
      senderCv_.notify_one();
      return;
    }
  }
}

void Connection::sent(size_t bytes) {
  unsent_ -= std::min(bytes, unsent_);
  if (unsent_ < owner_->limits.maxUnreadBytes && lane_->backlogged.load()) {
    lane_->backlogged.store(false);
    roomCv_.notify_all();
    owner_->pool.Resume(lane_);
  }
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
      // Refused at once: the job starts as it is answered.
      parsed.job.StartTime = job::Clock::now();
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
  // Jobs read before a failure in the reader still run and are answered.
  dispatchBatch();
  {
    std::unique_lock lock(owner_->itemsMux);
    owner_->items.erase(id_);
  }
  // Every job read must have queued its answer, and no job thread may still
  // be writing, before the event is let go and the socket closes.
  {
    std::unique_lock lock(outMu_);
    roomCv_.wait(lock, [this] {
      return inFlight_.load(std::memory_order_acquire) == 0 && writer_ != Writer::Job;
    });
    stopSender_ = true;
  }
  senderCv_.notify_all();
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

void Connection::dispatchBatch() {
  if (batch_.empty()) return;
  owner_->pool.Post(lane_, batch_);
  batch_.reserve(kMaxBatch);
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

  // The jobs read are handed over together whenever the reader is about to
  // wait for the client: one hand-over for a whole burst of pipelined jobs.
  SocketReader reader(sock_, [this] { dispatchBatch(); });
  job::BufferedReader br(reader, kReadBufferSize);
  job::Request scratch;
  job::ConnectionContext names;
  std::string name;
  const int64_t maxInFlight = owner_->limits.maxJobsInFlight;
  for (;;) {
    if (lane_->backlogged.load()) {
      // The client leaves its answers unread: its next jobs wait in the
      // socket until it reads, or until the connection breaks.
      dispatchBatch();
      std::unique_lock lock(outMu_);
      roomCv_.wait(lock, [&] { return !lane_->backlogged.load() || stopSender_ || broken_; });
    }
    auto [parsed, err] = job::ReadJob(br, scratch, names, owner_->limits.parser);
    if (err) break;
    jobs_.fetch_add(1, std::memory_order_relaxed);
    if (names.Name != name) {
      name = names.Name;
      std::unique_lock lock(dataMux_);
      data_.Name = name;
    }
    std::unique_ptr<job::JobResult> refused;
    // A job refused here starts as it is answered: its times are measured
    // from its reception like those of every other answer.
    parsed.job.StartTime = job::Clock::now();
    if (parsed.refused) {
      refused = parsed.job.RespondError(parsed.refused);
    } else if (inFlight_.load(std::memory_order_acquire) >= maxInFlight) {
      refused = parsed.job.RespondError(
          errors::New("too many jobs in flight on this connection", errors::ErrNo{429}));
      // Answers that the client does not take may not pile up without end:
      // reading waits while this many are queued. The jobs read so far run
      // meanwhile.
      dispatchBatch();
      std::unique_lock lock(outMu_);
      roomCv_.wait(lock, [&] {
        return outMessages_ < static_cast<size_t>(maxInFlight) || stopSender_ || broken_;
      });
    } else {
      inFlight_.fetch_add(1, std::memory_order_acq_rel);
    }
    if (refused) {
      log::Error().Msgf("Job %s returned error: %s", JobText(parsed.job), ResultText(*refused));
      Send(std::move(refused));
      jobsDone_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    owner_->newJob(parsed.job);
    const bool ordered = ChangesEvent(parsed.job);
    batch_.push_back({shared_from_this(), std::move(parsed.job), ++seq_, ordered});
    if (batch_.size() >= kMaxBatch) dispatchBatch();
  }
  dispatchBatch();
  log::Info().Msgf("Connection ID %d closed", id_);
}

void Connection::runSender() {
  std::unique_lock lock(outMu_);
  for (;;) {
    senderCv_.wait(lock, [this] {
      return writer_ == Writer::Sender || (stopSender_ && writer_ == Writer::None);
    });
    if (writer_ == Writer::None) {
      // Winding down and nobody writes: what is left goes, then the sender ends.
      if (out_.empty() || broken_) return;
      writer_ = Writer::Sender;
    }
    while (!out_.empty() && !broken_) {
      std::string take;
      take.swap(out_);
      outMessages_ = 0;
      roomCv_.notify_all();  // room for a reader that waits for the queue
      lock.unlock();
      boost::system::error_code ec;
      const size_t done = asio::write(sock_, asio::buffer(take), ec);
      if (ec) {
        log::Warn().Int("Connection", id_).Msg("error writing in runSender: " + ec.message());
        Close();
      }
      lock.lock();
      if (ec) {
        broken_ = true;
        out_.clear();
        outMessages_ = 0;
        sent(unsent_);
      } else {
        sent(done);
      }
    }
    writer_ = Writer::None;
    roomCv_.notify_all();
  }
}

void Connection::RunJob(job::OmnixJob j) {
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
  queueMessage(*r, true);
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
  impl_->pool.Join();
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
  if (impl_->jobInfoCh) {
    impl_->jobInfoCh->Close();
    impl_->jobInfoCh.reset();
    impl_->jobInfoOn.store(false, std::memory_order_release);
  }
}

std::shared_ptr<helpers::Channel<JobInfo>> Connections::GetJobInfoChannel() {
  std::unique_lock lock(impl_->itemsMux);
  if (!impl_->jobInfoCh) {
    impl_->jobInfoCh = std::make_shared<helpers::Channel<JobInfo>>(kJobInfoCapacity);
    // After a shutdown the channel is handed out closed: nothing comes.
    if (impl_->shuttingDown.load()) {
      impl_->jobInfoCh->Close();
    } else {
      impl_->jobInfoOn.store(true, std::memory_order_release);
    }
  }
  return impl_->jobInfoCh;
}

void Connections::OnFatalError(events::Event* event, const errors::Error& err) {
  impl_->OnFatalError(event, err);
}

}  // namespace omnix::connections
