#include "lib/hxweb/hxpproof/hxpproof.h"

#define BOOST_STACKTRACE_LINK
#include <gperftools/profiler.h>
#include <openssl/crypto.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <boost/stacktrace/frame.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "lib/helpers/strconv.h"
#include "lib/log/log.h"

namespace omnix::hxpproof {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "/debug/pprof/";
// A CPU profile without "seconds" runs this long.
constexpr int kDefaultProfileSeconds = 30;
// Addresses one symbol request may ask for; pprof sends a few thousand.
constexpr size_t kMaxSymbols = 1 << 16;

std::mutex g_mu;                       // guards g_apiKey
std::string g_apiKey;                  // the admin API key; empty: pages closed
std::atomic<int> g_maxSeconds{60};     // cap of "seconds"
std::atomic<bool> g_profiling{false};  // a CPU profile is running

void Answer(httpio::ResponseWriter& w, int status, std::string_view contentType,
            std::string_view body) {
  w.Header().Set("Content-Type", contentType);
  w.Header().Set("X-Content-Type-Options", "nosniff");
  w.Header().Set("Content-Length", std::to_string(body.size()));
  w.WriteHeader(status);
  w.Write(body);
}

void NotFound(httpio::ResponseWriter& w, std::string_view text) {
  Answer(w, 404, "text/plain; charset=utf-8", text);
}

std::string QueryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = piece.find('=');
    if (piece.substr(0, eq) == key) {
      return eq == std::string_view::npos ? "" : std::string(piece.substr(eq + 1));
    }
  }
  return "";
}

bool Authorized(const httpio::HTTPRequest& r) {
  std::string key;
  {
    std::lock_guard lock(g_mu);
    key = g_apiKey;
  }
  if (key.empty()) return false;
  std::string given = r.Header.Get("X-API-Key");
  if (given.empty()) given = QueryValue(r.RawQuery(), "apikey");
  return given.size() == key.size() && CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string ThreadsPage() {
  std::string out = "tid\tname\tstate\n";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
    std::string name = ReadFile(e.path() / "comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    // The state follows the name in parentheses in stat.
    std::string stat = ReadFile(e.path() / "stat");
    size_t rp = stat.rfind(')');
    std::string state =
        rp != std::string::npos && rp + 2 < stat.size() ? stat.substr(rp + 2, 1) : "?";
    out += e.path().filename().string() + "\t" + name + "\t" + state + "\n";
  }
  return out;
}

std::string CmdlinePage() {
  std::string raw = ReadFile("/proc/self/cmdline");
  std::string out;
  for (char c : raw) out.push_back(c == '\0' ? '\n' : c);
  return out;
}

std::string MemoryPage() {
  std::istringstream in(ReadFile("/proc/self/status"));
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.starts_with("Vm") || line.starts_with("Rss") || line.starts_with("Threads")) {
      out += line + "\n";
    }
  }
  return out;
}

struct Page {
  std::string_view name;   // last path element
  std::string_view about;  // one line for the index
  std::string (*make)();   // the page's text
};

constexpr Page kPages[] = {
    {"threads", "the process's threads with their names and states", ThreadsPage},
    {"cmdline", "the command line, one argument a line", CmdlinePage},
    {"memory", "virtual and resident memory of the process", MemoryPage},
};

void Index(httpio::ResponseWriter& w, std::string_view path) {
  std::string_view name = path.substr(kPrefix.size());
  if (name.empty()) {
    std::string out = "profiles:\n";
    for (const auto& p : kPages) out += std::string(p.name) + "\t" + std::string(p.about) + "\n";
    out += "profile\ta CPU profile (gperftools format); ?seconds=N\n";
    out += "symbol\tfunction names of program addresses\n";
    Answer(w, 200, "text/plain; charset=utf-8", out);
    return;
  }
  for (const auto& p : kPages) {
    if (p.name == name) {
      Answer(w, 200, "text/plain; charset=utf-8", p.make());
      return;
    }
  }
  NotFound(w, "Unknown profile");
}

void Symbol(httpio::ResponseWriter& w, httpio::HTTPRequest& r) {
  std::string_view in = r.Method == "POST" ? std::string_view(r.Body) : r.RawQuery();
  std::string out;
  if (in.empty()) {
    // pprof asks first whether symbols are served at all.
    Answer(w, 200, "text/plain; charset=utf-8", "num_symbols: 1\n");
    return;
  }
  size_t count = 0;
  while (!in.empty() && count < kMaxSymbols) {
    size_t plus = in.find('+');
    std::string_view word = in.substr(0, plus);
    in = plus == std::string_view::npos ? std::string_view() : in.substr(plus + 1);
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r' || word.back() == ' ')) {
      word.remove_suffix(1);
    }
    std::string_view digits = word;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    auto [addr, err] = helpers::ParseInt(digits, 16, 64);
    if (err || addr == 0) continue;
    ++count;
    std::string name =
        boost::stacktrace::frame(reinterpret_cast<boost::stacktrace::frame::native_frame_ptr_t>(
                                     static_cast<uintptr_t>(addr)))
            .name();
    if (name.empty()) continue;
    out += std::string(word) + " " + name + "\n";
  }
  Answer(w, 200, "text/plain; charset=utf-8", out);
}

void Profile(httpio::ResponseWriter& w, httpio::HTTPRequest& r) {
  auto [secs, err] = helpers::ParseInt(QueryValue(r.RawQuery(), "seconds"), 10, 64);
  if (err || secs <= 0) secs = kDefaultProfileSeconds;
  secs = std::min<int64_t>(secs, g_maxSeconds.load());
  bool expected = false;
  if (!g_profiling.compare_exchange_strong(expected, true)) {
    Answer(w, 409, "text/plain; charset=utf-8", "a CPU profile is already running");
    return;
  }
  struct Release {
    ~Release() { g_profiling.store(false); }
  } release;
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / "omnix-cpu-XXXXXX").string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    Answer(w, 500, "text/plain; charset=utf-8", "could not create the profile file");
    return;
  }
  close(fd);
  if (!ProfilerStart(tmpl.c_str())) {
    fs::remove(tmpl, ec);
    Answer(w, 500, "text/plain; charset=utf-8", "could not enable CPU profiling");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(secs));
  ProfilerStop();
  std::string data = ReadFile(tmpl);
  fs::remove(tmpl, ec);
  w.Header().Set("Content-Disposition", "attachment; filename=\"profile\"");
  Answer(w, 200, "application/octet-stream", data);
}

}  // namespace

void SetAdminAPIKey(std::string key) {
  std::lock_guard lock(g_mu);
  g_apiKey = std::move(key);
}

void SetMaxProfileSeconds(int seconds) { g_maxSeconds.store(seconds > 0 ? seconds : 1); }

void Set(httpio::Router& router) {
  for (const char* m : {"GET", "POST"}) {
    router.Handle(m, "/dev/debug/pprof/*cmd",
                  [](httpio::ResponseWriter& w, httpio::HTTPRequest& r, const httpio::Params&) {
                    pproof(w, r);
                  });
  }
}

void pproof(httpio::ResponseWriter& w, httpio::HTTPRequest& r) {
  if (!Authorized(r)) {
    NotFound(w, "404 page not found");
    return;
  }
  std::string path(r.Path());
  for (size_t at = 0; (at = path.find("/dev/debug/pprof/", at)) != std::string::npos;) {
    path.replace(at, 17, kPrefix);
    at += kPrefix.size();
  }
  r.SetPath(path);
  if (path == "/debug/pprof/symbol") return Symbol(w, r);
  if (path == "/debug/pprof/profile") return Profile(w, r);
  if (!path.starts_with(kPrefix)) return NotFound(w, "404 page not found");
  Index(w, path);
}

}  // namespace omnix::hxpproof
