// The store against a real MariaDB server on 127.0.0.1.
//
// Under CTest a fixture starts the server (testdata/start-store-db.sh) before
// this program and names its state file in OMNIX_TEST_MARIADB_STATE; run on
// its own, the program starts and stops a server itself. The tests share the
// database "hxws_test" with the shipped table definitions and each works on
// rows of its own.

#include <gtest/gtest.h>
#include <mariadb/mysql.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "hxws/pkg/hxwsdb/hxwsdb.h"

extern char** environ;

namespace omnix::hxwsdb {
namespace {

using mariadb::Value;

// The server of this run, as the start script describes it.
struct Server {
  std::string server;    // "127.0.0.1:port"
  unsigned port = 0;     // its TCP port
  std::string user;      // the test account
  std::string password;  // its random password
  std::string state;     // the state file
};
Server g_server;

int RunScript(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestData(std::string_view name) {
  return std::string(OMNIX_HXWSDB_TESTDATA) + "/" + std::string(name);
}

class MariaDBEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* given = std::getenv("OMNIX_TEST_MARIADB_STATE");
    if (given && *given) {
      state_ = given;
    } else {
      std::string tmpl = (std::filesystem::temp_directory_path() / "omnix-hxwsdb.XXXXXX").string();
      ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
      ownDir_ = tmpl;
      state_ = ownDir_ + "/state";
      ASSERT_EQ(RunScript({TestData("start-store-db.sh"), state_, std::to_string(::getpid())}), 0);
    }
    std::ifstream f(state_);
    std::map<std::string, std::string> kv;
    for (std::string line; std::getline(f, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    ASSERT_FALSE(kv["port"].empty()) << "no server described in " << state_;
    g_server.port = static_cast<unsigned>(std::stoul(kv["port"]));
    g_server.server = "127.0.0.1:" + kv["port"];
    g_server.user = kv["user"];
    g_server.password = kv["password"];
    g_server.state = state_;
  }
  void TearDown() override {
    if (!ownDir_.empty()) {
      RunScript({TestData("stop-store-db.sh"), state_});
      std::error_code ec;
      std::filesystem::remove_all(ownDir_, ec);
    }
  }

 private:
  std::string state_;   // the start script's state file
  std::string ownDir_;  // set when this program started the server
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new MariaDBEnvironment);

// A plain connection outside the code under test: setting up rows, holding
// locks, killing connections.
class Admin {
 public:
  Admin() {
    m_ = mysql_init(nullptr);
    unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m_, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m_, "127.0.0.1", g_server.user.c_str(), g_server.password.c_str(),
                            "hxws_test", g_server.port, nullptr, 0)) {
      ADD_FAILURE() << "admin connection: " << mysql_error(m_);
    }
  }
  ~Admin() { mysql_close(m_); }

  void Run(const std::string& sql) {
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) {
      ADD_FAILURE() << sql << ": " << mysql_error(m_);
      return;
    }
    if (MYSQL_RES* r = mysql_store_result(m_)) mysql_free_result(r);
  }
  std::string Value(const std::string& sql) {
    std::string out;
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) {
      ADD_FAILURE() << sql << ": " << mysql_error(m_);
      return out;
    }
    if (MYSQL_RES* r = mysql_store_result(m_)) {
      if (MYSQL_ROW row = mysql_fetch_row(r); row && row[0]) out = row[0];
      mysql_free_result(r);
    }
    return out;
  }

 private:
  MYSQL* m_ = nullptr;  // the connection
};

std::shared_ptr<DB> Open() {
  auto [db, err] = DB::NewDB(g_server.server, g_server.user, g_server.password, "hxws_test");
  EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
  return db;
}

date::Time At(int y, int mo, int d, int h, int mi, int s) {
  return date::MakeTime(y, mo, d, h, mi, s, 0, date::Location::UTC());
}

// The waits of Exec, recorded; the waits themselves are real.
std::mutex g_waitsMu;
std::vector<std::chrono::milliseconds> g_waits;
void RecordingSleep(std::chrono::milliseconds d) {
  {
    std::lock_guard<std::mutex> lock(g_waitsMu);
    g_waits.push_back(d);
  }
  std::this_thread::sleep_for(d);
}
std::vector<std::chrono::milliseconds> TakeWaits() {
  std::lock_guard<std::mutex> lock(g_waitsMu);
  return std::exchange(g_waits, {});
}

TEST(StoreTest, BuiltStatementTexts) {
  EmailJob job;
  const mariadb::Statement set = mariadb::SQLSet(mariadb::ColumnsOf<EmailJob>(), &job, "emailJobs");
  const std::string cols =
      "ID,EventID,Created,Finished,ChargeToken,Status,Error,TotalCount,ProcessedCount,ErrorCount,"
      "Running,EmailTemplateName,Lang,Instance";
  EXPECT_EQ(set.text,
            "INSERT INTO emailJobs (" + cols +
                ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON DUPLICATE KEY UPDATE ID=VALUES(ID), "
                "EventID=VALUES(EventID), Created=VALUES(Created), Finished=VALUES(Finished), "
                "ChargeToken=VALUES(ChargeToken), Status=VALUES(Status), Error=VALUES(Error), "
                "TotalCount=VALUES(TotalCount), ProcessedCount=VALUES(ProcessedCount), "
                "ErrorCount=VALUES(ErrorCount), Running=VALUES(Running), "
                "EmailTemplateName=VALUES(EmailTemplateName), Lang=VALUES(Lang), "
                "Instance=VALUES(Instance)");
  EXPECT_EQ(mariadb::SelectText(mariadb::ColumnsOf<EmailJob>(), "emailJobs", kFilterEvent,
                                kOrderCreatedDesc, 0, 0)
                .value,
            "SELECT " + cols + " FROM emailJobs WHERE EventID=? ORDER BY Created DESC");
  auto [pu, err] = mariadb::SQLPartialUpdate(mariadb::ColumnsOf<EmailJob>(), &job, "emailJobs",
                                             {"Error", "Running", "Status"});
  ASSERT_EQ(err, nullptr);
  // The columns keep the record's order whatever the order of the list.
  EXPECT_EQ(pu.stmt.text, "UPDATE emailJobs SET Status=?,Error=?,Running=? WHERE ID=? LIMIT 1");

  CacheItem item;
  EXPECT_EQ(mariadb::SQLSet(mariadb::ColumnsOf<CacheItem>(), &item, "cache").text,
            "INSERT INTO cache (EventID,CacheKey,ModJobID,ResponseStatus,Data) VALUES "
            "(?,?,?,?,?) ON DUPLICATE KEY UPDATE EventID=VALUES(EventID), "
            "CacheKey=VALUES(CacheKey), ModJobID=VALUES(ModJobID), "
            "ResponseStatus=VALUES(ResponseStatus), Data=VALUES(Data)");

  EmailJobMessage m;
  const auto& mc = mariadb::ColumnsOf<EmailJobMessage>();
  EXPECT_EQ(mariadb::SelectText(mc, "emailJobMessages", "", "", 0, 0).value,
            "SELECT ID,EmailJobID,MsgIndex,Bib,PID,Message,Sent,Response FROM emailJobMessages");
  EXPECT_EQ(mariadb::SQLInsert(mc, &m, "emailJobMessages").text,
            "INSERT INTO emailJobMessages (EmailJobID,MsgIndex,Bib,PID,Message,Sent,Response) "
            "VALUES (?,?,?,?,?,?,?)");
  EXPECT_EQ(mariadb::SQLUpdate(mc, &m, "emailJobMessages").value.text,
            "UPDATE emailJobMessages SET EmailJobID=?,MsgIndex=?,Bib=?,PID=?,Message=?,Sent=?,"
            "Response=? WHERE ID=? LIMIT 1");
  EXPECT_EQ(mariadb::DeleteText("emailJobMessages"),
            "DELETE FROM emailJobMessages WHERE ID=? LIMIT 1");
}

TEST(StoreTest, Sessions) {
  auto db = Open();
  ASSERT_TRUE(db);
  Admin admin;
  admin.Run("DELETE FROM sessions WHERE SessID IN ('s-1', 's-unknown')");
  const date::Time t1 = At(2024, 5, 1, 10, 0, 0);

  // Unknown ID: gone; stored: not gone, also with the same time.
  auto [gone, err] = db->SessionSetLastUse("s-unknown", t1);
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(gone);

  Session s;
  s.SessID = "s-1";
  s.User = "4711";
  s.SubUser = 3;
  s.IP = "127.0.0.1";
  s.SessToken = "cookie";
  s.AuthToken = Token{"acc", "Bearer", "ref", At(2030, 1, 2, 3, 4, 5)};
  s.Lang = "de";
  s.Created = t1;
  s.LastUse = t1;
  ASSERT_EQ(db->SessionAdd(s), nullptr);
  for (int i = 0; i < 2; ++i) {
    auto [g, e] = db->SessionSetLastUse("s-1", t1);
    ASSERT_EQ(e, nullptr);
    EXPECT_FALSE(g) << "call " << i;
  }
  EXPECT_EQ(admin.Value("SELECT SaveCount FROM sessions WHERE SessID='s-1'"), "2");

  // A second add keeps one row with the second call's values and the count.
  s.Lang = "en";
  s.SubUser = 0;
  ASSERT_EQ(db->SessionAdd(s), nullptr);
  EXPECT_EQ(admin.Value("SELECT count(*) FROM sessions WHERE SessID='s-1'"), "1");
  EXPECT_EQ(admin.Value("SELECT SaveCount FROM sessions WHERE SessID='s-1'"), "2");

  auto [got, gerr] = db->SessionGet("s-1");
  ASSERT_EQ(gerr, nullptr);
  EXPECT_EQ(got.Lang, "en");
  EXPECT_EQ(got.SubUser, 0);
  EXPECT_EQ(got.User, "4711");
  EXPECT_TRUE(got.Created.Equal(t1));
  ASSERT_TRUE(got.AuthToken.has_value());
  EXPECT_EQ(got.AuthToken->AccessToken, "acc");
  EXPECT_EQ(got.AuthToken->RefreshToken, "ref");
  EXPECT_TRUE(got.AuthToken->Expiry.Equal(At(2030, 1, 2, 3, 4, 5)));

  // Update by ID; then stored token texts that are empty or not JSON.
  s.IP = "10.0.0.1";
  s.AuthToken.reset();
  ASSERT_EQ(db->SessionUpdate(s), nullptr);
  auto [noTok, nerr] = db->SessionGet("s-1");
  ASSERT_EQ(nerr, nullptr);
  EXPECT_EQ(noTok.IP, "10.0.0.1");
  EXPECT_FALSE(noTok.AuthToken.has_value());
  admin.Run("UPDATE sessions SET AuthToken='{not json' WHERE SessID='s-1'");
  auto [bad, berr] = db->SessionGet("s-1");
  ASSERT_EQ(berr, nullptr);
  ASSERT_TRUE(bad.AuthToken.has_value());
  EXPECT_EQ(bad.AuthToken->AccessToken, "");
  EXPECT_TRUE(bad.AuthToken->Expiry.IsZero());

  auto [missing, merr] = db->SessionGet("s-none");
  ASSERT_NE(merr, nullptr);
  EXPECT_EQ(merr->Error(), "session not found");
  EXPECT_EQ(errors::No(merr), 400);

  ASSERT_EQ(db->SessionDestroy("s-1"), nullptr);
  EXPECT_EQ(admin.Value("SELECT count(*) FROM sessions WHERE SessID='s-1'"), "0");
}

TEST(StoreTest, SessionsExpire) {
  auto db = Open();
  ASSERT_TRUE(db);
  Admin admin;
  admin.Run("DELETE FROM sessions WHERE SessID LIKE 'exp-%'");
  const date::Time now = date::Now();
  Session s;
  s.SessID = "exp-59";
  s.LastUse = now.Add(-std::chrono::minutes(59));
  ASSERT_EQ(db->SessionAdd(s), nullptr);
  s.SessID = "exp-61";
  s.LastUse = now.Add(-std::chrono::minutes(61));
  ASSERT_EQ(db->SessionAdd(s), nullptr);
  ASSERT_EQ(db->SessionRemoveExpired(std::chrono::hours(1)), nullptr);
  EXPECT_EQ(admin.Value("SELECT group_concat(SessID) FROM sessions WHERE SessID LIKE 'exp-%'"),
            "exp-59");
}

TEST(StoreTest, Cache) {
  auto db = Open();
  ASSERT_TRUE(db);
  Admin admin;
  admin.Run("DELETE FROM cache WHERE EventID='ev1'");
  auto [none, err] = db->CacheGet("ev1", "pic_100x100");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "item not found");
  EXPECT_EQ(errors::No(err), 400);

  CacheItem item{"ev1", "pic_100x100", 7, 200, mariadb::Bytes{{0, 1, 2, 255}}};
  ASSERT_EQ(db->CacheSave(item), nullptr);
  item.ModJobID = 8;
  item.Data.data = {9};
  ASSERT_EQ(db->CacheSave(item), nullptr);
  auto [got, gerr] = db->CacheGet("ev1", "pic_100x100");
  ASSERT_EQ(gerr, nullptr);
  EXPECT_EQ(got.ModJobID, 8);
  EXPECT_EQ(got.ResponseStatus, 200);
  EXPECT_EQ(got.Data.data, std::vector<uint8_t>{9});
  EXPECT_EQ(admin.Value("SELECT count(*) FROM cache WHERE EventID='ev1'"), "1");
}

TEST(StoreTest, EmailJobs) {
  auto db = Open();
  ASSERT_TRUE(db);
  Admin admin;
  admin.Run("DELETE FROM emailJobs WHERE EventID='ev-mail'");
  auto [nothing, nerr] = db->EmailJobsGetByID("job-none");
  ASSERT_EQ(nerr, nullptr);
  EXPECT_FALSE(nothing.found);

  for (int i = 0; i < 3; ++i) {
    EmailJob j;
    j.ID = "job-" + std::to_string(i);
    j.EventID = "ev-mail";
    j.Created = At(2024, 5, 1 + i, 8, 0, 0);
    j.ChargeToken = R"({"access_token":"x"})";
    j.Status = "queued";
    j.Running = i == 1;
    j.Instance = "web1";
    ASSERT_EQ(db->EmailJobSet(j), nullptr);
  }
  const Value ev[] = {std::string("ev-mail")};
  auto [all, aerr] = db->EmailJobsGetWithFilter(kFilterEvent, ev, kOrderCreatedDesc, 0);
  ASSERT_EQ(aerr, nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].ID, "job-2");
  EXPECT_EQ(all[2].ID, "job-0");
  EXPECT_TRUE(all[1].Running);
  EXPECT_TRUE(all[0].Finished.IsZero()) << "the zero date reads as the zero time";
  auto [two, terr] = db->EmailJobsGetWithFilter(kFilterEvent, ev, kOrderCreatedDesc, 2);
  ASSERT_EQ(terr, nullptr);
  EXPECT_EQ(two.size(), 2u);
  auto [neg, negErr] = db->EmailJobsGetWithFilter(kFilterEvent, ev, "", -1);
  ASSERT_NE(negErr, nullptr);
  EXPECT_EQ(negErr->Error(), "limit must not be negative");
  EXPECT_EQ(errors::No(negErr), 400);
  // Filters and orders outside the program's own set are refused.
  auto [inj, injErr] = db->EmailJobsGetWithFilter("1=1 OR EventID=?", ev, "", 0);
  EXPECT_NE(injErr, nullptr);
  auto [ord, ordErr] = db->EmailJobsGetWithFilter(kFilterEvent, ev, "(SELECT 1)", 0);
  EXPECT_NE(ordErr, nullptr);

  EmailJob j = all[0];
  j.Running = true;
  j.Status = "sending";
  j.Error = "partly";
  j.Lang = "not written";
  ASSERT_EQ(db->EmailJobPartialUpdate(j, {"Running", "Status", "Error"}), nullptr);
  ASSERT_EQ(db->EmailJobPartialUpdate(EmailJob{}, {}), nullptr) << "nothing chosen, nothing sent";
  auto [byID, berr] = db->EmailJobsGetByID("job-2");
  ASSERT_EQ(berr, nullptr);
  ASSERT_TRUE(byID.found);
  EXPECT_EQ(byID.job.Status, "sending");
  EXPECT_EQ(byID.job.Error, "partly");
  EXPECT_TRUE(byID.job.Running);
  EXPECT_EQ(byID.job.Lang, "");
  EXPECT_EQ(byID.job.ChargeToken, R"({"access_token":"x"})");
  ASSERT_EQ(db->EmailJobDelete("job-2"), nullptr);
  EXPECT_FALSE(db->EmailJobsGetByID("job-2").value.found);
}

TEST(StoreTest, EmailJobMessages) {
  auto db = Open();
  ASSERT_TRUE(db);
  Admin admin;
  admin.Run("DELETE FROM emailJobMessages WHERE EmailJobID='msgjob'");
  EmailJobMessage m;
  m.EmailJobID = "msgjob";
  m.Message = R"({"To":"a@example.org"})";
  m.Bib = 12;
  auto [id1, e1] = db->EmailJobMessagesAdd(m);
  ASSERT_EQ(e1, nullptr);
  m.MsgIndex = 1;
  auto [id2, e2] = db->EmailJobMessagesAdd(m);
  ASSERT_EQ(e2, nullptr);
  EXPECT_GT(id1, 0);
  EXPECT_NE(id1, id2);

  ASSERT_EQ(db->EmailJobMessagesUpdateResponse("msgjob", 1, "250 OK"), nullptr);
  const Value done[] = {std::string("msgjob"), int64_t{0}};
  auto [sent, serr] =
      db->EmailJobMessagesGetWithFilter(kFilterMessagesDone, done, kOrderMsgIndex, 0);
  ASSERT_EQ(serr, nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ID, id2);
  EXPECT_EQ(sent[0].Response, "250 OK");
  EXPECT_TRUE(sent[0].Sent.IsZero());

  m.ID = id1;
  m.MsgIndex = 0;
  m.Sent = At(2024, 6, 1, 12, 30, 0);
  ASSERT_EQ(db->EmailJobMessagesUpdate(m), nullptr);
  auto [both, berr] =
      db->EmailJobMessagesGetWithFilter(kFilterMessagesDone, done, kOrderMsgIndex, 0);
  ASSERT_EQ(berr, nullptr);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[0].Sent.Equal(At(2024, 6, 1, 12, 30, 0)));

  ASSERT_EQ(db->EmailJobMessagesDelete(id1), nullptr);
  ASSERT_EQ(db->EmailJobMessagesDeleteByJobID("msgjob"), nullptr);
  auto [left, lerr] = db->EmailJobMessagesGetWithFilter(kFilterMessagesDone, done, "", 0);
  ASSERT_EQ(lerr, nullptr);
  EXPECT_TRUE(left.empty());
}

TEST(StoreTest, LockWaitIsRetried) {
  auto db = Open();
  ASSERT_TRUE(db);
  Session s;
  s.SessID = "locked";
  ASSERT_EQ(db->SessionAdd(s), nullptr);

  std::mutex mu;
  std::condition_variable cv;
  bool held = false;
  std::thread holder([&] {
    Admin admin;
    admin.Run("START TRANSACTION");
    admin.Value("SELECT SessID FROM sessions WHERE SessID='locked' FOR UPDATE");
    {
      std::lock_guard<std::mutex> lock(mu);
      held = true;
    }
    cv.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    admin.Run("COMMIT");
  });
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return held; });
  }
  mariadb::SetRetrySleepForTesting(&RecordingSleep);
  TakeWaits();
  s.Lang = "fr";
  const errors::Error err = db->SessionUpdate(s);
  const auto waits = TakeWaits();
  mariadb::SetRetrySleepForTesting(nullptr);
  holder.join();
  EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
  ASSERT_FALSE(waits.empty()) << "the lock wait time-out was retried";
  EXPECT_EQ(waits[0], std::chrono::milliseconds(300));
  Admin admin;
  EXPECT_EQ(admin.Value("SELECT Lang FROM sessions WHERE SessID='locked'"), "fr");
}

TEST(StoreTest, DuplicateKeyIsNotRetried) {
  auto db = Open();
  ASSERT_TRUE(db);
  Admin admin;
  admin.Run("DELETE FROM sessions WHERE SessID='dup-1'");
  const Value args[] = {std::string("dup-1")};
  const std::string_view sql = "INSERT INTO sessions (SessID, AuthToken) VALUES (?, '')";
  ASSERT_EQ(db->Conn()->Exec(sql, args).err, nullptr);
  mariadb::SetRetrySleepForTesting(&RecordingSleep);
  TakeWaits();
  const errors::Error err = db->Conn()->Exec(sql, args).err;
  const auto waits = TakeWaits();
  mariadb::SetRetrySleepForTesting(nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->Error().find("Error 1062"), std::string::npos) << err->Error();
  EXPECT_NE(err->Error().find("Duplicate entry 'dup-1'"), std::string::npos) << err->Error();
  EXPECT_EQ(mariadb::ServerErrorNumber(err), 1062u);
  EXPECT_TRUE(waits.empty());
}

TEST(StoreTest, KilledConnectionInTheMiddleOfAListRead) {
  auto db = Open();
  ASSERT_TRUE(db);
  Admin admin;
  admin.Run("DELETE FROM emailJobMessages WHERE EmailJobID='big'");
  // Enough rows that most of them are still on the server when the
  // connection is killed.
  admin.Run(
      "INSERT INTO emailJobMessages (EmailJobID,MsgIndex,Bib,PID,Message,Response) "
      "SELECT 'big', seq, 0, 0, REPEAT('x', 2000), 'r' FROM seq_1_to_20000");
  EmailJobMessage rec;
  int64_t rows = 0;
  const Value args[] = {std::string("big"), int64_t{0}};
  const errors::Error err = db->Conn()->AutoQueryWithMaxRows(
      rec, "emailJobMessages", kFilterMessagesDone, args, kOrderMsgIndex, 0, 0, [&] {
        if (rows++ != 0) return;
        Admin killer;
        const std::string id = killer.Value(
            "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE "
            "'SELECT ID,EmailJobID%' AND ID<>CONNECTION_ID()");
        ASSERT_FALSE(id.empty());
        killer.Run("KILL CONNECTION " + id);
      });
  EXPECT_NE(err, nullptr) << "a short list is no whole list";
  EXPECT_LT(rows, 20000);
  EXPECT_GE(rows, 1);
  admin.Run("DELETE FROM emailJobMessages WHERE EmailJobID='big'");
  // The pool goes on with a fresh connection.
  auto [after, aerr] = db->EmailJobMessagesGetWithFilter(kFilterMessagesDone, args, "", 0);
  EXPECT_EQ(aerr, nullptr);
  EXPECT_TRUE(after.empty());
}

TEST(StoreTest, LockWaitEveryTimeStopsAfterFiveExecutions) {
  auto db = Open();
  ASSERT_TRUE(db);
  Session s;
  s.SessID = "held-long";
  ASSERT_EQ(db->SessionAdd(s), nullptr);
  std::atomic<bool> release{false};
  std::atomic<bool> held{false};
  std::thread holder([&] {
    Admin admin;
    admin.Run("START TRANSACTION");
    admin.Value("SELECT SessID FROM sessions WHERE SessID='held-long' FOR UPDATE");
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    admin.Run("ROLLBACK");
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The waits are recorded, not slept: each execution already waits 1 s for
  // the lock.
  mariadb::SetRetrySleepForTesting([](std::chrono::milliseconds d) {
    std::lock_guard<std::mutex> lock(g_waitsMu);
    g_waits.push_back(d);
  });
  TakeWaits();
  const errors::Error err = db->SessionUpdate(s);
  const auto waits = TakeWaits();
  mariadb::SetRetrySleepForTesting(nullptr);
  release = true;
  holder.join();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(mariadb::ServerErrorNumber(err), 1205u) << err->Error();
  using std::chrono::milliseconds;
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(300), milliseconds(600),
                                              milliseconds(900), milliseconds(1200)}));
}

struct Nullable {
  int64_t ID = 0;    // row key
  std::string Text;  // a column that may hold NULL
};
BOOST_DESCRIBE_STRUCT(Nullable, (), (ID, Text))

TEST(StoreTest, NullFailsTheRead) {
  Admin admin;
  admin.Run("CREATE TABLE IF NOT EXISTS nullable (ID BIGINT PRIMARY KEY, Text TEXT NULL)");
  admin.Run("DELETE FROM nullable");
  admin.Run("INSERT INTO nullable VALUES (1, 'a'), (2, NULL)");
  auto db = Open();
  ASSERT_TRUE(db);
  Nullable rec;
  std::vector<Nullable> rows;
  const errors::Error err =
      db->Conn()->AutoQuery(rec, "nullable", "", {}, "ID", 0, [&] { rows.push_back(rec); });
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->Error().find("converting NULL to string is unsupported"), std::string::npos)
      << err->Error();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text, "a");
  auto [n, cerr] = db->Conn()->AutoCount("nullable", "Text IS NULL", {});
  ASSERT_EQ(cerr, nullptr);
  EXPECT_EQ(n, 1);
}

TEST(StoreTest, Transactions) {
  Admin admin;
  admin.Run("CREATE TABLE IF NOT EXISTS nullable (ID BIGINT PRIMARY KEY, Text TEXT NULL)");
  admin.Run("DELETE FROM nullable");
  auto db = Open();
  ASSERT_TRUE(db);
  {
    auto [tx, err] = db->Conn()->Begin();
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(tx->AutoSet(Nullable{5, "five"}, "nullable"), nullptr);
    ASSERT_EQ(tx->AutoUpdate(Nullable{5, "FIVE"}, "nullable"), nullptr);
    ASSERT_EQ(tx->Commit(), nullptr);
    EXPECT_NE(tx->Commit(), nullptr) << "a transaction ends once";
  }
  {
    auto [tx, err] = db->Conn()->BeginTx(mariadb::kNoDeadline, {.isolation = "SERIALIZABLE"});
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(tx->AutoDelete(5, "nullable"), nullptr);
    // Dropped without commit: rolled back.
  }
  EXPECT_EQ(admin.Value("SELECT Text FROM nullable WHERE ID=5"), "FIVE");
  auto [bad, berr] =
      db->Conn()->BeginTx(mariadb::kNoDeadline, {.isolation = "READ COMMITTED; DROP TABLE x"});
  EXPECT_NE(berr, nullptr);
}

TEST(StoreTest, SeveralCommandsOnlyWhenAsked) {
  Admin admin;
  admin.Run("CREATE TABLE IF NOT EXISTS nullable (ID BIGINT PRIMARY KEY, Text TEXT NULL)");
  admin.Run("DELETE FROM nullable");
  const std::string_view two =
      "INSERT INTO nullable VALUES (7, 'a'); INSERT INTO nullable VALUES (8, 'b')";
  auto db = Open();
  ASSERT_TRUE(db);
  EXPECT_NE(db->Conn()->Exec(two, {}).err, nullptr);
  auto [multi, err] =
      mariadb::DB::New(g_server.server, g_server.user, g_server.password, "hxws_test", true);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(multi->Exec(two, {}).err, nullptr);
  EXPECT_EQ(admin.Value("SELECT count(*) FROM nullable WHERE ID IN (7, 8)"), "2");
}

// The access layer's own pool, without the store on top.
std::shared_ptr<mariadb::DB> OpenPool() {
  auto [db, err] =
      mariadb::DB::New(g_server.server, g_server.user, g_server.password, "hxws_test", false);
  EXPECT_EQ(err, nullptr) << (err ? err->Error() : "");
  return db;
}

void ResetNullable(Admin& admin) {
  admin.Run("CREATE TABLE IF NOT EXISTS nullable (ID BIGINT PRIMARY KEY, Text TEXT NULL)");
  admin.Run("DELETE FROM nullable");
}

int64_t ConnectionID(mariadb::DB& db) {
  auto [row, err] = db.QueryRow("SELECT CONNECTION_ID()", {});
  EXPECT_EQ(err, nullptr);
  if (!row.found) return 0;
  return std::get<int64_t>(row.cells.at(0).value);
}

// Polls the pool's statistics until done says so (the cleaner runs on its
// own thread), at most 5 s.
mariadb::PoolStats WaitForStats(mariadb::DB& db,
                                const std::function<bool(const mariadb::PoolStats&)>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  mariadb::PoolStats st = db.Stats();
  while (!done(st) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    st = db.Stats();
  }
  return st;
}

TEST(PoolTest, NoLimitsByDefault) {
  auto db = OpenPool();
  ASSERT_TRUE(db);
  std::vector<std::unique_ptr<mariadb::Conn>> held;
  for (int i = 0; i < 5; ++i) {
    auto [c, err] = db->TakeConn();
    ASSERT_EQ(err, nullptr);
    held.push_back(std::move(c));
  }
  mariadb::PoolStats st = db->Stats();
  EXPECT_EQ(st.maxOpenConnections, 0);
  EXPECT_EQ(st.openConnections, 5);
  EXPECT_EQ(st.inUse, 5);
  EXPECT_EQ(st.waitCount, 0);
  held.clear();
  st = db->Stats();
  EXPECT_EQ(st.inUse, 0);
  EXPECT_EQ(st.idle, 5) << "every idle connection is kept";
}

TEST(PoolTest, OpenLimitMakesCallersWait) {
  auto db = OpenPool();
  ASSERT_TRUE(db);
  db->SetMaxOpenConns(1);
  auto [held, err] = db->TakeConn();
  ASSERT_EQ(err, nullptr);

  // A transaction whose deadline passes while it waits for the connection.
  const auto start = std::chrono::steady_clock::now();
  auto [tx, txErr] = db->BeginTx(start + std::chrono::milliseconds(200), mariadb::TxOptions{});
  EXPECT_EQ(tx, nullptr);
  ASSERT_NE(txErr, nullptr);
  EXPECT_EQ(txErr->Error(), mariadb::kDeadlineExceeded);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

  // A statement without a deadline waits until the connection comes back.
  std::atomic<bool> done{false};
  int64_t waiterConn = 0;
  std::thread waiter([&] {
    waiterConn = ConnectionID(*db);
    done = true;
  });
  WaitForStats(*db, [](const mariadb::PoolStats& s) { return s.waitCount == 2; });
  EXPECT_FALSE(done.load());
  auto [row, rerr] = held->QueryRow("SELECT CONNECTION_ID()", {});
  ASSERT_EQ(rerr, nullptr);
  const int64_t heldConn = std::get<int64_t>(row.cells.at(0).value);
  EXPECT_EQ(held->Close(), nullptr);
  waiter.join();
  EXPECT_EQ(waiterConn, heldConn) << "the waiting caller got the returned connection";

  const mariadb::PoolStats st = db->Stats();
  EXPECT_EQ(st.maxOpenConnections, 1);
  EXPECT_EQ(st.openConnections, 1);
  EXPECT_EQ(st.waitCount, 2);
  EXPECT_GE(st.waitDuration, std::chrono::milliseconds(200));

  // Raising the limit lets a second connection open beside a held one.
  db->SetMaxOpenConns(2);
  auto [a, aerr] = db->TakeConn();
  ASSERT_EQ(aerr, nullptr);
  auto [b, berr] = db->TakeConn();
  ASSERT_EQ(berr, nullptr);
  EXPECT_EQ(db->Stats().openConnections, 2);
  EXPECT_EQ(db->Stats().waitCount, 2);
}

TEST(PoolTest, CloseWakesWaitingCallers) {
  auto db = OpenPool();
  ASSERT_TRUE(db);
  db->SetMaxOpenConns(1);
  auto [held, err] = db->TakeConn();
  ASSERT_EQ(err, nullptr);
  errors::Error waitErr;
  std::thread waiter([&] { waitErr = db->Ping(); });
  WaitForStats(*db, [](const mariadb::PoolStats& s) { return s.waitCount == 1; });
  EXPECT_EQ(db->Close(), nullptr);
  waiter.join();
  ASSERT_NE(waitErr, nullptr);
  EXPECT_EQ(waitErr->Error(), "sql: database is closed");
  EXPECT_EQ(held->Close(), nullptr);
  EXPECT_EQ(db->Stats().openConnections, 0);
}

TEST(PoolTest, IdleLimit) {
  auto db = OpenPool();
  ASSERT_TRUE(db);
  db->SetMaxIdleConns(1);
  std::vector<std::unique_ptr<mariadb::Conn>> held;
  for (int i = 0; i < 3; ++i) {
    auto [c, err] = db->TakeConn();
    ASSERT_EQ(err, nullptr);
    held.push_back(std::move(c));
  }
  held.clear();
  mariadb::PoolStats st = db->Stats();
  EXPECT_EQ(st.idle, 1);
  EXPECT_EQ(st.openConnections, 1);
  EXPECT_EQ(st.maxIdleClosed, 2);
  db->SetMaxIdleConns(0);
  st = db->Stats();
  EXPECT_EQ(st.idle, 0);
  EXPECT_EQ(st.openConnections, 0);
  EXPECT_EQ(st.maxIdleClosed, 3);
  EXPECT_EQ(db->Ping(), nullptr);
  EXPECT_EQ(db->Stats().openConnections, 0) << "no idle connection kept";
}

TEST(PoolTest, LifetimeAndIdleTime) {
  struct Case {
    const char* name;                                    // what is limited
    void (mariadb::DB::*set)(std::chrono::nanoseconds);  // the setter
    int64_t mariadb::PoolStats::*closed;                 // the counter it moves
  };
  const Case cases[] = {
      {"lifetime", &mariadb::DB::SetConnMaxLifetime, &mariadb::PoolStats::maxLifetimeClosed},
      {"idle time", &mariadb::DB::SetConnMaxIdleTime, &mariadb::PoolStats::maxIdleTimeClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = OpenPool();
    ASSERT_TRUE(db);
    const int64_t first = ConnectionID(*db);
    EXPECT_EQ(ConnectionID(*db), first) << "reused while no limit is set";
    ((*db).*c.set)(std::chrono::milliseconds(300));
    // The idle connection is closed by the pool itself, without a caller.
    const mariadb::PoolStats st =
        WaitForStats(*db, [&](const mariadb::PoolStats& s) { return s.*c.closed == 1; });
    EXPECT_EQ(st.*c.closed, 1);
    EXPECT_EQ(st.openConnections, 0);
    EXPECT_EQ(st.idle, 0);
    EXPECT_NE(ConnectionID(*db), first);
    ((*db).*c.set)(std::chrono::nanoseconds::zero());
    const int64_t kept = ConnectionID(*db);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(ConnectionID(*db), kept) << "the limit is lifted again";
  }
}

TEST(PoolTest, DedicatedConnectionKeepsItsSession) {
  auto db = OpenPool();
  ASSERT_TRUE(db);
  auto [conn, err] = db->TakeConn();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(conn->Exec("SET @mark = ?", {{Value{int64_t{42}}}}).err, nullptr);
  // Another caller meanwhile gets a connection of its own.
  auto [other, oerr] = db->QueryRow("SELECT @mark", {});
  ASSERT_EQ(oerr, nullptr);
  EXPECT_TRUE(other.cells.at(0).null);
  auto [row, rerr] = conn->QueryRow("SELECT @mark", {});
  ASSERT_EQ(rerr, nullptr);
  EXPECT_EQ(std::get<int64_t>(row.cells.at(0).value), 42);
  EXPECT_EQ(conn->Ping(), nullptr);
  EXPECT_EQ(db->Stats().inUse, 1);
  EXPECT_EQ(conn->Close(), nullptr);
  EXPECT_EQ(db->Stats().inUse, 0);
  EXPECT_NE(conn->Close(), nullptr) << "closed once";
  EXPECT_NE(conn->Exec("SELECT 1", {}).err, nullptr);
}

TEST(PoolTest, PreparedStatementsAreKeptForReuse) {
  Admin admin;
  ResetNullable(admin);
  auto prepares = [&] {
    return std::stoll(
        admin.Value("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                    "WHERE VARIABLE_NAME='COM_STMT_PREPARE'"));
  };
  auto open = [&] {
    return std::stoll(
        admin.Value("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                    "WHERE VARIABLE_NAME='PREPARED_STMT_COUNT'"));
  };
  auto db = OpenPool();
  ASSERT_TRUE(db);
  const int64_t openBefore = open();
  const int64_t before = prepares();
  auto [ins, err] = db->Prepare("INSERT INTO nullable (ID, Text) VALUES (?, ?)");
  ASSERT_EQ(err, nullptr);
  for (int64_t id = 1; id <= 3; ++id) {
    auto [res, xerr] = ins->Exec(std::vector<Value>{id, "row " + std::to_string(id)});
    ASSERT_EQ(xerr, nullptr);
    EXPECT_EQ(res.rowsAffected, 1);
  }
  EXPECT_EQ(prepares() - before, 1) << "prepared once, executed three times";
  auto [sel, serr] = db->Prepare("SELECT Text FROM nullable WHERE ID=?");
  ASSERT_EQ(serr, nullptr);
  auto [row, rerr] = sel->QueryRow(std::vector<Value>{int64_t{2}});
  ASSERT_EQ(rerr, nullptr);
  EXPECT_EQ(std::get<std::string>(row.cells.at(0).value), "row 2");
  auto [dup, derr] = ins->Exec(std::vector<Value>{int64_t{1}, std::string("again")});
  ASSERT_NE(derr, nullptr);
  EXPECT_EQ(mariadb::ServerErrorNumber(derr), 1062u);

  // With the first connection held, the statement is prepared on a second.
  auto [conn, cerr] = db->TakeConn();
  ASSERT_EQ(cerr, nullptr);
  ASSERT_EQ(ins->Exec(std::vector<Value>{int64_t{4}, std::string("four")}).err, nullptr);
  EXPECT_EQ(prepares() - before, 3);
  EXPECT_EQ(open() - openBefore, 3);
  ASSERT_EQ(conn->Close(), nullptr);

  // Closing frees the statement on every connection it was prepared on.
  EXPECT_EQ(ins->Close(), nullptr);
  EXPECT_NE(ins->Exec(std::vector<Value>{int64_t{5}, std::string("five")}).err, nullptr);
  sel.reset();
  // The server counts a statement as open until its connection has sent the
  // close, which a connection still on its way back to the pool does then.
  for (int i = 0; i < 50 && open() != openBefore; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(open(), openBefore);
  EXPECT_EQ(admin.Value("SELECT count(*) FROM nullable"), "4");

  // A text the server refuses fails at once.
  auto [bad, berr] = db->Prepare("SELEC Text FROM nullable");
  EXPECT_EQ(bad, nullptr);
  ASSERT_NE(berr, nullptr);
  EXPECT_EQ(mariadb::ServerErrorNumber(berr), 1064u);
}

TEST(PoolTest, StatementsInTransactions) {
  Admin admin;
  ResetNullable(admin);
  auto db = OpenPool();
  ASSERT_TRUE(db);
  auto [ins, err] = db->Prepare("INSERT INTO nullable (ID, Text) VALUES (?, ?)");
  ASSERT_EQ(err, nullptr);
  {
    auto [tx, terr] = db->Begin();
    ASSERT_EQ(terr, nullptr);
    auto bound = tx->BindStmt(*ins);
    ASSERT_EQ(bound->Exec(std::vector<Value>{int64_t{1}, std::string("kept")}).err, nullptr);
    auto [own, oerr] = tx->Prepare("UPDATE nullable SET Text=? WHERE ID=?");
    ASSERT_EQ(oerr, nullptr);
    ASSERT_EQ(own->Exec(std::vector<Value>{std::string("changed"), int64_t{1}}).err, nullptr);
    auto [row, rerr] = tx->QueryRow("SELECT Text FROM nullable WHERE ID=1", {});
    ASSERT_EQ(rerr, nullptr);
    EXPECT_EQ(std::get<std::string>(row.cells.at(0).value), "changed");
    EXPECT_EQ(admin.Value("SELECT count(*) FROM nullable"), "0") << "not yet committed";
    bound.reset();  // leaves the pool's statement open
    ASSERT_EQ(tx->Commit(), nullptr);
    EXPECT_NE(own->Exec(std::vector<Value>{std::string("late"), int64_t{1}}).err, nullptr)
        << "the transaction has ended";
  }
  EXPECT_EQ(admin.Value("SELECT Text FROM nullable WHERE ID=1"), "changed");
  {
    auto [tx, terr] = db->Begin();
    ASSERT_EQ(terr, nullptr);
    ASSERT_EQ(tx->BindStmt(*ins)->Exec(std::vector<Value>{int64_t{2}, std::string("x")}).err,
              nullptr);
    ASSERT_EQ(tx->Rollback(), nullptr);
  }
  EXPECT_EQ(admin.Value("SELECT count(*) FROM nullable WHERE ID=2"), "0");
  ASSERT_EQ(ins->Exec(std::vector<Value>{int64_t{3}, std::string("y")}).err, nullptr);
  EXPECT_EQ(admin.Value("SELECT count(*) FROM nullable"), "2");
}

TEST(PoolTest, TransactionDeadline) {
  Admin admin;
  ResetNullable(admin);
  auto db = OpenPool();
  ASSERT_TRUE(db);
  const auto now = std::chrono::steady_clock::now();
  {
    auto [tx, err] = db->BeginTx(now - std::chrono::milliseconds(1), mariadb::TxOptions{});
    EXPECT_EQ(tx, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->Error(), mariadb::kDeadlineExceeded);
    EXPECT_EQ(db->Stats().openConnections, 1) << "only the ping's connection";
  }
  {
    auto [tx, err] = db->BeginTx(std::chrono::steady_clock::now() + std::chrono::milliseconds(300),
                                 mariadb::TxOptions{});
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(tx->AutoSet(Nullable{1, "one"}, "nullable"), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const errors::Error late = tx->AutoSet(Nullable{2, "two"}, "nullable");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->Error(), mariadb::kDeadlineExceeded);
    EXPECT_NE(tx->Commit(), nullptr) << "rolled back at the deadline";
    EXPECT_EQ(db->Stats().inUse, 0) << "the connection went back to the pool";
  }
  {
    auto [tx, err] = db->BeginTx(std::chrono::steady_clock::now() + std::chrono::milliseconds(300),
                                 mariadb::TxOptions{});
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(tx->AutoSet(Nullable{3, "three"}, "nullable"), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_NE(tx->Commit(), nullptr) << "a commit after the deadline rolls back";
  }
  {
    auto [tx, err] = db->BeginTx(std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                 mariadb::TxOptions{.isolation = "", .readOnly = false});
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(tx->AutoSet(Nullable{4, "four"}, "nullable"), nullptr);
    ASSERT_EQ(tx->Commit(), nullptr);
  }
  EXPECT_EQ(admin.Value("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM nullable"), "4");
}

// Last: it loads the time-zone tables, which the tests before it run without.
TEST(StoreTest, TimeZones) {
  const date::Time stored = At(2024, 3, 31, 1, 30, 15);
  auto roundTrip = [&](DB& db, const std::string& id) {
    Session s;
    s.SessID = id;
    s.Created = stored;
    ASSERT_EQ(db.SessionAdd(s), nullptr);
    auto [got, err] = db.SessionGet(id);
    ASSERT_EQ(err, nullptr);
    EXPECT_TRUE(got.Created.Equal(stored)) << got.Created.String();
    EXPECT_TRUE(got.LastUse.IsZero()) << got.LastUse.String();
  };
  Admin admin;
  admin.Run("DELETE FROM sessions WHERE SessID LIKE 'tz-%'");
  // A fresh server has no time-zone tables; a second run on the same server
  // (ctest --repeat) finds them loaded by the first.
  if (admin.Value("SELECT CONVERT_TZ('2024-01-01 00:00:00', 'UTC', 'UTC')").empty()) {
    auto db = Open();
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->Conn()->UsesUTC());
    roundTrip(*db, "tz-local");
    ASSERT_EQ(RunScript({TestData("time-zones.sh"), g_server.state}), 0);
  }
  auto db = Open();
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->Conn()->UsesUTC());
  roundTrip(*db, "tz-utc");
  EXPECT_EQ(admin.Value("SELECT Created FROM sessions WHERE SessID='tz-utc'"),
            "2024-03-31 01:30:15");
  EXPECT_EQ(admin.Value("SELECT LastUse FROM sessions WHERE SessID='tz-utc'"),
            "0000-00-00 00:00:00");
}

}  // namespace
}  // namespace omnix::hxwsdb
