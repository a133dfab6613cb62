// Finding (and starting) the event server responsible for an event file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/log/log.h"
#include "omnixbase/omnixconn/omnixconn.h"
#include "omnixbase/omnixconn/uncpath/uncpath.h"

extern char** environ;

namespace omnix::omnixconn {

namespace {

namespace fs = std::filesystem;

// How long a started server gets before it is dialled again.
constexpr auto kStartWait = std::chrono::milliseconds(1000);

std::atomic<int> eventServerPort{1023};                     // see SetEventServerPort
std::mutex baseDirMu;                                       // guards baseDir
std::string baseDir;                                        // see SetStartBaseDir
std::mutex pauseMu;                                         // guards startPause
std::function<void(std::chrono::milliseconds)> startPause;  // see SetStartPause; null: sleep

// A host name or IPv4 address: letters, digits, "-" and "." only, so that a
// file's name cannot choose a port or anything else of the address.
bool plainHost(std::string_view h) {
  if (h.empty() || h.size() > 253 || h.front() == '-' || h.front() == '.') return false;
  for (char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The folder of a file name, split at its last "/" or "\".
std::string folderOf(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  fs::path dir = cut == std::string::npos ? fs::path(".") : fs::path(name.substr(0, cut));
  if (dir.empty()) dir = "/";
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec);
  return (ec ? dir : abs).lexically_normal().string();
}

// Only a regular executable that nobody but its owner may change is run;
// anything else at the place counts as missing.
bool safeExecutable(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    log::Warn().Msg("not starting " + p.string() + ": writable by others than its owner");
    return false;
  }
  return true;
}

// Starts the local event server listening on the port with the event's
// folder as its event folder; does not wait for it.
errors::Error execOmnixServer(int port, const std::string& eventDir) {
  fs::path base;
  {
    std::lock_guard lock(baseDirMu);
    base = baseDir.empty() ? fs::current_path() : fs::path(baseDir);
  }
  const fs::path upFive = fs::path("..") / ".." / ".." / ".." / "..";
  const fs::path places[] = {
      base / ".." / "OmnixServer2" / "OmnixServer2",
      base / ".." / "OmnixServer" / "build" / "release" / "windows" / "amd64" / "OmnixServer2",
      base / upFive / "OmnixServer" / "build" / "release" / "windows" / "amd64" / "OmnixServer2",
  };
  const fs::path* exe = nullptr;
  for (const fs::path& p : places) {
    if (safeExecutable(p)) {
      exe = &p;
      break;
    }
  }
  if (!exe) return errors::New("OmnixServer2: no such file or directory");
  const std::string path = exe->lexically_normal().string();
  std::vector<std::string> args = {path, "-port=" + std::to_string(port), "-eventDir=" + eventDir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: the server outlives the program that started it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return errors::New("starting " + path + ": " + std::strerror(rc));
  // Nobody waits for the server; this only keeps an ended one from
  // lingering as a zombie.
  std::thread([pid] {
    int st;
    ::waitpid(pid, &st, 0);
  }).detach();
  return nullptr;
}

}  // namespace

int EventServerPort() { return eventServerPort.load(); }
void SetEventServerPort(int port) { eventServerPort = port; }
void SetStartBaseDir(std::string dir) {
  std::lock_guard lock(baseDirMu);
  baseDir = std::move(dir);
}

void SetStartPause(std::function<void(std::chrono::milliseconds)> pause) {
  std::lock_guard lock(pauseMu);
  startPause = std::move(pause);
}

StartResult OmnixConn::startConnect(const std::string& fileName) {
  StartResult r;
  r.text = uncpath::Get(fileName);
  std::string host = "127.0.0.1";
  if (r.text.rfind("\\\\", 0) == 0) {
    const size_t end = r.text.find('\\', 2);
    host = r.text.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (!plainHost(host)) {
      r.err = errors::New("invalid host name in file name: " + host);
      return r;
    }
  }
  const int port = EventServerPort();
  errors::Error err = Connect(host, port, 0);
  if (!err) return r;
  if (host != "127.0.0.1") {
    r.err = err;  // a server on another computer is never started from here
    return r;
  }
  if (errors::Error serr = execOmnixServer(port, folderOf(r.text))) {
    r.err = err;
    return r;
  }
  std::function<void(std::chrono::milliseconds)> pause;
  {
    std::lock_guard lock(pauseMu);
    pause = startPause;
  }
  if (pause) {
    pause(kStartWait);
  } else {
    std::this_thread::sleep_for(kStartWait);
  }
  r.err = Connect(host, port, 0);
  return r;
}

StartResult OmnixConn::StartConnectOpen(const std::string& fileName) {
  StartResult r = startConnect(fileName);
  if (r.err) return {"", 0, r.err};
  auto [id, err] = FileOpenByFileName(r.text);
  if (err) {
    Close();
    return {"", 0, err};
  }
  return {std::move(id), r.pid, nullptr};
}

StartResult OmnixConn::StartConnectNew(const std::string& fileName, bool overwrite) {
  StartResult r = startConnect(fileName);
  if (r.err) return {"", 0, r.err};
  auto [text, err] = FileNew(r.text, overwrite);
  if (err) {
    Close();
    return {"", 0, err};
  }
  return {std::move(text), r.pid, nullptr};
}

}  // namespace omnix::omnixconn
