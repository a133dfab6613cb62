// OmnixConn: one client connection to an event server over the job
// protocol. Any number of tasks run jobs on it at once; every job is framed
// as one request with its own number, and its result, matched by that number
// in whatever order results come, is handed over as soon as its head has
// arrived, its body streaming to the caller while it is still being received.
//
//   auto c = omnixconn::OmnixConn::New();
//   c->SetConnName("HXWS");
//   if (auto err = c->Connect("127.0.0.1", 1023, 0)) ...;
//   auto [code, body, err] = c->Request("contests/get").Int("id", 3).Exec("");
//   std::string text = omnixconn::ReadAll(*body).value;  // read the body to its end
//   c->Close();
//
// One receiver task per connection reads results and pushed triggers.
// Results nobody waits for go to the unclaimed-result queue when one is set
// (forwarded jobs' results), pushed triggers to the trigger queue; both are
// otherwise dropped, their bodies still read off the stream. When the peer or
// the network ends the connection the receiver clears the connected state,
// runs the disconnect callback and closes the trigger queue; Close by the
// program runs no callback (and may be called inside the callback).
//
// A body reader (job::Reader) waits for bytes while the connection stands;
// it ends with ErrEOF at the announced length and with ErrUnexpectedEOF when
// the connection ended first. The newest job's body (and the newest
// forwarded job's) is received at most 128 KiB ahead of its reader; an older
// body is buffered up to a limit (SetResultBufferLimit), past which its
// reader gets an error and the rest is read off. A caller that drops a body
// reader unread loses nothing else: the rest of that body is discarded.
//
// A host is a name or an IP address, optionally followed by ":" and a port
// (an IPv6 address then in brackets), which replaces the port argument.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lib/helpers/channel.h"
#include "lib/helpers/rwlock.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"

namespace omnix::decimal {
class Decimal;
}
namespace omnix::variant {
class Variant;
class VariantMap;
}  // namespace omnix::variant

namespace omnix::omnixconn {

// How long connecting (and the TLS handshake) may take.
inline constexpr std::chrono::seconds kDialTimeout{12};
// The time-out of ExecCommand, ExecCommand2, ExecHTTP and Exec.
inline constexpr std::chrono::seconds kDefaultTimeout{60};
// How long the receiver offers a result to its waiting caller, and how long
// a caller waits on past its time-out while its result is being handed over.
inline constexpr std::chrono::seconds kHandOverWait{1};
// Bytes of the newest job's body received ahead of its reader.
inline constexpr size_t kHoldBackBytes = 128 * 1024;
// Default bytes an older job's body may hold unread before its reader fails.
inline constexpr int64_t kDefaultResultBufferLimit = int64_t{1} << 30;
// The largest piece written to the stream at once.
inline constexpr size_t kWritePiece = 32768;

using JobResultPtr = std::unique_ptr<job::JobResultReader>;
// Where results go that no caller waits for.
using JobResultChan = helpers::Channel<JobResultPtr>;
// Where pushed triggers go.
using TriggerChan = helpers::Channel<std::shared_ptr<const job::TriggerResult>>;

// The outcome of ExecCommand2 and Exec.
struct ExecResult {
  int64_t code = 0;                   // the result code; 0 when the job failed before
  std::unique_ptr<job::Reader> data;  // the body; absent when the job failed before
  errors::Error err;                  // a send error, the time-out or the server's error
};

// The "general;settings" text of the change counters: each piece a decimal
// integer, 0 when it is none; missing pieces 0.
struct ModJobIDPair {
  int64_t modJobID = 0;          // changes of the event
  int64_t modJobIDSettings = 0;  // changes of its settings
};
ModJobIDPair ParseModJobIDs(std::string_view text);

// Reads a body to its end (ErrEOF); a null reader gives the empty text.
errors::Result<std::string> ReadAll(job::Reader* r);
inline errors::Result<std::string> ReadAll(job::Reader& r) { return ReadAll(&r); }

// Host and port of a host text with an optional ":port" (see above).
struct HostPort {
  std::string host;  // without brackets
  int port = 0;      // 0 when the text names none
};
HostPort SplitHostPort(const std::string& hostText);

// The backslash, CR and LF escaping of user, connection names and
// parameters on the wire.
inline std::string encodeParam(std::string_view s) { return job::encodeParam(s); }

class OmnixConn;

// The port of the event server that event files are opened on (1023); the
// web server sets the port of its flag, tests a free one.
int EventServerPort();
void SetEventServerPort(int port);
// The folder the start of the local event server looks from (empty: the
// working folder).
void SetStartBaseDir(std::string dir);
// How the start waits before it dials the started server again (for the
// given time); tests watch the start through it. Null restores the sleep.
void SetStartPause(std::function<void(std::chrono::milliseconds)> pause);

// What StartConnectOpen and StartConnectNew give.
struct StartResult {
  std::string text;   // the event's ID, or the creation's answer
  int pid = 0;        // process number of a started server: always 0
  errors::Error err;  // the connect error, or the server's
};

// The builder of one event API route with its query.
class Request {
 public:
  Request(std::shared_ptr<OmnixConn> client, std::string url);

  Request& String(const std::string& name, std::string value);
  Request& Int(const std::string& name, int64_t value);
  Request& Decimal(const std::string& name, const decimal::Decimal& value);
  Request& Bool(const std::string& name, bool value);
  // The value's text form; the empty text for the empty value.
  Request& Variant(const std::string& name, const variant::Variant& value);
  // The value's JSON text; the empty text when it cannot be encoded.
  template <class T>
  Request& JSON(const std::string& name, const T& value) {
    auto [text, err] = json::Marshal(value);
    return String(name, err ? std::string() : std::move(text));
  }

  // The route, then "?" and the values, keys in ascending order ("+" for a
  // blank); the route alone without values.
  std::string BuildURL() const;
  ExecResult Exec(std::string data) const;

 private:
  std::string url_;                                         // the route, e.g. "contests/get"
  std::map<std::string, std::vector<std::string>> values_;  // query name -> its texts
  std::shared_ptr<OmnixConn> client_;                       // runs the request
};

class Pipe;

class OmnixConn : public std::enable_shared_from_this<OmnixConn> {
 public:
  // The socket (and TLS state) of one connect; internal.
  struct Stream;

  static std::shared_ptr<OmnixConn> New();
  ~OmnixConn();
  OmnixConn(const OmnixConn&) = delete;
  OmnixConn& operator=(const OmnixConn&) = delete;

  // Plain TCP; altPort 0 means no second attempt.
  errors::Error Connect(const std::string& host, int port, int altPort);
  // TLS with the server's certificate checked against the system's trust
  // store and the host name.
  errors::Error ConnectTLS(const std::string& host, int port);
  // Ends the connection without running the disconnect callback. Jobs
  // still waiting end with their time-out.
  errors::Error Close();

  bool Connected() const { return connected_.load(); }
  bool IsConnected() const { return Connected(); }
  int64_t BytesSent() const { return bytesSent_.load(); }
  int64_t BytesReceived() const { return bytesReceived_.load(); }
  // Jobs waiting for their result.
  int JobsRunning() const;

  void SetConnName(std::string name);
  std::string GetConnName() const;
  void SetUserName(std::string name);
  // The token sent with every job; one holding CR or LF makes jobs fail.
  void SetAuthToken(std::string token);
  void SetOnTriggerChan(std::shared_ptr<TriggerChan> ch);
  void SetOnJobResultChan(std::shared_ptr<JobResultChan> ch);
  // Runs on the receiver task when the peer or the network ends the
  // connection.
  void SetOnDisconnect(std::function<void()> cb);
  // Bytes an older job's body may hold unread (kDefaultResultBufferLimit).
  void SetResultBufferLimit(int64_t bytes) { resultBufferLimit_ = bytes; }

  // Runs a job and gives its result once its head arrived; the body streams.
  errors::Result<JobResultPtr> ExecCommandWithTimeout(job::Category category, int64_t sub,
                                                      const std::vector<std::string>& params,
                                                      std::string_view data,
                                                      std::chrono::milliseconds timeout);
  errors::Result<JobResultPtr> ExecCommand(job::Category category, int64_t sub,
                                           const std::vector<std::string>& params,
                                           std::string_view data);
  // As ExecCommand; a negative result code becomes an error with the
  // server's message (its number when below -255), the body then read whole.
  ExecResult ExecCommand2(job::Category category, int64_t sub,
                          const std::vector<std::string>& params, std::string_view data);
  // An event API route (with its query) as ExecCommand and ExecCommand2.
  errors::Result<JobResultPtr> ExecHTTP(const std::string& route, std::string_view data);
  ExecResult Exec(const std::string& route, std::string_view data);
  omnixconn::Request Request(std::string route);

  // Connects to the event server responsible for the event file (the
  // computer of a UNC path or mapped drive, else this one, starting the
  // local server when none answers) and opens the file, or creates it.
  // After a failed open the connection is closed again.
  StartResult StartConnectOpen(const std::string& fileName);
  StartResult StartConnectNew(const std::string& fileName, bool overwrite);

  // Writes a job with its own number, user, connection name and token and
  // exactly ContentLength bytes of its body; its result is not awaited. A
  // body that ends early fails the send and ends the connection.
  errors::Error ForwardJob(job::VOmnixJob& j);

  // Whether the peer is a public server (asked once per connection object).
  errors::Result<bool> IsPublicServer();
  // True when the server accepted user and password; a refusal is no error.
  errors::Result<bool> Login(const std::string& user, const std::string& password,
                             const std::string& language);
  // Logs in with the token; the token travels on this job alone.
  errors::Error LoginAuthToken(const std::string& token, const std::string& language);
  // As LoginAuthToken, acting for the account with that number.
  errors::Error LoginAuthTokenExt(const std::string& token, int64_t accountNo);
  errors::Error FileOpenByEventID(const std::string& eventID);
  // The event's ID, the answer's text whatever its code.
  errors::Result<std::string> FileOpenByFileName(const std::string& fileName);
  // The whole answer: the event's ID.
  errors::Result<std::string> FileNew(const std::string& fileName, bool overwrite);
  // Information about the open file, with the named settings added.
  errors::Result<variant::VariantMap> FileInfo(const std::vector<std::string>& addSettings);
  // The named settings; every name must be valid UTF-8 (error number 400).
  errors::Result<variant::VariantMap> SettingsGetSettings(const std::vector<std::string>& names);

  // The event's change counters: of any change, and of its settings. The
  // first call reads them and makes the server push every change; a failure
  // there is logged and tried again on the next call, which returns the
  // counters last known.
  int64_t ModJobID();
  int64_t ModJobIDSettings();

 private:
  friend class Pipe;
  using HandOver = helpers::Channel<JobResultPtr>;

  OmnixConn() = default;

  errors::Error dial(const std::string& host, int port, bool tls);
  // Connects for the file: the name to send, the process number, the error.
  StartResult startConnect(const std::string& fileName);
  // A job waiting for its result.
  struct Waiting {
    HandOver queue{helpers::kRendezvous};  // where its result is handed over
    errors::Error sendErr;                 // why writing it failed; set before queue closes
  };
  // Frames and writes one job; its ID and where it waits.
  struct Sent {
    int64_t id = 0;                    // the job's number
    std::shared_ptr<Waiting> waiting;  // its entry in receiveChans_
  };
  errors::Result<Sent> sendCommand(job::Category category, int64_t sub,
                                   const std::vector<std::string>& params, std::string_view data,
                                   const std::string* tokenOverride);
  errors::Result<JobResultPtr> execWithToken(job::Category category, int64_t sub,
                                             const std::vector<std::string>& params,
                                             std::string_view data,
                                             std::chrono::milliseconds timeout,
                                             const std::string* tokenOverride);
  ExecResult toExecResult(errors::Result<JobResultPtr> r);
  void removeWaiting(int64_t id);
  // Writes all bytes in pieces; counts them in bytesSent_ when count is set.
  errors::Error writeAll(Stream& s, std::string_view data, bool count);
  // Queues one framed request. The task that finds nobody writing writes
  // it and every request queued meanwhile, so that under load many leave in
  // one system call; the others go on at once to wait for their results. A
  // failed write closes the waiting jobs of the requests it held, each with
  // the error; the writing task's own failure is returned.
  errors::Error writeRequest(Stream& s, std::string msg, const std::shared_ptr<Waiting>& w);
  void receive(std::shared_ptr<Stream> s);
  // Hands a result to its waiting caller, else to the unclaimed-result queue.
  void deliverResult(int64_t jobID, JobResultPtr r, const std::shared_ptr<Pipe>& pipe);
  void deliverTrigger(std::shared_ptr<const job::TriggerResult> t);
  // Stores the counters of a "general;settings" text.
  void readModJobIDs(std::string_view text);
  void createModJobTriggerIfNotDone();
  errors::Error createModJobTrigger();
  // Waits for the receiver task of an ended or closed stream.
  void joinReceiver();

  // The open stream, shared with its receiver task; changed under mux_
  // exclusive.
  std::shared_ptr<Stream> stream_;
  std::mutex receiverMu_;               // guards receiver_; never taken by the receiver task itself
  std::thread receiver_;                // the receiver task of the latest stream
  std::atomic<bool> connected_{false};  // from a connect until Close or the stream's end
  std::atomic<bool> closing_{false};    // Close was asked: the receiver stops quietly

  // The client data, under dataMux_.
  mutable helpers::RWLock dataMux_;  // guards the three texts below
  std::string connName_;             // sent as ConnName
  std::string userName_;             // sent as User
  std::string authToken_;            // sent as Authorization

  std::atomic<int32_t> lastJobID_{0};           // the last job number given out
  std::atomic<int32_t> lastForwardedJobID_{0};  // the number of the last forwarded job
  std::atomic<int32_t> receivingJobID_{0};      // the job whose result is being handed over
  std::atomic<int64_t> bytesSent_{0};           // request and forwarded bytes written
  std::atomic<int64_t> bytesReceived_{0};       // result and trigger body bytes announced
  std::atomic<int32_t> isPublicServer_{0};      // 0 not asked, 1 public, -1 not public
  std::atomic<int64_t> resultBufferLimit_{kDefaultResultBufferLimit};  // see setter

  // The change counters of the open event, kept current by pushes.
  std::atomic<int64_t> modJobTriggerID_{0};  // the change-counter trigger, 0 until created
  mutable helpers::RWLock modJobIDMux_;      // guards the two counters
  int64_t modJobID_ = 0;                     // changes of the event
  int64_t modJobIDSettings_ = 0;             // changes of its settings
  // Pushes that come while the change-counter trigger is being created may
  // be its first ones: the latest body per trigger ID is kept until its ID
  // is known.
  std::mutex earlyModMux_;                         // guards the two below and setting the ID
  bool creatingModJobTrigger_ = false;             // a creation waits for its answer
  std::map<int64_t, std::string> earlyModPushes_;  // trigger ID -> latest body meanwhile

  // One request waiting to be written.
  struct Outgoing {
    std::string bytes;                 // the framed request
    std::shared_ptr<Waiting> waiting;  // its job
  };
  std::mutex writeMux_;               // one whole request written at a time
  std::mutex pendingMu_;              // guards pending_ and writing_
  std::vector<Outgoing> pending_;     // requests queued for the writing task
  bool writing_ = false;              // a task writes the queued requests
  std::vector<Outgoing> writeBatch_;  // under writeMux_: the requests being written
  std::string joined_;                // under writeMux_: a batch's bytes back to back

  mutable std::mutex waitMu_;                                           // guards receiveChans_
  std::unordered_map<int64_t, std::shared_ptr<Waiting>> receiveChans_;  // waiting jobs

  mutable helpers::RWLock mux_;                 // guards what follows, connecting and closing
  std::shared_ptr<TriggerChan> onTrigger_;      // pushed triggers, optional
  std::shared_ptr<JobResultChan> onJobResult_;  // unclaimed results, optional
  std::mutex cbMu_;                             // guards onDisconnect_
  std::function<void()> onDisconnect_;          // see SetOnDisconnect
};

}  // namespace omnix::omnixconn
