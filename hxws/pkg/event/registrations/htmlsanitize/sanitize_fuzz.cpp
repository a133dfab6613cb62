// Fuzz entry point of the sanitiser: any bytes as organisers' HTML (with and
// without a CSS prefix) and as a style sheet. The clean HTML must read back
// as itself, so that a browser builds exactly the tree that was checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hxws/pkg/event/registrations/htmlsanitize/html_tree.h"
#include "hxws/pkg/event/registrations/htmlsanitize/htmlsanitize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::htmlsanitize;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (std::string_view prefix : {"", ".HXRegForm"}) {
    auto [out, err] = SanitizeUGC(in, {"label"}, prefix);
    if (err) std::abort();
    Fragment again(out);
    std::string rendered;
    RenderChildren(rendered, again.Root(), nullptr);
    if (rendered != out) std::abort();
  }
  (void)PrefixCSS(in, ".HXReg");
  return 0;
}
