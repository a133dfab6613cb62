#include "omnixserver/cmd/omnixserver2/flags.h"

#include <gtest/gtest.h>

#include <map>

namespace omnix::omnixserver2 {
namespace {

ParseResult Parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  return ParseFlags(args, [&env](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(Flags, Forms) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int64_t port;
  } cases[] = {
      {{}, true, 1023},
      {{"-port=1024"}, true, 1024},
      {{"-port", "1025"}, true, 1025},
      {{"--port", "1026"}, true, 1026},
      {{"-port=1027", "window", "-port=9"}, true, 1027},  // after the flags: ignored
      {{"-port=x"}, false, 0},
      {{"-port"}, false, 0},
      {{"-nosuch=1"}, false, 0},
      {{"-help"}, false, 0},
      {{"-h"}, false, 0},
  };
  for (const Case& c : cases) {
    auto r = Parse(c.args);
    EXPECT_EQ(r.ok, c.ok) << (c.args.empty() ? "" : c.args[0]);
    if (c.ok) {
      EXPECT_EQ(r.flags.port, c.port);
    }
  }
  EXPECT_NE(Parse({"-nosuch=1"}).error.find("not defined"), std::string::npos);
}

TEST(Flags, EnvironmentFillsWhatTheCommandLineLeaves) {
  auto r = Parse({}, {{"PORT", "2000"}, {"CRMSYSTEMAPIKEY", "k"}, {"EVENTDIR", "/x"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.flags.port, 2000);
  EXPECT_EQ(r.flags.crmSystemAPIKey, "k");
  EXPECT_EQ(r.flags.eventDir, "/x");
  r = Parse({"-port=1023"}, {{"PORT", "2000"}});
  EXPECT_EQ(r.flags.port, 1023);
  // A malformed environment value is as bad as a malformed flag.
  r = Parse({}, {{"PORT", "abc"}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("PORT"), std::string::npos);
}

TEST(Flags, PaymentServerMustBeAnHTTPAddress) {
  for (const char* ok : {"https://pay.example.org", "http://127.0.0.1:8080"}) {
    auto r = Parse({std::string("-paymentServer=") + ok});
    EXPECT_TRUE(r.ok) << ok << ": " << r.error;
    EXPECT_EQ(r.flags.paymentServer, ok);
  }
  for (const char* bad : {"file:///etc", "pay.example.org", "ftp://x", "HTTPS"}) {
    auto r = Parse({std::string("-paymentServer=") + bad});
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_NE(r.error.find("-paymentServer"), std::string::npos) << r.error;
  }
  // From the environment too.
  EXPECT_FALSE(Parse({}, {{"PAYMENTSERVER", "gopher://x"}}).ok);
  EXPECT_TRUE(Parse({}).ok);  // empty: the built-in address
}

TEST(Flags, UsageNamesEveryFlag) {
  std::string u = Usage();
  for (const char* name :
       {"-port", "-crmSystemAPIKey", "-settingsDir", "-workingDir", "-logDir", "-hostname",
        "-dbserver", "-dbuser", "-dbpass", "-eventDir", "-maxUploadMB", "-debugAddress",
        "-maxConnections", "-paymentServer", "-maxUnreadMB", "-maxCreateBlanks",
        "-maxDebugConnections", "-debugReadTimeout"}) {
    EXPECT_NE(u.find(name), std::string::npos) << name;
  }
  EXPECT_NE(u.find("listening port (default 1023)"), std::string::npos) << u;
}

}  // namespace
}  // namespace omnix::omnixserver2
