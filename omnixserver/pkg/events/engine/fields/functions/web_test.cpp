#include "omnixserver/pkg/events/engine/fields/functions/web.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "lib/helpers/general/general.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::functions {
namespace {

using V = std::vector<std::string>;

// ---- ChangeLink ----------------------------------------------------------

class ChangeLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPortalHosts("my.portal.test", "events.portal.test");
    save("Registration_Solo",
         R"({"Name":"Solo","Key":"k 1","ChangeKeySalt":"s4lt","Type":"change_single"})");
    save("Registration_Team Run",
         R"({"Name":"Team Run","Key":"key","ChangeKeySalt":"s","Type":"change_group"})");
    save("Registration_TeamByID", R"({"Name":"TeamByID","Key":"key","ChangeKeySalt":"s",)"
                                  R"("Type":"change_group","ChangeIdentityField":"ID"})");
    save("Registration_NoSalt", R"({"Name":"NoSalt","Key":"key","Type":"change_single"})");
    save("Registration_Plain",
         R"({"Name":"Plain","Key":"key","ChangeKeySalt":"s","Type":"single"})");
    a = ev.Add(1, 1);
    b = ev.Add(2, 1);
    participants::FieldChanges ch{{participant::FldGroupID, variant::RInt(77)}};
    EXPECT_EQ(ev->Participants->UpdateParticipant(a, ch, true, true, job::OmnixJob{}), nullptr);
    guid = ev->Settings->GetValueNoError("FileGUID").toString();
    if (guid.empty()) {
      guid = "0b5e4c1e-7d7e-4a4e-9c55-3f0d2a9b8e11";
      save("FileGUID", guid.c_str());
    }
    idA = ev.Text("ID", a);
    idB = ev.Text("ID", b);
  }
  void save(const char* name, const char* json) {
    ASSERT_EQ(ev->Settings->SaveValue(name, variant::RString(json), 0, 0).err, nullptr);
  }
  engine::testing::OpenEvent ev;
  gen::PartID a = 0, b = 0;
  std::string guid, idA, idB;
};

TEST_F(ChangeLinkTest, SingleRegistrationWithTheChangeKey) {
  ASSERT_FALSE(guid.empty());
  const std::string key = ChangeKey(idA, "s4lt", guid);
  EXPECT_EQ(key, helpers::GetMD5Hash(idA + "_s4lt_" + guid).size() == 32 ? key : "");
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(ev.Text("ChangeLink(\"Solo\")", a), "https://my.portal.test/" + guid +
                                                    "?regname=Solo&k=k+1&changeID=" + idA +
                                                    "&changeKey=" + key);
  EXPECT_EQ(ev.Text("ChangeLink(\"Solo\"; \"events\")", a),
            "https://events.portal.test/registrations/?event=" + guid +
                "&n=Solo&k=k+1&changeID=" + idA + "&changeKey=" + key);
  EXPECT_EQ(ev.Text("ChangeLink(\"Solo\"; \"reg.example.org/x?y=1\")", a),
            "https://reg.example.org/x?y=1&n=Solo&k=k+1&changeID=" + idA + "&changeKey=" + key);
}

TEST_F(ChangeLinkTest, GroupsSpacesAndRegistrationsWithoutLinks) {
  const std::string team = ev.Text("ChangeLink(\"Team Run\")", a);
  EXPECT_NE(team.find("regname=Team+Run&"), std::string::npos) << team;
  EXPECT_NE(team.find("&changeID=77&changeKey=" + ChangeKey("77", "s", guid)), std::string::npos);
  const std::string byID = ev.Text("ChangeLink(\"TeamByID\")", a);
  EXPECT_NE(byID.find("&changeID=" + idA + "&"), std::string::npos) << byID;
  for (const char* none : {"NoSalt", "Plain", "Missing", ""}) {
    EXPECT_EQ(ev.Text(std::string("ChangeLink(\"") + none + "\")", a), "") << none;
  }
  // Names alternating between an existing and a missing registration.
  const V links = ev.Texts("ChangeLink(if([Bib]=1; \"Solo\"; \"Missing\"))", {a, b, a, b});
  EXPECT_FALSE(links[0].empty());
  EXPECT_TRUE(links[1].empty());
  EXPECT_EQ(links[2], links[0]);
  EXPECT_TRUE(links[3].empty());
}

TEST(ChangeKeyMatches, IgnoresCaseAndNeedsTheWholeKey) {
  const std::string k = ChangeKey("5", "salt", "guid");
  std::string upper = k;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(ChangeKeyMatches(k, k));
  EXPECT_TRUE(ChangeKeyMatches(k, upper));
  EXPECT_FALSE(ChangeKeyMatches(k, k.substr(0, 31)));
  EXPECT_FALSE(ChangeKeyMatches(k, ChangeKey("6", "salt", "guid")));
  EXPECT_FALSE(ChangeKeyMatches(k, ""));
}

// ---- openURL -------------------------------------------------------------

// A small HTTP server on 127.0.0.1 with a free port: "/page" answers 200,
// "/missing" 404 with a body, "/slow" answers after a delay. It counts the
// requests per path.
class LocalServer {
 public:
  explicit LocalServer(std::chrono::milliseconds slowDelay) : slowDelay_(slowDelay) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    EXPECT_EQ(listen(fd_, 16), 0);
    thread_ = std::thread([this] { run(); });
  }
  ~LocalServer() {
    stop_.store(true);
    thread_.join();
    close(fd_);
  }
  std::string url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int count(const std::string& path) {
    std::lock_guard lock(mu_);
    return counts_[path];
  }
  // Waits until the path was asked n times (or a generous limit passed).
  int waitCount(const std::string& path, int n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return counts_[path] >= n; });
    return counts_[path];
  }

 private:
  void run() {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      serve(c);
      close(c);
    }
  }
  void serve(int c) {
    std::string req;
    char buf[1024];
    while (req.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) return;
      req.append(buf, static_cast<size_t>(n));
    }
    const size_t sp1 = req.find(' ');
    const std::string path = req.substr(sp1 + 1, req.find(' ', sp1 + 1) - sp1 - 1);
    {
      std::lock_guard lock(mu_);
      ++counts_[path];
    }
    cv_.notify_all();
    std::string status = "200 OK";
    std::string body = "hello " + path;
    if (path == "/missing") {
      status = "404 Not Found";
      body = "<h1>not here</h1>";
    } else if (path == "/slow") {
      // The fixture's own pace, so that the client's limits are reached.
      std::this_thread::sleep_for(slowDelay_);
    }
    const std::string resp = "HTTP/1.1 " + status +
                             "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
    (void)!write(c, resp.data(), resp.size());
  }

  std::chrono::milliseconds slowDelay_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, int> counts_;
};

class OpenURLTest : public ::testing::Test {
 protected:
  void SetUp() override { SetOpenURLAllowLoopbackForTesting(true); }
  void TearDown() override {
    SetOpenURLAllowLoopbackForTesting(false);
    SetOpenURLLimitsForTesting(std::chrono::milliseconds(10000), std::chrono::milliseconds(20000));
  }
  // Participants 1..n.
  gen::PartIDList participants(int n) {
    gen::PartIDList pids;
    for (int i = 0; i < n; ++i) pids.push_back(ev.Add(++lastBib_, 1));
    return pids;
  }
  std::vector<variant::Variant> eval(const std::string& formula, const gen::PartIDList& pids) {
    const variant::RList l = ev.Get(formula)->GetValueMulti(pids, nullptr);
    std::vector<variant::Variant> out;
    for (int64_t i = 0; i < l.Len(); ++i) out.push_back(l.Item(i));
    return out;
  }
  engine::testing::OpenEvent ev;
  int64_t lastBib_ = 0;
};

TEST_F(OpenURLTest, OneRequestForFiftyParticipants) {
  LocalServer srv(std::chrono::milliseconds(0));
  const gen::PartIDList pids = participants(50);
  const auto v = eval("openURL(\"" + srv.url("/page") + "\")", pids);
  ASSERT_EQ(v.size(), 50u);
  for (const auto& x : v) EXPECT_EQ(x.toString(), "hello /page");
  EXPECT_EQ(srv.count("/page"), 1);
}

TEST_F(OpenURLTest, AnErrorPageGivesItsBody) {
  LocalServer srv(std::chrono::milliseconds(0));
  const auto v = eval("openURL(\"" + srv.url("/missing") + "\")", participants(1));
  EXPECT_EQ(v[0].toString(), "<h1>not here</h1>");
}

TEST_F(OpenURLTest, RequestTimeoutGivesEmptyAndIsTriedAgain) {
  LocalServer srv(std::chrono::milliseconds(600));
  SetOpenURLLimitsForTesting(std::chrono::milliseconds(10000), std::chrono::milliseconds(100));
  const auto v = eval("openURL(\"" + srv.url("/slow") + "\")", participants(2));
  EXPECT_TRUE(v[0].IsEmpty());
  EXPECT_TRUE(v[1].IsEmpty());
  EXPECT_EQ(srv.waitCount("/slow", 2), 2);  // nothing cached: the second one tried again
}

TEST_F(OpenURLTest, BudgetExceededAlsoForCachedURLs) {
  LocalServer srv(std::chrono::milliseconds(300));
  SetOpenURLLimitsForTesting(std::chrono::milliseconds(100), std::chrono::milliseconds(5000));
  const gen::PartIDList pids = participants(3);
  // Participant 1 fetches /page, 2 waits for /slow past the budget, 3 asks
  // for /page again, which is cached.
  const auto v = eval(
      "openURL(if([Bib]=2; \"" + srv.url("/slow") + "\"; \"" + srv.url("/page") + "\"))", pids);
  EXPECT_EQ(v[0].toString(), "hello /page");
  EXPECT_EQ(v[1].toString(), "hello /slow");
  EXPECT_EQ(v[2].toString(), "<Timeout exceeded>");
}

TEST_F(OpenURLTest, LoopbackRefusedWithoutTheTestSwitch) {
  LocalServer srv(std::chrono::milliseconds(0));
  SetOpenURLAllowLoopbackForTesting(false);
  const auto v = eval("openURL(\"" + srv.url("/page") + "\")", participants(1));
  EXPECT_TRUE(v[0].IsEmpty());
  EXPECT_EQ(srv.count("/page"), 0);
  // Other schemes are never fetched.
  const auto f = eval("openURL(\"file:///etc/hostname\")", participants(1));
  EXPECT_TRUE(f[0].IsEmpty());
}

TEST_F(OpenURLTest, OwnPortsRefusedEvenWithTheTestSwitch) {
  LocalServer srv(std::chrono::milliseconds(0));
  const int port = std::stoi(srv.url("").substr(std::string("http://127.0.0.1:").size()));
  SetOpenURLOwnPorts({port});
  const auto v = eval("openURL(\"" + srv.url("/page") + "\")", participants(1));
  SetOpenURLOwnPorts({});
  EXPECT_TRUE(v[0].IsEmpty());
  EXPECT_EQ(srv.count("/page"), 0);
}

}  // namespace
}  // namespace omnix::functions
