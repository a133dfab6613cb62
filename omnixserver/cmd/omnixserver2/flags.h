// The command line of the event server.
//
// Each flag is a hyphen (or two), its name, and its value after "=" or as
// the next argument. A flag not on the command line is taken from the
// environment variable of its name in upper case (PORT for port); the
// command line wins. Parsing stops at the first argument that is not a
// flag, or after "--"; what follows is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace omnix::omnixserver2 {

struct Flags {
  int64_t port = 1023;                 // job port
  std::string crmSystemAPIKey;         // opens the diagnostic interface when set
  std::string settingsDir;             // large settings outside the event files
  std::string workingDir;              // empty: the program's folder
  std::string logDir;                  // log folder (port 1023 only)
  std::string hostname;                // accepted, not used
  std::string dbserver = "127.0.0.1";  // MariaDB server of the reference data
  std::string dbuser;                  // MariaDB user
  std::string dbpass;                  // MariaDB password
  // Beyond the classic flags: where file jobs may act, and the limits.
  std::string eventDir;                    // event folder; empty: "events" in the working folder
  int64_t maxUploadMB = 256;               // largest uploaded event file, MiB
  std::string address;                     // job listening address; empty: all interfaces
  std::string debugAddress = "127.0.0.1";  // diagnostic listening address
  int64_t maxConnections = 2000;           // clients served at once
  int64_t maxJobsPerConnection = 1000;     // jobs in flight per connection
  int64_t maxUnreadMB = 64;                // answer bytes a client may leave unread, MiB
  int64_t maxCreateBlanks = 100000;        // participants one blank-creation request may add
  int64_t maxDebugConnections = 32;        // diagnostic connections served at once
  int64_t debugReadTimeout = 10;           // seconds a diagnostic request may take to arrive
  // Hosts that registration change links name; empty: the built-in ones.
  std::string participantPortalHost;   // the participant portal
  std::string registrationPortalHost;  // the registration portal
  // Base address (http:// or https:// and host) of the payment service that
  // online registrations capture payments at; empty: the built-in one.
  std::string paymentServer;
};

struct ParseResult {
  Flags flags;        // the values
  bool ok = false;    // false: print usage and exit 2
  std::string error;  // why not ok ("" for a help request)
};

// Parses the arguments after the program name; getenv reads the environment.
ParseResult ParseFlags(const std::vector<std::string>& args,
                       const std::function<const char*(const char*)>& getenv);

// The usage text: every flag with its help text and default.
std::string Usage();

}  // namespace omnix::omnixserver2
