// The database back end against a real MariaDB server on 127.0.0.1.
//
// Under CTest a fixture starts the server before this program and names its
// state file in OMNIX_TEST_MARIADB_STATE; run on its own, the program starts
// and stops a server itself. Before each test the tables of the database
// "info" are loaded again from testdata/fixture_info.sql.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mariadb/mysql.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "lib/information/testing.h"

extern char** environ;

namespace omnix::information {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The server of this run, as the start script describes it.
struct Server {
  std::string server;    // "127.0.0.1:port"
  unsigned port = 0;     // its TCP port
  std::string user;      // the test account
  std::string password;  // its random password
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

class MariaDBEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* given = std::getenv("OMNIX_TEST_MARIADB_STATE");
    if (given && *given) {
      state_ = given;
    } else {
      own_ = std::make_unique<testing::TempDir>();
      state_ = own_->file("state");
      ASSERT_EQ(RunScript({testing::FixtureDir() + "/start-mariadb.sh", state_,
                           std::to_string(::getpid())}),
                0);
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
  }
  void TearDown() override {
    if (own_) RunScript({testing::FixtureDir() + "/stop-mariadb.sh", state_});
  }

 private:
  std::string state_;                      // the start script's state file
  std::unique_ptr<testing::TempDir> own_;  // set when this program started the server
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new MariaDBEnvironment);

// A plain connection for setting up tables, outside the code under test.
class Admin {
 public:
  Admin() {
    m_ = mysql_init(nullptr);
    unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m_, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m_, "127.0.0.1", g_server.user.c_str(), g_server.password.c_str(),
                            "info", g_server.port, nullptr, CLIENT_MULTI_STATEMENTS)) {
      ADD_FAILURE() << "admin connection: " << mysql_error(m_);
    }
  }
  ~Admin() { mysql_close(m_); }

  // Runs one or more statements and drops their results.
  void Run(const std::string& sql) {
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) {
      ADD_FAILURE() << mysql_error(m_);
      return;
    }
    do {
      if (MYSQL_RES* r = mysql_store_result(m_)) mysql_free_result(r);
    } while (mysql_next_result(m_) == 0);
  }
  // The first column of the first row, "" when none.
  std::string Value(const std::string& sql) {
    std::string out;
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) {
      ADD_FAILURE() << mysql_error(m_);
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

class DBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    Admin().Run(testing::TempDir::ReadPath(testing::FixtureDir() + "/fixture_info.sql"));
  }
  void TearDown() override { ResetForTesting(); }

  errors::Error Init() {
    return InitWithDB(g_server.server, g_server.user, g_server.password, "info");
  }
};

TEST_F(DBTest, CountriesAndStates) {
  ASSERT_EQ(Init(), nullptr);
  auto [de, found] = FindCountry("de");
  ASSERT_TRUE(found);
  EXPECT_EQ(de->IsoNo, 276);
  EXPECT_EQ(de->Alpha3, "DEU");
  EXPECT_EQ(de->IOCName, "GER");
  EXPECT_EQ(de->DeciSep, ",");  // one character, taken as it is from the database
  EXPECT_TRUE(de->IsEU);
  const std::map<std::string, std::string> want = {
      {"de", "Deutschland"}, {"en", "Germany"}, {"fr", "Allemagne"}};
  EXPECT_EQ(de->Translations, want);
  EXPECT_EQ(FindCountry("austria").country, GetCountry(40));
  EXPECT_EQ(GetCountry(4)->Name, "Afghanistan");  // a one-digit number is read here
  EXPECT_TRUE(GetCountry(40)->IsEU);
  EXPECT_EQ(GetCountry(0), nullptr);  // the row with number 0 is dropped
  EXPECT_EQ(GetCountries().size(), 3u);
  EXPECT_EQ(GetCountriesSorted("de").front().Name, "Afghanistan");
  EXPECT_EQ(GetCountriesSorted("de").back().Name, "Österreich");

  auto [state, known, err] = GetStateByZIP("33333-1234", 840);
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(known);
  EXPECT_EQ(state, "Fixture State Two; with a semicolon");
}

TEST_F(DBTest, NullInCountriesEndsTheLoadButNotTheInit) {
  Admin().Run("UPDATE countries SET fr=NULL WHERE IsoNo=40");
  errors::Error err = Init();
  EXPECT_THAT(errors::Text(err), HasSubstr("error loading countries from db"));
  EXPECT_THAT(errors::Text(err),
              HasSubstr(R"(column index 16, name "fr": converting NULL to string is unsupported)"));
  EXPECT_EQ(GetCountry(40), nullptr);
  // The sources are bound and the states loaded all the same.
  EXPECT_TRUE(GetStateByZIP("11111", 276).found);
}

TEST_F(DBTest, RefusedOrUnreachableServerLeavesTheSourcesUnbound) {
  errors::Error err = InitWithDB(g_server.server, g_server.user, "wrong password", "info");
  EXPECT_THAT(errors::Text(err), HasSubstr("Access denied"));
  EXPECT_EQ(GetName("Anna").err, ErrNotInitialized());

  // A port on which nobody listens.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);
  const std::string closed = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  EXPECT_NE(InitWithDB(closed, g_server.user, g_server.password, "info"), nullptr);
  EXPECT_EQ(GetCities("11111", 276).err, ErrNotInitialized());

  EXPECT_NE(InitWithDB("127.0.0.1:notaport", "u", "p", "info"), nullptr);
}

TEST_F(DBTest, FirstNames) {
  ASSERT_EQ(Init(), nullptr);
  auto [anna, found, err] = GetName("ANNA");
  ASSERT_EQ(err, nullptr);
  ASSERT_TRUE(found);
  EXPECT_EQ(anna.Name, "anna");  // stored in lower case
  EXPECT_EQ(anna.CountF, 120);
  EXPECT_EQ(GetSex("Andrea", false).value, "f/m");
  EXPECT_EQ(GetSex("Anna-Lena", true).value, "f");
  // A value is a parameter, never SQL.
  EXPECT_FALSE(GetName("x' OR '1'='1").found);

  ASSERT_EQ(SetSex("Anna-Maria", "f"), nullptr);
  EXPECT_EQ(Admin().Value("SELECT CountF FROM names WHERE Name='anna'"), "121");
  ASSERT_EQ(SetSex("Neuname", "m"), nullptr);
  ASSERT_EQ(SetSex("NEUNAME", "m"), nullptr);
  EXPECT_EQ(Admin().Value("SELECT CONCAT(Name, ':', CountM, ':', CountF) FROM names "
                          "WHERE Name='neuname'"),
            "neuname:2:0");
  EXPECT_EQ(GetNameFrequency("neuname").value, 2);
}

TEST_F(DBTest, FrequentNamesUseLikePatterns) {
  ASSERT_EQ(Init(), nullptr);
  const struct {
    std::string prefix;
    int64_t maxNo;
    std::vector<std::string> want;
  } cases[] = {
      {"An", 0, {"Anna", "Anton", "Andrea", "Anabel"}},  // at most 4, most bearers first
      {"AN", 2, {"Anna", "Anton"}},
      {"ana_", 10, {"Anabel", "Ana_b"}},  // "_" is any one character
      {"5%", 10, {"50%name"}},            // "%" is any text
      {"", 10, {}},
  };
  for (const auto& c : cases) {
    auto [names, err] = FrequentNames(c.prefix, c.maxNo);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(names, c.want) << c.prefix;
  }
}

TEST_F(DBTest, Cities) {
  ASSERT_EQ(Init(), nullptr);
  // Imported entries only, when there are any, although a learned one is more frequent.
  EXPECT_EQ(GetCities("11111", 276).value, std::vector<std::string>{"Musterstadt"});
  EXPECT_EQ(GetCity("11111", 276).value, "Musterstadt");
  EXPECT_EQ(GetCities("22222", 276).value,
            (std::vector<std::string>{"Beispielheim", "Beispielhausen"}));
  EXPECT_EQ(GetZIP("Beispielheim", 276).value, "22222");
  EXPECT_EQ(GetZIP("Nirgendwo", 276).value, "");
  EXPECT_EQ(GetCity("11111", 40).value, "");

  // A known pair grows by one without limit.
  ASSERT_EQ(SetZipAndCity("11111", "Musterdorf", 276), nullptr);
  EXPECT_EQ(Admin().Value("SELECT Frequency FROM cities WHERE Name='Musterdorf'"), "10");
  // A new pair of a known ZIP takes the first entry's state and frequency 2.
  ASSERT_EQ(SetZipAndCity("22222", "Neuhausen", 276), nullptr);
  EXPECT_EQ(Admin().Value("SELECT CONCAT(State, ':', Frequency, ':', Imported) FROM cities "
                          "WHERE Name='Neuhausen'"),
            "2:2:0");
  // A new ZIP: no state, frequency 1.
  ASSERT_EQ(SetZipAndCity("99999", "Ganzneu", 276), nullptr);
  EXPECT_EQ(Admin().Value("SELECT CONCAT(State, ':', Frequency) FROM cities "
                          "WHERE Name='Ganzneu'"),
            "0:1");
  EXPECT_EQ(GetStateByZIP("99999", 276).found, false);
  EXPECT_EQ(GetStateByZIP("22222", 276).name, "Fixture State Two; with a semicolon");
}

TEST_F(DBTest, Banks) {
  ASSERT_EQ(Init(), nullptr);
  EXPECT_THAT(GetBanks("12345678", 276).value,
              UnorderedElementsAre("Fixture Bank Zeta", "fixture bank alpha"));
  EXPECT_EQ(GetBanks("12345678", 40).value, std::vector<std::string>{"Fixture Bank Austria"});
  const struct {
    std::string iban;
    bool found;
  } cases[] = {
      {"DE89123456780000000000", true},
      {"de89123456780000000000", true},  // the country code in any case
      {"DE8912345678000", true},         // 15 characters are enough
      {"DE891234567800", false},         // 14 are not
      {"DE89 1234 5678 0000", false},    // blanks shift the branch number
      {"AT611904300234573201", false},   // only German IBANs
  };
  for (const auto& c : cases) {
    auto [bic, err] = BICFromIBAN(c.iban);
    EXPECT_EQ(err, nullptr) << c.iban;
    if (c.found) {
      EXPECT_THAT(bic, AnyOf("FIXTDEF1XXX", "FIXTDEF2XXX")) << c.iban;
    } else {
      EXPECT_EQ(bic, "") << c.iban;
    }
  }
}

TEST_F(DBTest, ConnectionClosedByTheServerIsReplaced) {
  ASSERT_EQ(Init(), nullptr);
  ASSERT_TRUE(GetName("anna").found);  // leaves one idle connection
  Admin admin;
  const std::string id = admin.Value(
      "SELECT ID FROM information_schema.PROCESSLIST WHERE "
      "USER=SUBSTRING_INDEX(CURRENT_USER(), '@', 1) AND ID <> CONNECTION_ID() ORDER BY ID LIMIT 1");
  ASSERT_FALSE(id.empty());
  admin.Run("KILL " + id);
  auto [info, found, err] = GetName("anna");
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace omnix::information
