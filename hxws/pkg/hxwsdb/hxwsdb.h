// The web server's own MariaDB store: browser sessions, a cache of generated
// content per event (picture thumbnails) and the bulk e-mail jobs with their
// messages, so that they survive restarts and are shared by every web server
// process on the same database. The program never creates the tables: the
// definitions it expects ship beside this file (tables.sql).
//
// One DB serves every thread at once; each operation is one statement on a
// pooled connection, writes retried on deadlocks and lock wait time-outs.
// The list reads take filters and orders only from the fixed sets below.
#pragma once

#include <boost/describe.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hxws/pkg/hxwsdb/token.h"
#include "lib/log/errors/errors.h"
#include "lib/mariadb/mariadb.h"
#include "model/date/time.h"

namespace omnix::hxwsdb {

// A stored browser session (table "sessions").
struct Session {
  std::string SessID;              // session ID; the table's key
  std::string User;                // the user's account number in decimal
  int64_t SubUser = 0;             // sub-user number, 0 for none
  std::string IP;                  // the client's address when the session was made
  std::string SessToken;           // the session's cookie token; may be empty
  std::optional<Token> AuthToken;  // the user's access token, stored as its JSON text
  std::string Lang;                // the session's language
  date::Time Created;              // when the session was made
  date::Time LastUse;              // last use as last saved
};

// Generated content of an event (table "cache").
struct CacheItem {
  std::string EventID;         // the event
  std::string CacheKey;        // the entry's key within the event
  int64_t ModJobID = 0;        // the source's change counter when the entry was made
  int64_t ResponseStatus = 0;  // the HTTP status to answer with (0: a failure without number)
  mariadb::Bytes Data;         // the content; empty for a failed attempt
};
BOOST_DESCRIBE_STRUCT(CacheItem, (), (EventID, CacheKey, ModJobID, ResponseStatus, Data))

// The status of a bulk e-mail job (table "emailJobs").
struct EmailJob {
  std::string ID;                 // job ID; the table's key
  std::string EventID;            // the event
  date::Time Created;             // when the job was made
  date::Time Finished;            // when it ended; zero while it has not
  std::string ChargeToken;        // the job's charge token as JSON text; may be empty
  std::string Status;             // status text
  std::string Error;              // error text
  int64_t TotalCount = 0;         // number of messages
  int64_t ProcessedCount = 0;     // messages processed
  int64_t ErrorCount = 0;         // messages that failed
  bool Running = false;           // the job is running
  std::string EmailTemplateName;  // the e-mail template used
  std::string Lang;               // language of the messages
  std::string Instance;           // the web server process that owns the job
};
BOOST_DESCRIBE_STRUCT(EmailJob, (),
                      (ID, EventID, Created, Finished, ChargeToken, Status, Error, TotalCount,
                       ProcessedCount, ErrorCount, Running, EmailTemplateName, Lang, Instance))

// One message of a bulk e-mail job (table "emailJobMessages").
struct EmailJobMessage {
  int64_t ID = 0;          // row number the server assigns on insert
  std::string EmailJobID;  // the job
  int64_t MsgIndex = 0;    // the message's place in the job, from 0
  int64_t Bib = 0;         // bib of the message's first participant
  int64_t PID = 0;         // participant ID of the message's first participant
  std::string Message;     // the prepared message as JSON text
  date::Time Sent;         // when it was sent; zero until then
  std::string Response;    // the result of sending; empty until known
};
BOOST_DESCRIBE_STRUCT(EmailJobMessage, (),
                      (ID, EmailJobID, MsgIndex, Bib, PID, Message, Sent, Response))

// The filters and orders the list reads accept: the e-mail job code's own.
inline constexpr std::string_view kFilterRunningOfInstance = "Running=1 AND Instance=?";
inline constexpr std::string_view kFilterEvent = "EventID=?";
inline constexpr std::string_view kFilterID = "ID=?";
inline constexpr std::string_view kFilterOldOfInstance =
    "Running=0 AND Instance=? AND Created<DATE_SUB(NOW(), INTERVAL 10 DAY)";
inline constexpr std::string_view kFilterMessage = "EmailJobID=? AND MsgIndex=?";
inline constexpr std::string_view kFilterMessagesDone =
    "EmailJobID=? AND MsgIndex>=? AND (Sent>0 OR Response<>'')";
inline constexpr std::string_view kOrderCreatedDesc = "Created DESC";
inline constexpr std::string_view kOrderMsgIndex = "MsgIndex";

class DB {
 public:
  // Opens the store (multiStatements false); the error of the connection
  // unchanged.
  static errors::Result<std::shared_ptr<DB>> NewDB(std::string_view server, std::string_view user,
                                                   std::string_view password,
                                                   std::string_view dbname);
  explicit DB(std::shared_ptr<mariadb::DB> db) : db_(std::move(db)) {}

  errors::Error Close();
  // The connection, for statements of other shapes.
  const std::shared_ptr<mariadb::DB>& Conn() const { return db_; }

  // ---- Sessions ----
  errors::Error SessionAdd(const Session& s);
  errors::Error SessionUpdate(const Session& s);
  // gone is true when no session with that ID is stored.
  errors::Result<bool> SessionSetLastUse(std::string_view sessID, const date::Time& t);
  // "session not found" (400) when none is stored.
  errors::Result<Session> SessionGet(std::string_view sessID);
  errors::Error SessionDestroy(std::string_view sessID);
  // Deletes the sessions last used before now minus timeout.
  errors::Error SessionRemoveExpired(std::chrono::nanoseconds timeout);

  // ---- Cache ----
  errors::Error CacheSave(const CacheItem& item);
  // "item not found" (400) when none is stored.
  errors::Result<CacheItem> CacheGet(std::string_view eventID, std::string_view cacheKey);

  // ---- E-mail jobs ----
  // The rows read so far beside an error; filter and order from the sets above.
  errors::Result<std::vector<EmailJob>> EmailJobsGetWithFilter(std::string_view filter,
                                                               std::span<const mariadb::Value> args,
                                                               std::string_view order,
                                                               int64_t limit);
  struct JobFound {
    EmailJob job;        // the job when found
    bool found = false;  // a job with that ID is stored
  };
  errors::Result<JobFound> EmailJobsGetByID(std::string_view id);
  errors::Error EmailJobSet(const EmailJob& job);
  errors::Error EmailJobPartialUpdate(const EmailJob& job, const std::vector<std::string>& fields);
  errors::Error EmailJobDelete(std::string_view id);

  errors::Result<std::vector<EmailJobMessage>> EmailJobMessagesGetWithFilter(
      std::string_view filter, std::span<const mariadb::Value> args, std::string_view order,
      int64_t limit);
  errors::Result<int64_t> EmailJobMessagesAdd(const EmailJobMessage& m);
  errors::Error EmailJobMessagesUpdate(const EmailJobMessage& m);
  errors::Error EmailJobMessagesDelete(int64_t id);
  errors::Error EmailJobMessagesUpdateResponse(std::string_view jobID, int64_t msgIndex,
                                               std::string_view response);
  errors::Error EmailJobMessagesDeleteByJobID(std::string_view jobID);

 private:
  std::shared_ptr<mariadb::DB> db_;  // the pooled connection
};

// The statement texts of the sessions and the hand-written statements.
inline constexpr std::string_view kSQLSessionAdd =
    "INSERT INTO sessions (SessID, User, SubUser, IP, SessToken, AuthToken, Lang, Created, "
    "LastUse) VALUES(?,?,?,?,?,?,?,?,?) ON DUPLICATE KEY UPDATE User=VALUES(User), "
    "SubUser=VALUES(SubUser), IP=VALUES(IP), SessToken=VALUES(SessToken), "
    "AuthToken=VALUES(AuthToken), Lang=VALUES(Lang), Created=VALUES(Created), "
    "LastUse=VALUES(LastUse)";
inline constexpr std::string_view kSQLSessionUpdate =
    "UPDATE sessions SET User=?, SubUser=?, IP=?, SessToken=?, AuthToken=?, Lang=?, Created=?, "
    "LastUse=? WHERE SessID=?";
inline constexpr std::string_view kSQLSessionSetLastUse =
    "UPDATE sessions SET LastUse=?, SaveCount=SaveCount+1 WHERE SessID=?";
inline constexpr std::string_view kSQLSessionGet =
    "SELECT SessID, User, SubUser, IP, SessToken, AuthToken, Lang, Created, LastUse FROM "
    "sessions WHERE SessID=?";
inline constexpr std::string_view kSQLSessionDestroy = "DELETE FROM sessions WHERE SessID=?";
inline constexpr std::string_view kSQLSessionRemoveExpired = "DELETE FROM sessions WHERE LastUse<?";
inline constexpr std::string_view kSQLCacheGet =
    "SELECT EventID, CacheKey, ModJobID, ResponseStatus, Data FROM cache WHERE EventID=? AND "
    "CacheKey=?";
inline constexpr std::string_view kSQLEmailJobDelete = "DELETE FROM emailJobs WHERE ID=? LIMIT 1";
inline constexpr std::string_view kSQLEmailJobMessagesUpdateResponse =
    "UPDATE emailJobMessages SET Response=? WHERE EmailJobID=? AND MsgIndex=?";
inline constexpr std::string_view kSQLEmailJobMessagesDeleteByJobID =
    "DELETE FROM emailJobMessages WHERE EmailJobID=?";

}  // namespace omnix::hxwsdb
