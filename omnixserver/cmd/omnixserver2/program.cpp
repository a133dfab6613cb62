#include "omnixserver/cmd/omnixserver2/program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "lib/helpers/channel.h"
#include "lib/helpers/logwriter/buffered.h"
#include "lib/helpers/logwriter/logwriter.h"
#include "lib/helpers/resources/resources.h"
#include "lib/hxbase/payapi/payapi.h"
#include "lib/information/information.h"
#include "lib/log/log.h"
#include "omnixserver/cmd/omnixserver2/flags.h"
#include "omnixserver/cmd/omnixserver2/logfile.h"
#include "omnixserver/pkg/config/config.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/functions/web.h"
#include "omnixserver/pkg/events/enginefile/enginefile.h"
#include "omnixserver/pkg/events/eventfile/eventfile.h"
#include "omnixserver/pkg/events/files.h"
#include "omnixserver/pkg/gui/window.h"
#include "omnixserver/pkg/server/server.h"

// Set by the build for a release (cmake -DOMNIX_VERSION=v14.0.20 ...).
#ifndef OMNIX_VERSION
#define OMNIX_VERSION ""
#endif
#ifndef OMNIX_VERSION_MAJOR
#define OMNIX_VERSION_MAJOR ""
#endif
#ifndef OMNIX_VERSION_MINOR
#define OMNIX_VERSION_MINOR ""
#endif
#ifndef OMNIX_VERSION_PATCH
#define OMNIX_VERSION_PATCH ""
#endif
#ifndef OMNIX_VERSION_BUILD
#define OMNIX_VERSION_BUILD ""
#endif
#ifndef OMNIX_VERSION_HASH
#define OMNIX_VERSION_HASH ""
#endif
#ifndef OMNIX_BUILD_TIME
#define OMNIX_BUILD_TIME ""
#endif

namespace omnix::omnixserver2 {

namespace fs = std::filesystem;

namespace {

// How long the shutdown may take before the process ends regardless.
constexpr std::chrono::seconds kWatchdog{10};
// Log records waiting for the window's log box; more are dropped.
constexpr size_t kGuiLogCapacity = 10;

struct VersionInfo {
  std::string Version = OMNIX_VERSION;
  std::string Major = OMNIX_VERSION_MAJOR;
  std::string Minor = OMNIX_VERSION_MINOR;
  std::string Patch = OMNIX_VERSION_PATCH;
  std::string Build = OMNIX_VERSION_BUILD;
  std::string Hash = OMNIX_VERSION_HASH;
  std::string BuildTime = OMNIX_BUILD_TIME;
};

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm);
  return buf;
}

void validateVersionInfo(VersionInfo& v) {
  if (v.Major.empty() || v.Minor.empty() || v.Patch.empty() || v.Build.empty()) {
    log::Warn().Msg("Missing LD FLAG Information, using dev build version information");
    v.Version = "0.0.0.0";
    v.Major = v.Minor = v.Patch = v.Build = "0";
    v.BuildTime = NowText();
  }
  if (v.Version == "0.0.0.0") v.Hash = "dev";
}

// The pipe from the signal handler to the window's signal task.
int g_signalPipe[2] = {-1, -1};

extern "C" void onSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &b, 1);
  errno = saved;
}

int64_t Number(const std::string& s) {
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && p == s.data() + s.size() ? n : 0;
}

std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec).string() : exe.parent_path().string();
}

}  // namespace

int RunProgram(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ParseResult parsed = ParseFlags(args, [](const char* n) { return std::getenv(n); });
  if (!parsed.ok) {
    if (!parsed.error.empty()) std::fprintf(stderr, "%s\n", parsed.error.c_str());
    std::fputs(Usage().c_str(), stderr);
    return 2;
  }
  const Flags& flags = parsed.flags;
  // The diagnostic interface listens on the job port plus an offset, but only
  // when an API key opens it; without one every TCP port is a job port.
  const int64_t highestPort =
      flags.crmSystemAPIKey.empty() ? 65535 : 65535 - server::kDebugPortOffset;
  if (flags.port < 0 || flags.port > highestPort) {
    std::fprintf(stderr, "invalid value %lld for flag -port\n", static_cast<long long>(flags.port));
    std::fputs(Usage().c_str(), stderr);
    return 2;
  }

  // Signals are taken by the main thread alone: every thread started from
  // here on inherits the blocked set.
  sigset_t sigs;
  sigemptyset(&sigs);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&sigs, s);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);

  VersionInfo v;
  validateVersionInfo(v);

  config::Config cfg;
  cfg.port = flags.port;
  cfg.crmSystemAPIKey = flags.crmSystemAPIKey;
  cfg.settingsDir = flags.settingsDir;
  cfg.workingDir = flags.workingDir;
  if (cfg.workingDir.empty()) {
    cfg.workingDir = ProgramFolder();
    log::Info().Msgf("workdir: %s", cfg.workingDir);
  }
  cfg.VersionMajor = Number(v.Major);
  cfg.VersionMinor = Number(v.Minor);
  cfg.VersionRev = Number(v.Patch);
  cfg.VersionTag = v.Version;
  cfg.VersionHash = v.Hash;
  config::Set(cfg);

  if (auto err = resources::Init(cfg.workingDir, "Omnix")) {
    log::Err(err, "error initializing resources");
  }

  std::shared_ptr<RotatingFile> logFile;
  std::shared_ptr<logwriter::BufferedLogWriter> buffered;
  std::string logFileName;
  std::FILE* crashLog = nullptr;
  if (!v.Version.empty()) {
    if (flags.port == 1023) {
      logFileName =
          flags.logDir.empty() ? "logfile.txt" : (fs::path(flags.logDir) / "logfile.txt").string();
    } else {
      logFileName = "logfile" + std::to_string(flags.port) + ".txt";
    }
    logFile = std::make_shared<RotatingFile>(logFileName);
    buffered = logwriter::NewBufferedLogWriter(logFile);
    log::SetWriter("file", log::FormatPlain, log::InfoLevel, log::WithOutput(buffered));
    if (v.Version != "0.0.0.0") {
      std::string crashName = (fs::path(cfg.workingDir) / "crash_Omnix.log").string();
      crashLog = std::fopen(crashName.c_str(), "a");
      if (!crashLog) {
        log::Err(errors::New(std::strerror(errno)), "Error opening crash_Omnix.log file");
      } else if (dup2(fileno(crashLog), STDERR_FILENO) < 0) {
        log::Err(errors::New(std::strerror(errno)), "setting up the crash log failed");
      }
    }
  }

  if (!flags.dbuser.empty() && !flags.dbpass.empty()) {
    if (auto err = information::InitWithDB(flags.dbserver, flags.dbuser, flags.dbpass, "info")) {
      log::Err(err, "error initializing information with db");
      if (buffered) buffered->Close();
      return 1;
    }
  } else {
    std::string dir = cfg.workingDir.find("Temp") != std::string::npos ? "" : cfg.workingDir;
    if (auto err = information::InitWithDir(dir)) {
      log::Err(err, "error initializing information with dir");
    }
  }

  std::string eventDir =
      flags.eventDir.empty() ? (fs::path(cfg.workingDir) / "events").string() : flags.eventDir;
  if (auto err = events::SetFileConfig(eventDir, flags.maxUploadMB << 20)) {
    log::Err(err, "error preparing the event folder");
    if (buffered) buffered->Close();
    return 1;
  }

  // Every event is served by its calculation engine; files that require a
  // newer program than this build are refused when they open.
  engine::SetProgramVersion({cfg.VersionMajor, cfg.VersionMinor, cfg.VersionRev});
  events::SetOpener(events::enginefile::Open);

  server::Options opts;
  opts.port = static_cast<int>(flags.port);
  opts.address = flags.address;
  opts.debugPort =
      flags.crmSystemAPIKey.empty() ? 0 : static_cast<int>(flags.port) + server::kDebugPortOffset;
  opts.debugAddress = flags.debugAddress;
  opts.apiKey = flags.crmSystemAPIKey;
  opts.logFileName = logFileName;
  opts.version = v.Version;
  opts.limits.maxConnections = static_cast<size_t>(std::max<int64_t>(1, flags.maxConnections));
  opts.limits.maxJobsInFlight = std::max<int64_t>(1, flags.maxJobsPerConnection);
  participantscmd::SetMaxBlanks(flags.maxCreateBlanks);
  opts.debugLimits.maxConnections =
      static_cast<int>(std::clamp<int64_t>(flags.maxDebugConnections, 1, 100000));
  opts.debugLimits.readTimeout =
      std::chrono::seconds(std::clamp<int64_t>(flags.debugReadTimeout, 1, 3600));
  opts.limits.maxUnreadBytes =
      static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>(flags.maxUnreadMB, 1 << 20)))
      << 20;
  opts.limits.parser.max_body_bytes = std::max<int64_t>(opts.limits.parser.max_body_bytes,
                                                        (flags.maxUploadMB << 20) * 4 / 3 + 4096);
  // Formulas may fetch web pages (openURL) but never from this server itself;
  // change links name the configured portals.
  {
    std::vector<int> own{opts.port};
    if (opts.debugPort != 0) own.push_back(opts.debugPort);
    functions::SetOpenURLOwnPorts(std::move(own));
    if (!flags.participantPortalHost.empty() || !flags.registrationPortalHost.empty()) {
      functions::ConfigurePortalHosts(flags.participantPortalHost, flags.registrationPortalHost);
    }
    if (!flags.paymentServer.empty()) payapi::SetDefaultServer(flags.paymentServer);
  }
  auto srv = std::make_unique<server::Server>(opts);
  auto [failure, err] = srv->Start();
  if (failure == server::StartFailure::JobPort) {
    std::fprintf(stderr, "Can't listen on port %lld: %s\n", static_cast<long long>(flags.port),
                 errors::Text(err).c_str());
    log::Err(err, "Can't listen on port " + std::to_string(flags.port));
    if (buffered) buffered->Close();
    return 2;
  }
  if (failure == server::StartFailure::DebugPort) {
    std::printf("%s\n", errors::Text(err).c_str());
    log::Err(err, "diagnostic interface");
    if (buffered) buffered->Close();
    return 1;
  }

  std::string versionText = std::to_string(Number(v.Major)) + "." +
                            std::to_string(Number(v.Minor)) + "." + std::to_string(Number(v.Patch));
  if (!v.Hash.empty()) versionText += " (" + v.Hash + ")";
  log::Info().Msgf("Omnix Server started, Version %s, created at %s", versionText, v.BuildTime);

  // With a display the window runs on the main thread until the user quits
  // or a termination signal arrives; without one the main thread only waits
  // for the signal. The window's log writer exists only with the window, so
  // a headless server formats no records for it.
  std::unique_ptr<gui::OmnixWindow> window;
  std::shared_ptr<logwriter::ChannelWriter> guiLog;
  if (gui::OpenDisplay()) {
    auto logCh = std::make_shared<helpers::Channel<std::string>>(kGuiLogCapacity);
    guiLog = std::make_shared<logwriter::ChannelWriter>(logCh);
    log::SetWriter("guiLogWriter", log::FormatJSON, log::InfoLevel, log::WithOutput(guiLog));
    auto signals = std::make_shared<helpers::Channel<int>>(1);
    // The main thread runs the window, so it cannot wait in sigwait, and a
    // thread started before the signals were blocked would take a signal
    // with its default action and end the process on the spot. A handler
    // that only writes to a pipe catches the signal in whichever thread it
    // lands; this task (which accepts the signals itself, so one always has
    // a taker) hands it on to the window.
    if (pipe2(g_signalPipe, O_CLOEXEC) == 0) {
      struct sigaction sa {};
      sa.sa_handler = onSignal;
      sigemptyset(&sa.sa_mask);
      for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaction(s, &sa, nullptr);
      std::thread([sigs, signals] {
        pthread_sigmask(SIG_UNBLOCK, &sigs, nullptr);
        unsigned char sig = 0;
        ssize_t n;
        do {
          n = read(g_signalPipe[0], &sig, 1);
        } while (n < 0 && errno == EINTR);
        if (n == 1) signals->TrySend(sig);
      }).detach();
    } else {
      std::thread([sigs, signals] {
        int sig = 0;
        if (sigwait(&sigs, &sig) == 0) signals->TrySend(sig);
      }).detach();
    }
    window = std::make_unique<gui::OmnixWindow>();
    if (auto err = window->Init(logCh, &srv->Connections(), versionText)) {
      log::Err(err, "error starting GUI");
      return 1;
    }
    window->RunGUI(signals);
  } else {
    int sig = 0;
    sigwait(&sigs, &sig);
  }

  log::Info().Msg("Omnix Server shutting down...");
  std::thread([] {
    std::this_thread::sleep_for(kWatchdog);
    std::_Exit(1);
  }).detach();
  srv->ShutDown();
  log::Info().Msg("Omnix Server closed");
  if (window) {
    // The server's shutdown closed the job channel; closing the log channel
    // ends the window's last updater.
    guiLog->Close();
    window->Join();
    window.reset();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  srv.reset();
  // The last records are written before the file closes.
  if (buffered) buffered->Close();
  if (logFile) logFile->Close();
  if (crashLog) std::fclose(crashLog);
  return 0;
}

}  // namespace omnix::omnixserver2
