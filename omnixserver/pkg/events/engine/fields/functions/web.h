// The web functions: ChangeLink (the signed link by which a participant
// changes an online registration) and openURL (the body of an HTTP GET).
//
// openURL fetches only http and https URLs and never connects to this
// machine (helpers::IsLocalMachineAddress: loopback, link-local and
// unspecified addresses, every address of its interfaces, on every port) nor
// to a cloud host's metadata service: event files and formulas are outside
// input, and a formula must not reach services that trust this machine. Each request has
// 20 seconds (redirects included, at most 10), the call starts no request
// after 10 seconds, and a body is kept up to kMaxOpenURLBody bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

FunctionPtr NewFuncChangeLink(const Services& services);
FunctionPtr NewFuncOpenURL(const Services& services);

// The hosts of the participant portal and the registration portal that
// change links name. Configuration of the process; set at start-up.
void SetPortalHosts(std::string participantPortal, std::string registrationPortal);
// SetPortalHosts for the hosts that are not empty.
void ConfigurePortalHosts(std::string participantPortal, std::string registrationPortal);

// The change key of a change ID: the MD5 digest of "<changeID>_<salt>_<eventID>"
// as 32 lower-case hexadecimal digits.
std::string ChangeKey(std::string_view changeID, std::string_view salt, std::string_view eventID);
// Whether a key that a registrant sent equals the expected one, without
// regard to case; the time taken does not depend on where they differ.
bool ChangeKeyMatches(std::string_view expected, std::string_view given);

// The most bytes of a body openURL keeps; the rest is not read.
inline constexpr size_t kMaxOpenURLBody = 4 * 1024 * 1024;

// The ports on which this server listens; openURL does not connect to them
// on this machine. Set at start-up.
void SetOpenURLOwnPorts(std::vector<int> ports);

// Test switches: let openURL reach this machine (the tests' own
// server on 127.0.0.1), and shorten its limits.
void SetOpenURLAllowLoopbackForTesting(bool allow);
void SetOpenURLLimitsForTesting(std::chrono::milliseconds budget,
                                std::chrono::milliseconds requestTimeout);

}  // namespace omnix::functions
