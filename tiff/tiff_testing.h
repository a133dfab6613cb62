// Test helpers: small TIFF files built entry by entry, and fixtures made by
// ImageMagick and tiffcp in a temporary folder. Included by tests only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfcraft/types/tool_testing.h"

namespace omnix::tiff::testing {

// One directory entry; values of more than four bytes go after the directory.
struct Entry {
  uint16_t tag = 0;              // the tag number
  uint16_t type = 3;             // 1 BYTE, 3 SHORT, 4 LONG, other types as given
  std::vector<uint32_t> values;  // the values
};

// A little-endian TIFF: header, one directory with the entries in the order
// given, the entries' outside values, then pixel data whose offset replaces
// every StripOffsets value equal to 0xFFFFFFFF.
inline std::string BuildTiff(const std::vector<Entry>& entries, const std::string& pixels,
                             bool big = false) {
  auto put = [big](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
      s.push_back(static_cast<char>(v >> shift & 0xff));
    }
  };
  auto size = [](uint16_t type) {
    return type == 3 ? 2 : (type == 1 || type == 2) ? 1 : type == 5 ? 8 : 4;
  };
  std::string head = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  put(head, 8, 4);
  const uint32_t dirLen = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  std::string dir, extra;
  put(dir, static_cast<uint32_t>(entries.size()), 2);
  std::vector<size_t> offsetFields;  // where StripOffsets placeholders sit
  for (const Entry& e : entries) {
    put(dir, e.tag, 2);
    put(dir, e.type, 2);
    put(dir, static_cast<uint32_t>(e.values.size()), 4);
    std::string vals;
    for (uint32_t v : e.values) put(vals, v, size(e.type) > 4 ? 4 : size(e.type));
    if (e.type == 5) vals.resize(e.values.size() * 8);
    if (vals.size() <= 4) {
      if (e.tag == 273 && !e.values.empty() && e.values[0] == 0xFFFFFFFF) {
        offsetFields.push_back(dir.size());
      }
      vals.resize(4, '\0');
      dir += vals;
    } else {
      put(dir, 8 + dirLen + static_cast<uint32_t>(extra.size()), 4);
      extra += vals;
    }
  }
  put(dir, 0, 4);
  const uint32_t pixAt = 8 + dirLen + static_cast<uint32_t>(extra.size());
  for (size_t at : offsetFields) {
    std::string v;
    put(v, pixAt, 4);
    dir.replace(at, 4, v);
  }
  return head + dir + extra + pixels;
}

// Runs a tool and fails the calling test with its output when it fails.
inline bool RunOk(const std::vector<std::string>& args, std::string* output = nullptr) {
  auto r = pdfcraft::testing::RunTool(args);
  if (output != nullptr) *output = r.output;
  return r.status == 0;
}

}  // namespace omnix::tiff::testing
