// The byte codecs behind the stream filters. Each decoder returns bytes or a
// plain error; none allocates from a number read in its input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::pdfcraft::types {

struct FilterParameters;

// zlib (RFC 1950) at the default level, without preset dictionary.
std::string FlateEncode(std::string_view data);
// A zlib stream (RFC 1950) at the default level, written piece by piece so
// that a large picture never needs all of its samples at once.
class FlateWriter {
 public:
  FlateWriter();
  ~FlateWriter();
  FlateWriter(const FlateWriter&) = delete;
  FlateWriter& operator=(const FlateWriter&) = delete;
  // Compresses the next piece; zlib's error ends the stream.
  errors::Error Write(std::string_view data);
  // Ends the stream and answers all of its bytes; the writer is done after.
  errors::Result<std::string> Close();

 private:
  struct State;
  std::unique_ptr<State> s_;  // zlib's stream and the bytes made so far
};

// Inflates a zlib stream; a wrong or missing Adler-32 checksum is accepted.
// Output past maxSize gives "stream too large".
errors::Result<std::string> FlateDecode(std::string_view data, size_t maxSize);

// Two lower-case hex digits per byte, no white space, no end marker.
std::string HexEncode(std::string_view data);
// Strict pairs of hex digits of either case.
errors::Result<std::string> HexDecode(std::string_view data);

// ASCII base-85 as the PDF filter defines it, without line breaks or "~>".
std::string Ascii85Encode(std::string_view data);
// Drops CR and LF, then a final "~>", then decodes (characters up to the
// blank are skipped, z stands for four zero bytes at a group start).
errors::Result<std::string> Ascii85Decode(std::string_view data);

// Undoes TIFF predictor 2 or the PNG row filters, row by row in place.
errors::Result<std::string> DecodePredictor(std::string data, const FilterParameters& params);

}  // namespace omnix::pdfcraft::types
