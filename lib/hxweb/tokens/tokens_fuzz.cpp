// Fuzz target: an access token, an Authorization header and a key line as a
// caller or a setting gives them. Seeds: fuzz/tokens/seed, signed tokens and
// key lines of the tests.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/hxweb/tokens/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Any 32 bytes will do: the signature step is reached but never passes.
  static const omnix::tokens::Key key =
      omnix::tokens::Ed25519PublicKey{std::vector<uint8_t>(32, 7)};
  omnix::tokens::ValidateJWT(text, key, "client");
  omnix::tokens::TokenFromHeader(text);
  omnix::tokens::DecodePublicKey(text);
  omnix::tokens::DecodeSegment(text);
  return 0;
}
