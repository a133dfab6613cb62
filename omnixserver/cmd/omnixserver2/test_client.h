// A small client of the job protocol and a starter of the real program, for
// the tests and the load test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace omnix::testclient {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A TCP port of 127.0.0.1 that is free now, with the diagnostic port
// (port + 10000) free as well.
inline int FreePort() {
  asio::io_context io;
  for (;;) {
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    int port = a.local_endpoint().port();
    if (port + 10000 > 65535) continue;
    boost::system::error_code ec;
    tcp::acceptor b(io);
    b.open(tcp::v4(), ec);
    b.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port + 10000), ec);
    if (!ec) return port;
  }
}

// One request of the job protocol.
struct Job {
  int category = 21;
  int sub = 1;
  int64_t id = 0;
  std::vector<std::string> params;
  std::string body;
  std::string connName;

  std::string Frame() const {
    std::string out = (body.empty() ? "GET /" : "POST /") + std::to_string(category) + "/" +
                      std::to_string(sub) + " HTTP/1.1\r\n";
    if (!body.empty()) out += "Content-Length:" + std::to_string(body.size()) + "\r\n";
    if (!connName.empty()) out += "ConnName:" + connName + "\r\n";
    out += "JobID:" + std::to_string(id) + "\r\n";
    for (size_t i = 0; i < params.size(); ++i) {
      out += "Param" + std::to_string(i) + ":" + params[i] + "\r\n";
    }
    return out + "\r\n" + body;
  }
};

// One answer (or push).
struct Answer {
  int64_t jobID = -1;
  int64_t result = 0;
  std::string data;
  std::map<std::string, std::string> headers;
};

class Client {
 public:
  explicit Client(int port) : sock_(io_) {
    sock_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  void Send(const Job& j) { asio::write(sock_, asio::buffer(j.Frame())); }
  void SendRaw(const std::string& bytes) { asio::write(sock_, asio::buffer(bytes)); }
  // Reads the next answer; result -99999 when the connection ended.
  Answer Read() {
    Answer a;
    boost::system::error_code ec;
    size_t n = asio::read_until(sock_, buf_, "\r\n\r\n", ec);
    if (ec) {
      a.result = -99999;
      return a;
    }
    std::string head(asio::buffers_begin(buf_.data()), asio::buffers_begin(buf_.data()) + n);
    buf_.consume(n);
    size_t pos = head.find("\r\n") + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      std::string line = head.substr(pos, end - pos);
      pos = end + 2;
      size_t colon = line.find(':');
      if (colon != std::string::npos) a.headers[line.substr(0, colon)] = line.substr(colon + 1);
    }
    a.jobID = a.headers.count("JobID") ? std::stoll(a.headers["JobID"]) : -1;
    a.result = a.headers.count("Result") ? std::stoll(a.headers["Result"]) : 0;
    size_t len = a.headers.count("Content-Length") ? std::stoull(a.headers["Content-Length"]) : 0;
    if (buf_.size() < len) asio::read(sock_, buf_, asio::transfer_exactly(len - buf_.size()), ec);
    a.data.assign(asio::buffers_begin(buf_.data()), asio::buffers_begin(buf_.data()) + len);
    buf_.consume(len);
    return a;
  }
  Answer Call(const Job& j) {
    Send(j);
    return Read();
  }
  void Close() {
    boost::system::error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
    sock_.close(ec);
  }

 private:
  asio::io_context io_;
  tcp::socket sock_;
  asio::streambuf buf_;
};

// The real program, started in a folder of its own.
class Program {
 public:
  Program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
          bool quiet = false) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(127);
      int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (quiet) out = open("/dev/null", O_WRONLY);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(exe.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
    }
  }
  // Waits until the port accepts connections or the program ended.
  bool WaitListening(int port, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Exited(std::chrono::milliseconds(0))) return false;
      asio::io_context io;
      tcp::socket s(io);
      boost::system::error_code ec;
      s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
      if (!ec) return true;
      std::this_thread::sleep_for(
          std::chrono::milliseconds(20));  // polling a port: no event to wait on
    }
    return false;
  }
  // Whether the program ended within the time; its exit code in code.
  bool Exited(std::chrono::milliseconds limit) {
    if (exited_) return true;
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // waitpid has no timeout
    }
  }
  void Signal(int sig) { kill(pid_, sig); }
  pid_t Pid() const { return pid_; }
  int code = -1;

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace omnix::testclient
