// Test helper: writes PDF files by hand, object by object, with a classic
// table or a cross-reference stream, so that tests can state exactly which
// bytes the reader meets. Included by tests only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::testing {

class FileBuilder {
 public:
  explicit FileBuilder(const std::string& header = "%PDF-1.7\n") : bytes_(header) {}

  // Appends "N G obj", the body and "endobj", remembering its offset.
  void Object(int64_t number, const std::string& body, int64_t generation = 0) {
    offsets_.push_back({number, generation, static_cast<int64_t>(bytes_.size())});
    bytes_ +=
        std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
  }
  // Appends raw bytes.
  void Raw(const std::string& text) { bytes_ += text; }

  // A classic table of every object since the last table (one subsection
  // per object), the trailer with the given entries and the end.
  std::string Classic(const std::string& trailerEntries) {
    const int64_t at = static_cast<int64_t>(bytes_.size());
    bytes_ += "xref\n0 1\n0000000000 65535 f \n";
    char buf[64];
    for (const auto& o : offsets_) {
      std::snprintf(buf, sizeof buf, "%lld 1\n%010lld %05lld n \n",
                    static_cast<long long>(o.number), static_cast<long long>(o.offset),
                    static_cast<long long>(o.generation));
      bytes_ += buf;
    }
    offsets_.clear();
    bytes_ += "trailer\n<<" + trailerEntries + ">>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return bytes_;
  }

  // A cross-reference stream as object number with the given entries (each
  // three fields of widths 1, 4, 2 bytes) and extra dictionary entries.
  struct Entry {
    int type;         // 0 free, 1 in use, 2 in an object stream
    uint32_t field2;  // offset or object stream number
    uint32_t field3;  // generation or index in the stream
  };
  std::string XRefStream(int64_t number, const std::vector<Entry>& entries,
                         const std::string& dictEntries) {
    const int64_t at = static_cast<int64_t>(bytes_.size());
    std::string data;
    for (const auto& e : entries) {
      data.push_back(static_cast<char>(e.type));
      for (int s = 24; s >= 0; s -= 8) data.push_back(static_cast<char>(e.field2 >> s));
      data.push_back(static_cast<char>(e.field3 >> 8));
      data.push_back(static_cast<char>(e.field3));
    }
    bytes_ += std::to_string(number) + " 0 obj\n<</Type /XRef /W [1 4 2] /Length " +
              std::to_string(data.size()) + dictEntries + ">>\nstream\n" + data +
              "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return bytes_;
  }

  // The offset of the object of this number written last.
  int64_t OffsetOf(int64_t number) const {
    for (auto it = offsets_.rbegin(); it != offsets_.rend(); ++it) {
      if (it->number == number) return it->offset;
    }
    return -1;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  struct Placed {
    int64_t number;      // object number
    int64_t generation;  // generation number
    int64_t offset;      // where "N G obj" starts, bytes from the file's start
  };
  std::string bytes_;            // the file so far
  std::vector<Placed> offsets_;  // objects since the last table
};

// The data Flate-compressed, as a stream object's body with extra entries.
inline std::string FlateStreamBody(const std::string& data, const std::string& entries) {
  auto [s, err] = types::NewStream(data, std::vector<std::string>{"FlateDecode"});
  if (err) return "";
  return "<</Filter /FlateDecode /Length " + std::to_string(s->Stream.size()) + entries +
         ">>\nstream\n" + s->Stream + "\nendstream";
}

}  // namespace omnix::pdfcraft::testing
