// The event server's configuration, filled once by the program entry before
// any client is served and read by the other packages afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace omnix::config {

struct Config {
  int64_t port = 1023;          // job port
  std::string crmSystemAPIKey;  // key of the diagnostic interface; empty: none
  std::string settingsDir;      // folder of large settings kept outside event files
  std::string workingDir;       // resource folder, crash log, reference data
  int64_t VersionMajor = 0;     // release numbers
  int64_t VersionMinor = 0;
  int64_t VersionRev = 0;
  std::string VersionTag;   // the release tag ("v14.0.20")
  std::string VersionHash;  // the short source revision, "dev" for development builds
};

// The configuration (a copy).
Config Get();
// Replaces the configuration; called by the program entry at start-up.
void Set(const Config& c);

}  // namespace omnix::config
