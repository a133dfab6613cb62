// The dictionary of an object stream: a stream that holds further objects of
// the file, compressed together (Type ObjStm).
#pragma once

#include <cstdint>

#include "pdfcraft/types/object.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::types {

class ObjectStreamDictionary {
 public:
  // Fills the record from a parsed stream dictionary; Type, N and First are
  // resolved through file, Extends is taken as found. Stops at the first bad
  // entry.
  errors::Error Read(const Dictionary& dict, Resolver* file);

  types::StreamDictionary StreamDictionary;  // the stream keys
  int64_t N = 0;                             // number of objects in the stream
  int64_t First = 0;  // offset of the first object in the decoded data, bytes
  Reference Extends;  // the stream this one extends, number 0 none
};

}  // namespace omnix::pdfcraft::types
