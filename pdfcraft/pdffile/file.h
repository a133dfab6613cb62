// A PDF file: numbered indirect objects with the file-level entries, looked
// up by reference and written with one classic cross-reference table.
//
// The file holds the objects themselves, shared with whoever added them:
// an object changed after adding is written changed. Numbers need not be
// unique; for each number and generation the object added last is the one
// GetObject finds and the one written.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::pdffile {

using types::IndirectObject;
using types::ObjectPtr;
using types::RawIndirectObject;
using types::Reference;
using types::Trailer;

// Where a file is written: accepts bytes, reports how many it took.
class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of bytes; a short count comes with an error.
  virtual errors::Result<int64_t> Write(std::string_view bytes) = 0;
};

// Appends to a string.
class StringWriter : public Writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  errors::Result<int64_t> Write(std::string_view bytes) override;

 private:
  std::string& out_;  // the bytes written so far
};

// Writes to an open stdio stream (not closed here).
class FileWriter : public Writer {
 public:
  explicit FileWriter(std::FILE* f) : f_(f) {}
  errors::Result<int64_t> Write(std::string_view bytes) override;

 private:
  std::FILE* f_;  // the stream written to
};

// One entry of the cross-reference table.
struct XRefTableEntry {
  int64_t Start = 0;                        // byte offset of the object in the file
  int64_t Generation = 0;                   // generation number
  bool Free = false;                        // a free entry
  int64_t StoredInCompressStreamNo = 0;     // object stream holding it, 0 none (read only)
  int64_t StoredInCompressStreamIndex = 0;  // index within that stream (read only)
  // Ten digits of offset, five of generation, "n" or "f": 20 bytes.
  void AppendRawBytes(std::string& out) const;
};

// A subsection: consecutive object numbers from Start.
struct XRefTableSection {
  int64_t Start = 0;                    // first object number
  int64_t Count = 0;                    // number of entries
  std::vector<XRefTableEntry> Entries;  // the entries in number order
  // "Start Count" and the entries; nothing when empty.
  void AppendRawBytes(std::string& out) const;
};

// The classic cross-reference table.
struct XRefTable {
  std::vector<XRefTableSection> Sections;  // in the order they were opened

  void clear() { Sections.clear(); }
  // Adds an entry, opening a subsection unless number continues the last one.
  void add(int64_t number, int64_t generation, bool free, int64_t offset);
  // "xref" and the subsections.
  void AppendRawBytes(std::string& out) const;
};

// The result of writing one body.
struct UpdateWritten {
  int64_t n = 0;           // bytes written
  int64_t xrefOffset = 0;  // where the cross-reference table starts in the file
  errors::Error err;       // the first failing write, empty on success
};

// One body of a file as written: objects, their table and the trailer.
struct Update {
  std::vector<RawIndirectObject> Objects;  // in writing order
  XRefTable xRefTable;                     // filled while writing
  Trailer trailer;                         // Size is raised while writing
  // Writes the body whose first byte lands at offset start in the file.
  UpdateWritten writeTo(Writer& w, int64_t start);
};

class File : public types::Resolver {
 public:
  // Appends obj as number (last object's number + 1), generation 0.
  Reference AddObject(ObjectPtr obj);
  // Appends the object with its own number and generation.
  void AddIndirectObject(IndirectObject obj);
  // The object with exactly this number and generation (the one added last),
  // else "object N/G not found".
  errors::Result<ObjectPtr> GetObject(const Reference& ref) const;
  // The list itself, in the order of adding.
  const std::vector<IndirectObject>& GetObjects() const { return objects_; }
  // A Reference looked up with GetObject; any other object unchanged.
  errors::Result<ObjectPtr> ResolveReference(const ObjectPtr& obj) override;
  // Header, marker line, objects, table, trailer and end; the bytes written.
  errors::Result<int64_t> WriteTo(Writer& w) const;

  double Version = 0;             // PDF version of the header, 0 not set
  Reference Root;                 // the document catalog
  Reference Info;                 // the information dictionary, number 0 none
  std::array<std::string, 2> ID;  // the file identifiers

 private:
  struct Key {
    int64_t number;      // object number
    int64_t generation;  // generation number
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<int64_t>()(k.number) * 31 + std::hash<int64_t>()(k.generation);
    }
  };
  std::vector<IndirectObject> objects_;             // in the order of adding
  std::unordered_map<Key, size_t, KeyHash> index_;  // number and generation to the last place
};

// The version as the header writes it: the shortest text that reads back as
// the same number, with ".0" after a whole number.
std::string VersionText(double version);

}  // namespace omnix::pdfcraft::pdffile
