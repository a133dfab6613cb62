// EventConn: the web server's handle on one event open on the event server.
// It owns one client connection bound to the event, logged in with the
// user's token, and one command object per feature that works on the event
// through that client. Pools own sessions; request handlers borrow one for a
// call.
//
// A session is connected or disconnected. While disconnected it keeps its
// identity (event ID, file name, data path) and Open connects it again by
// the event ID. A connection the event server drops closes the session.
//
// Locking: Open, CheckEvent, IsExpired and Close are serialised by one
// mutex; the client and the commands are published atomically, so the
// accessors take no lock and a request keeps working with the snapshot it
// took even when the session is closed meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/certificatesets/certificatesets.h"
#include "hxws/pkg/event/emailtemplates/emailtemplates.h"
#include "hxws/pkg/event/invoices/invoices.h"
#include "hxws/pkg/event/kiosks/kiosks.h"
#include "hxws/pkg/event/labels/labels.h"
#include "hxws/pkg/event/lists/lists.h"
#include "hxws/pkg/event/newfile/newfile.h"
#include "hxws/pkg/event/pictures/pictures.h"
#include "hxws/pkg/event/presenters/presenters.h"
#include "hxws/pkg/event/registrations/registrations.h"
#include "hxws/pkg/event/settingspdf/settingspdf.h"
#include "hxws/pkg/event/simpleapi/simpleapi.h"
#include "hxws/pkg/event/statistics/statistics.h"
#include "hxws/pkg/event/websites/websites.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::event {

// The feature commands of one connection, all built on its client.
struct Features {
  std::shared_ptr<pictures::Command> Pictures;                // pictures and uploads
  std::shared_ptr<registrations::Command> Registrations;      // registration forms
  std::shared_ptr<certificates::Command> Certificates;        // certificate layouts and PDFs
  std::shared_ptr<certificatesets::Command> CertificateSets;  // certificate sets
  std::shared_ptr<lists::Command> Lists;                      // list definitions and output
  std::shared_ptr<labels::Command> Labels;                    // label layouts
  std::shared_ptr<statistics::Command> Statistics;            // statistics
  std::shared_ptr<emailtemplates::Command> EmailTemplates;    // e-mail templates
  std::shared_ptr<invoices::Command> Invoices;                // invoices
  std::shared_ptr<kiosks::Command> Kiosks;                    // check-in kiosks
  std::shared_ptr<presenters::Command> Presenters;            // presenter screens
  std::shared_ptr<newfile::Command> NewFile;                  // configuration of a new event
  std::shared_ptr<settingspdf::Command> SettingsPDF;          // PDF lists of settings
  std::shared_ptr<simpleapi::Command> SimpleAPI;              // simple-API items
  std::shared_ptr<websites::Command> Websites;                // event websites
};

// Events numbered below this were made before picture and page failures
// stopped PDF output; their outputs skip what cannot be loaded instead.
inline constexpr int64_t kCompatibilityBelow = 226650;

// Whether an event ID puts the certificate, certificate-set and label
// commands in compatibility mode: a decimal integer (optional sign) below
// kCompatibilityBelow.
bool CompatibilityMode(std::string_view eventID);

// A new client, connected to the server and logged in with the token text
// ("<type> <token>", or empty); onDisconnect becomes its disconnect callback.
errors::Result<std::shared_ptr<omnixclient::OmnixClient>> NewOmnixClientWithLogin(
    const std::string& serverName, int serverPort, const std::string& token,
    const std::string& language, std::function<void()> onDisconnect);

class EventConn : public std::enable_shared_from_this<EventConn> {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  // The source of the current time; tests put in their own.
  using Clock = std::function<TimePoint()>;

  // A disconnected session for an event ID; Open connects it.
  static std::shared_ptr<EventConn> NewEventConn(std::string eventID, std::string dataPath,
                                                 Clock clock = nullptr);
  // A session connected to a local event file, created (replacing an
  // existing one) when createNewFile is set.
  static errors::Result<std::shared_ptr<EventConn>> NewEventConnFromFile(
      const std::string& fileName, std::string dataPath, bool createNewFile);
  ~EventConn();
  EventConn(const EventConn&) = delete;
  EventConn& operator=(const EventConn&) = delete;

  // Connects a disconnected session to the event server, logged in with the
  // token text under the user name, and opens the event by its ID. On a
  // connected session only the time of last use changes.
  errors::Error Open(const std::string& vomnixName, int vomnixPort, const std::string& userName,
                     const std::string& token);
  // 2 when the event server reports the event as checked out, else 1 (also
  // on every failure).
  int CheckEvent();
  // Whether the pool may close the session now: not in use, idle for the
  // time-out, no trigger subscriptions (unless the time-out is 0) and no job
  // waiting for its answer.
  bool IsExpired(std::chrono::nanoseconds timeout);
  // Closes and drops the client; its close error.
  errors::Error Close();

  // The names sent with every job of the connection; nothing while
  // disconnected.
  void SetUserName(std::string name);
  void SetConnName(std::string name);
  // The event's setting "EventName"; empty when it cannot be read.
  std::string EventName();

  const std::string& EventID() const { return eventID_; }
  const std::string& FileName() const { return fileName_; }
  TimePoint OpenSince() const { return openSince_; }
  int OmnixProcessID() const { return omnixProcessID_; }
  bool Connected() const { return client_.load() != nullptr; }
  // The current client; none while disconnected.
  std::shared_ptr<omnixclient::OmnixClient> Client() const { return client_.load(); }
  // The commands of the current client; none before the first connect.
  std::shared_ptr<const Features> Commands() const { return features_.load(); }
  // The number of requests working with the session now.
  int32_t InUse() const { return useCounter_.load(); }

  // Adds delta (+1 at the start of a request, -1 at its end) to the use
  // counter of a session; nothing when there is none.
  static void UseCounter(const std::shared_ptr<EventConn>& ec, int32_t delta);

 private:
  EventConn(std::string eventID, std::string fileName, std::string dataPath, Clock clock);

  // The disconnect callback for a client of this session.
  std::function<void()> onDisconnect(std::weak_ptr<omnixclient::OmnixClient> client);
  // Builds the commands on the client, then makes it the session's client.
  void init(std::shared_ptr<omnixclient::OmnixClient> client);
  // Close, but only while that client is still the session's.
  errors::Error closeClient(const omnixclient::OmnixClient* which);

  // The connection itself; none while disconnected. Written under openM_.
  std::atomic<std::shared_ptr<omnixclient::OmnixClient>> client_;
  std::atomic<std::shared_ptr<const Features>> features_;  // commands on client_
  std::mutex openM_;                    // serialises Open, CheckEvent, IsExpired, Close
  std::atomic<int32_t> useCounter_{0};  // requests working with the session now
  TimePoint lastUse_;                   // last call of Open; guarded by openM_
  std::string eventID_;                 // the event's ID
  std::string fileName_;                // the local event file; empty when opened by ID
  std::string dataPath_;                // the web server's data directory
  TimePoint openSince_;                 // when the session was made
  int omnixProcessID_ = 0;              // event server process started for the file; 0 none
  Clock now_;                           // the current time
};

}  // namespace omnix::event
