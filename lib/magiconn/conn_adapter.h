// One line-protocol connection shared by command exchanges and line readers.
//
//   auto a = ConnAdapter::New(openPort, configurePort, config);
//   a->Open(config);
//   auto [answer, err] = a->SendCmdOL("VERSION");   // a command line, then its answer
//   auto ch = std::make_shared<LineChannel>(10);
//   a->Hook(ch);                                     // every line the device sends, on ch
//
// Every action on the connection (open, close, configure, commands, writes,
// special functions) runs on one action thread, in queue order, so none of
// them overlap. The thread starts with the first action, stops after 60 s
// without one or after a failed exchange, and a new one starts with the next
// action. While at least one line channel is hooked the adapter is in channel
// mode: the connection is open and read without end, each line going to every
// hooked channel in hook order; unhooking the last channel closes it.
//
// A command that timed out leaves no read behind; the bytes that were already
// waiting when the next command goes out are cleared first, so a late answer
// to one command is not taken as the answer to the next.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/helpers/channel.h"
#include "lib/log/errors/errors.h"
#include "lib/magiconn/conn.h"
#include "lib/magiconn/read_scan.h"

namespace omnix::magiconn {

// The owner's configuration (for a serial port: its name and line mode).
using ConfigParams = std::any;
// Opens a connection from the configuration.
using OpenFunc = std::function<errors::Result<std::shared_ptr<Conn>>(const ConfigParams&)>;
// Applies the configuration to an open connection.
using ConfigFunc = std::function<errors::Error(const std::shared_ptr<Conn>&, const ConfigParams&)>;
// Runs with exclusive use of the connection.
using SpecialFunction =
    std::function<errors::Result<std::any>(const std::shared_ptr<Conn>&, const std::any&)>;
// Changes of the open flag.
using StatusChannel = helpers::Channel<bool>;

// What the action thread is asked to do.
enum actionCode : int {
  actionSetConn = 0,
  actionOpen = 1,
  actionClose = 2,
  actionCmd = 3,
  actionWrite = 4,
  actionReadEternal = 5,
  actionSetConfig = 6,
  actionGetConfig = 7,
  actionApplyConfig = 8,
  actionSpecialFunc = 9,
};

class ConnAdapter {
 public:
  // An adapter with a closed connection, in command mode, writing "\n" after
  // every command; the configuration is stored through SetConfig.
  static std::shared_ptr<ConnAdapter> New(OpenFunc openFunc, ConfigFunc configFunc,
                                          ConfigParams config);
  // Closes the connection, closes the hooked channels and waits for the
  // adapter's threads. Must not run on the action thread (inside a special
  // function).
  ~ConnAdapter();
  ConnAdapter(const ConnAdapter&) = delete;
  ConnAdapter& operator=(const ConnAdapter&) = delete;

  // Stores the configuration (queued; does not wait).
  ConnAdapter& SetConfig(ConfigParams config);
  ConfigParams GetConfig();
  // Uses the given connection; none is refused.
  errors::Error SetConn(std::shared_ptr<Conn> conn);
  // Stores the configuration, opens the connection when it is not open and
  // applies the configuration. Refused in channel mode.
  errors::Error Open(ConfigParams config);
  // Stores the configuration and applies it.
  errors::Error ChangeConfig(ConfigParams config);
  errors::Error Close();
  errors::Error Write(std::span<const uint8_t> data);
  errors::Error Write(std::string_view data) {
    return Write(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  }

  // A command exchange: the lines until an empty line (or the time-out).
  errors::Result<std::vector<std::string>> SendCmd(std::string_view cmd);
  errors::Result<std::vector<std::string>> SendCmdTimeout(std::string_view cmd,
                                                          std::chrono::milliseconds timeout);
  // A command exchange of one line: the first line, or "" when none came.
  errors::Result<std::string> SendCmdOL(std::string_view cmd);
  errors::Result<std::string> SendCmdOLTimeout(std::string_view cmd,
                                               std::chrono::milliseconds timeout);
  // Runs the function on the action thread with the connection.
  errors::Result<std::any> ExecSpecialFunc(std::any arg, SpecialFunction fn);

  // Adds a line channel; the first one starts channel mode. The number of
  // hooked channels.
  int Hook(std::shared_ptr<LineChannel> ch);
  // Removes and closes the channel; the last one ends channel mode. The
  // number of hooked channels and whether it was hooked.
  std::pair<int, bool> Unhook(const std::shared_ptr<LineChannel>& ch);
  int ConnCount() const;
  // The open flag and the number of hooked channels.
  std::pair<bool, int> Status() const;
  bool IsOpen() const;
  // A new channel that receives every change of the open flag; it holds five
  // unread changes, later ones are dropped for it.
  std::shared_ptr<StatusChannel> GetStatusChannel();

  void SetLineTermination(std::string term);
  void SetLineTerminationRead(std::string term);
  void EnableEOFLine();
  void SetIgnoreEmpty();
  void SetTrim();

 private:
  struct cmdConn;
  struct actionTask;
  class openFlag;

  ConnAdapter(OpenFunc openFunc, ConfigFunc configFunc);

  // Queues the action, starting an action thread when none runs.
  void queue(std::shared_ptr<cmdConn> cmd);
  // Queues the action and waits for its error.
  errors::Error queueWait(std::shared_ptr<cmdConn> cmd);
  void actionRoutine(std::shared_ptr<actionTask> task);
  void runAction(cmdConn& cmd);
  void runGuarded(const std::shared_ptr<actionTask>& task, cmdConn& cmd);
  // Stops the current action thread; the next action starts a new one.
  void stop();
  errors::Result<std::vector<std::string>> exchange(std::string_view cmd, ReadType rt,
                                                    std::chrono::milliseconds timeout);
  errors::Error checkRunning();
  void readerRoutine();
  void setOpen(bool open);
  // Closes the connection from outside the action thread and clears the open flag.
  errors::Error closeDirect();
  // Sets the connection that closeDirect reaches.
  void setConn(std::shared_ptr<Conn> conn);
  // The read and write options, read together under the lock.
  struct options {
    std::string lineTerm;      // appended to every command
    std::string lineTermRead;  // ends a line when reading; empty: the default rule
    bool ignoreEmpty;          // skip empty lines when reading one line
    bool eofLine;              // the rest of the stream at its end is a last line
    bool trim;                 // lines without surrounding white space
  };
  options opts() const;

  const OpenFunc openFunc_;      // the owner's OpenFunc
  const ConfigFunc configFunc_;  // the owner's ConfigFunc
  std::mutex actionMu_;          // held while an action runs: actions never overlap
  // Used by the action under actionMu_ only.
  ConfigParams config_;         // the current configuration
  std::shared_ptr<Conn> conn_;  // the current connection; may be missing
  // The connection as Close in channel mode reaches it, beside the action thread.
  mutable std::mutex connMu_;                         // guards directConn_
  std::shared_ptr<Conn> directConn_;                  // conn_ as last set by the action thread
  std::unique_ptr<openFlag> isOpen_;                  // open flag with its status channels
  std::atomic<bool> chanMode_{false};                 // in channel mode
  mutable std::mutex outsMu_;                         // guards chOuts_
  std::vector<std::shared_ptr<LineChannel>> chOuts_;  // hooked channels, in hook order
  mutable std::mutex optsMu_;                         // guards the options
  options opts_{"\n", "", false, false, false};       // the read and write options
  std::mutex runMu_;                                  // guards task_, tasks_ and queueing
  std::shared_ptr<actionTask> task_;                  // the current action thread; may be missing
  std::vector<std::shared_ptr<actionTask>> tasks_;    // every action thread not yet joined
  std::atomic<bool> needsClear_{false};               // a command timed out: clear before the next
  std::mutex checkMu_;                // one channel-mode start or stop at a time; guards below
  std::vector<std::thread> readers_;  // channel-mode reader threads not yet joined
  bool readerActive_ = false;         // a reader thread has not finished its stop
};

}  // namespace omnix::magiconn
