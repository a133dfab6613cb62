// The run-length byte format of PDF streams (filter RunLengthDecode).
//
// Encoded data is a sequence of blocks, each led by a length byte L:
// 0 to 127 copies the next L + 1 bytes, 129 to 255 repeats the next byte
// 257 - L times, 128 ends the data. The encoder never writes a block longer
// than 127 bytes, although the format allows 128, so that its output is
// byte-identical with the files this system has always written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::pdfcraft::runlength {

// The end-of-input error ("EOF"): the data ended before the end-of-data byte.
// Shared by every decoder of the PDF library that runs out of input.
const errors::Error& ErrEOF();
// A decoder's output grew past the caller's limit ("stream too large").
const errors::Error& ErrTooLarge();

// The encoded form of data, ended by the end-of-data byte; empty data gives
// empty output (no end-of-data byte either).
std::string Encode(std::string_view data);

// The bytes up to the end-of-data byte; bytes after it are not read. Data
// that ends before it (also inside a block) gives ErrEOF and no bytes; an
// output longer than maxSize gives ErrTooLarge.
errors::Result<std::string> Decode(std::string_view data,
                                   size_t maxSize = std::numeric_limits<size_t>::max());

}  // namespace omnix::pdfcraft::runlength
