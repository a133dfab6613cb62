#include "lib/helpers/netaddr.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

namespace omnix::helpers {

namespace {

// The metadata service of a cloud host: 169.254.169.254 is link-local
// anyway; these two are not.
constexpr uint32_t kMetadataV4 = 0x646464C8;  // 100.100.100.200
// fd00:ec2::254
constexpr unsigned char kMetadataV6[16] = {0xfd, 0x00, 0x0e, 0xc2, 0, 0, 0,    0,
                                           0,    0,    0,    0,    0, 0, 0x02, 0x54};

bool fixedLocalV4(uint32_t a) {
  return (a >> 24) == 127 ||     // loopback
         (a >> 24) == 0 ||       // "this network"; 0.0.0.0 reaches this machine
         (a >> 16) == 0xA9FE ||  // link-local, 169.254.169.254 among them
         a == kMetadataV4;
}

bool fixedLocalV6(const in6_addr& a) {
  return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a) ||
         std::memcmp(a.s6_addr, kMetadataV6, 16) == 0;
}

// Whether one of this machine's interfaces has the address (IPv4 as a
// number in host order, or IPv6).
bool interfaceHas(int family, uint32_t v4, const in6_addr* v6) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return true;  // unknown: count it as ours
  bool own = false;
  for (ifaddrs* i = list; i != nullptr && !own; i = i->ifa_next) {
    const sockaddr* a = i->ifa_addr;
    if (a == nullptr || a->sa_family != family) continue;
    if (family == AF_INET) {
      own = ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr) == v4;
    } else {
      own = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, v6, 16) == 0;
    }
  }
  freeifaddrs(list);
  return own;
}

bool localV4(uint32_t a) { return fixedLocalV4(a) || interfaceHas(AF_INET, a, nullptr); }

}  // namespace

bool IsLocalMachineAddress(const sockaddr* sa) {
  if (sa == nullptr) return true;
  if (sa->sa_family == AF_INET) {
    return localV4(ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr));
  }
  if (sa->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      uint32_t v4 = 0;
      std::memcpy(&v4, &a.s6_addr[12], 4);
      return localV4(ntohl(v4));
    }
    return fixedLocalV6(a) || interfaceHas(AF_INET6, 0, &a);
  }
  return true;  // other families are not spoken
}

}  // namespace omnix::helpers
