// Addresses that outgoing requests made on behalf of outside input (a URL in
// a formula or in a web hook of an event file) may not reach.
//
// Such a request must never reach this machine: services that listen only
// here trust whoever connects from here. Nor may it reach the metadata
// service of a cloud host, which hands out the machine's credentials.
//
//   if (helpers::IsLocalMachineAddress(sa)) refuse();
#pragma once

#include <sys/socket.h>

namespace omnix::helpers {

// Whether a connection to the address (its port does not matter) would reach
// this machine or a cloud host's metadata service: loopback (127.0.0.0/8,
// ::1), unspecified (0.0.0.0/8, ::), link-local (169.254.0.0/16, fe80::/10),
// the metadata addresses 100.100.100.200 and fd00:ec2::254, every address of
// this machine's network interfaces, and each of these in its IPv4-mapped
// IPv6 form (::ffff:a.b.c.d). Families other than IPv4 and IPv6 count as
// local. When the interface list cannot be read, every address counts as
// local.
bool IsLocalMachineAddress(const sockaddr* sa);

}  // namespace omnix::helpers
