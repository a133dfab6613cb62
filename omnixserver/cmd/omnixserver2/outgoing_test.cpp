// Requests that the real program makes on behalf of an event's data (openURL
// in formulas, web hooks) never reach this machine, also under the
// addresses of its network interfaces.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <optional>
#include <thread>

#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::omnixserver2 {
namespace {

using testclient::Answer;
using testclient::FileBytes;
using testclient::URI;
namespace asio = testclient::asio;
using tcp = testclient::tcp;

// An IPv4 address of this machine's interfaces that is neither loopback nor
// link-local: the address under which other hosts reach it.
std::optional<std::string> OwnAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    const uint32_t n = ntohl(a.s_addr);
    if ((n >> 24) == 127 || (n >> 16) == 0xA9FE || n == 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    found = text;
  }
  freeifaddrs(list);
  return found;
}

// A web server of this test on an address of this machine: it answers every
// request with "reached" and counts the connections it accepted.
class Listener {
 public:
  explicit Listener(const std::string& address)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address(address), 0)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~Listener() {
    stop_ = true;
    // Wakes the blocking accept without a connection of our own to the
    // address.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    thread_.join();
  }
  std::string URL(const std::string& path) const {
    return "http://" + acceptor_.local_endpoint().address().to_string() + ":" +
           std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  int Accepted() const { return accepted_.load(); }

 private:
  void serve() {
    for (;;) {
      tcp::socket s(io_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      if (stop_) return;
      if (ec) continue;
      ++accepted_;
      asio::streambuf buf;
      asio::read_until(s, buf, "\r\n\r\n", ec);
      const std::string resp =
          "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nreached";
      asio::write(s, asio::buffer(resp), ec);
      s.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
};

class OutgoingTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override {
    sqlite::SQLite maker;
    maker.filename = path;
    ASSERT_EQ(maker.Create(), nullptr);
  }
  void SetUp() override {
    own_ = OwnAddress();
    if (!own_) GTEST_SKIP() << "this machine has no address besides loopback";
    RouteTest::SetUp();
  }
  // Waits until the program's log file holds text.
  bool LogHas(const std::string& text) {
    const auto log = dir_ / ("logfile" + std::to_string(port_) + ".txt");
    for (int i = 0; i < 300; ++i) {
      if (FileBytes(log).find(text) != std::string::npos) return true;
      // The log file is written in batches, at least once a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::optional<std::string> own_;
};

TEST_F(OutgoingTest, OpenURLDoesNotReachTheMachinesOwnAddress) {
  Listener web(*own_);
  Answer a = Call("data/eval", "[\"openURL(\\\"" + web.URL("/page") + "\\\")\"]");
  EXPECT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[null]");
  EXPECT_EQ(web.Accepted(), 0);
}

TEST_F(OutgoingTest, WebHooksDoNotReachTheMachinesOwnAddress) {
  Listener web(*own_);
  Answer a =
      Call("webhooks/save", R"([{"Name":"own","Type":0,"URL":")" + web.URL("/hook") + "\"}]");
  ASSERT_EQ(a.result, 1) << a.data;
  a = Call(URI("part/new", {{"bib", "7"}}));
  ASSERT_GE(a.result, 0) << a.data;
  EXPECT_TRUE(LogHas("error sending webhook message: webhook host " + *own_ +
                     " has no address that may be used"));
  EXPECT_EQ(web.Accepted(), 0);
}

}  // namespace
}  // namespace omnix::omnixserver2
