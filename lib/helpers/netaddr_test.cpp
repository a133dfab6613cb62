#include "lib/helpers/netaddr.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

namespace omnix::helpers {
namespace {

// The address text as a socket address of its family.
sockaddr_storage Addr(const std::string& text) {
  sockaddr_storage ss{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(80);
  } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(80);
  } else {
    ADD_FAILURE() << "not an address: " << text;
  }
  return ss;
}

bool Local(const std::string& text) {
  sockaddr_storage ss = Addr(text);
  return IsLocalMachineAddress(reinterpret_cast<const sockaddr*>(&ss));
}

TEST(NetAddr, FixedLocalAndMetadataAddresses) {
  for (const char* a :
       {"127.0.0.1", "127.1.2.3", "0.0.0.0", "0.1.2.3", "169.254.169.254", "169.254.1.1",
        "100.100.100.200", "::1", "::", "fe80::1", "fd00:ec2::254", "::ffff:127.0.0.1",
        "::ffff:169.254.169.254", "::ffff:100.100.100.200", "::ffff:0.0.0.0"}) {
    EXPECT_TRUE(Local(a)) << a;
  }
  // Documentation ranges: never this machine's.
  for (const char* a : {"192.0.2.7", "198.51.100.1", "203.0.113.9", "100.100.100.201",
                        "2001:db8::1", "fd00:ec2::255", "::ffff:192.0.2.7"}) {
    EXPECT_FALSE(Local(a)) << a;
  }
}

TEST(NetAddr, EveryAddressOfTheMachinesInterfaces) {
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  int checked = 0;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr)
            : &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    inet_ntop(family, raw, text, sizeof text);
    EXPECT_TRUE(Local(text)) << text;
    if (family == AF_INET) {
      EXPECT_TRUE(Local(std::string("::ffff:") + text)) << text;
    }
    ++checked;
  }
  freeifaddrs(list);
  EXPECT_GT(checked, 0);
}

TEST(NetAddr, OtherFamiliesCountAsLocal) {
  sockaddr sa{};
  sa.sa_family = AF_UNIX;
  EXPECT_TRUE(IsLocalMachineAddress(&sa));
  EXPECT_TRUE(IsLocalMachineAddress(nullptr));
}

}  // namespace
}  // namespace omnix::helpers
