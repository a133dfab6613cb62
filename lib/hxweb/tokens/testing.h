// Keys and tokens for tests: an Ed25519 key made by `openssl genpkey`, its
// OpenSSH authorized-key line, and tokens signed with it. Never used by the
// programs.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/hxweb/tokens/tokens.h"
#include "lib/json/json.h"

extern char** environ;

namespace omnix::tokens::testing {

struct TestKey {
  Ed25519PrivateKey priv;  // seed and public key
  Ed25519PublicKey pub;    // the public key
  std::string sshLine;     // "ssh-ed25519 <base64> test-key"
};

inline void AppendSSHString(std::string& out, std::string_view s) {
  uint32_t n = static_cast<uint32_t>(s.size());
  out.push_back(static_cast<char>(n >> 24));
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(n));
  out.append(s);
}

// An authorized-key line of the type with the key bytes.
inline std::string SSHLine(std::string_view type, std::string_view key) {
  std::string wire;
  AppendSSHString(wire, type);
  AppendSSHString(wire, key);
  std::string line(type);
  line += ' ';
  json::AppendBase64(line, wire);
  line += " test-key";
  return line;
}

// A new key from `openssl genpkey -algorithm ed25519`; empty when that fails.
inline TestKey GenKey() {
  TestKey k;
  std::string dir = (std::filesystem::temp_directory_path() / "hxweb-key-XXXXXX").string();
  if (!mkdtemp(dir.data())) return k;
  std::string file = dir + "/key.pem";
  std::vector<std::string> argv = {"openssl", "genpkey", "-algorithm", "ed25519", "-out", file};
  std::vector<char*> cargv;
  for (auto& s : argv) cargv.push_back(s.data());
  cargv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "openssl", nullptr, nullptr, cargv.data(), environ) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
  }
  FILE* f = std::fopen(file.c_str(), "r");
  EVP_PKEY* pkey = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  std::filesystem::remove_all(dir);
  if (!pkey) return k;
  uint8_t seed[32], pub[32];
  size_t sl = 32, pl = 32;
  EVP_PKEY_get_raw_private_key(pkey, seed, &sl);
  EVP_PKEY_get_raw_public_key(pkey, pub, &pl);
  EVP_PKEY_free(pkey);
  k.priv.bytes.assign(seed, seed + 32);
  k.priv.bytes.insert(k.priv.bytes.end(), pub, pub + 32);
  k.pub.bytes.assign(pub, pub + 32);
  k.sshLine = SSHLine("ssh-ed25519", std::string_view(reinterpret_cast<char*>(pub), 32));
  return k;
}

// A token with the header and claims (JSON texts) signed with the key.
inline std::string MakeToken(std::string_view headerJSON, std::string_view claimsJSON,
                             const Ed25519PrivateKey& key) {
  std::string input = EncodeSegment(headerJSON) + "." + EncodeSegment(claimsJSON);
  auto [sig, err] = SigningMethodEd25519().Sign(input, key);
  return input + "." + sig;
}

inline constexpr std::string_view kHeader = R"({"alg":"ed25519","typ":"JWT"})";

}  // namespace omnix::tokens::testing
