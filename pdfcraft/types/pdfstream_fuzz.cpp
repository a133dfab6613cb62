// Stream decoding reads uploaded PDF files. The first bytes of the input
// choose the filter list and the decode parameters, the rest is the stream:
//   byte 0: bit 0 FlateDecode, bit 1 ASCII85Decode, bit 2 ASCIIHexDecode,
//           bit 3 RunLengthDecode, bit 4 an unknown filter (listed in this order)
//   byte 1: Predictor (index into 1, 2, 10 .. 15), byte 2: Colors - 1 (signed),
//   byte 3: BitsPerComponent (index into 0, 1, 2, 3, 4, 8, 16), byte 4: Columns
// Decoding must end in bytes or an error, within the size limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfcraft/types/stream.h"

namespace {
// Small enough that a bomb is caught quickly.
constexpr size_t kLimit = 8u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::pdfcraft::types;
  if (size < 5) return 0;
  SetMaxDecodedSize(kLimit);
  static const int64_t predictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  static const int64_t bits[] = {0, 1, 2, 3, 4, 8, 16};
  auto filters = std::make_shared<Array>();
  static const char* names[] = {"FlateDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode",
                                "Unknown"};
  for (int i = 0; i < 5; ++i) {
    if (data[0] & (1 << i)) filters->Value.push_back(MakeName(names[i]));
  }
  auto parms = std::make_shared<Dictionary>();
  parms->Set("Predictor", MakeInt(predictors[data[1] % 8]));
  parms->Set("Colors", MakeInt(static_cast<int8_t>(data[2]) + 1));
  parms->Set("BitsPerComponent", MakeInt(bits[data[3] % 7]));
  parms->Set("Columns", MakeInt(data[4]));
  auto dict = std::make_shared<Dictionary>();
  dict->Set("Length", MakeInt(static_cast<int64_t>(size - 5)));
  dict->Set("Filter", filters);
  dict->Set("DecodeParms", parms);
  StreamObject s;
  s.Dictionary = dict;
  s.Stream.assign(reinterpret_cast<const char*>(data + 5), size - 5);
  auto [out, err] = s.Decode(nullptr);
  if (!err && out.size() > kLimit) std::abort();
  return 0;
}
