// Stream objects: a dictionary followed by encoded bytes, created from raw
// bytes through a list of filters (NewStream) and decoded again (Decode),
// predictors included.
//
// Decoding reads uploaded files, so every decoder is bounded: the decoded
// size of one stream stops at MaxDecodedSize() ("stream too large"), and
// predictor parameters are checked before any row is processed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::types {

// The decoded bytes of one stream may not exceed this many (default 256 MiB);
// the program's settings may change it at start.
size_t MaxDecodedSize();
void SetMaxDecodedSize(size_t bytes);

// The name of a stream filter; written as a name, equal only to a Filter.
class Filter final : public Object {
 public:
  explicit Filter(std::string v = {}) : Value(std::move(v)) {}
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  std::string Value;  // the filter's name, such as FlateDecode
};
using FilterList = std::vector<Filter>;

// One filter's decode parameters.
struct FilterParameters {
  int64_t Predictor = 1;         // 1 none, 2 TIFF, other values PNG predictors
  int64_t Colors = 1;            // colour components per sample
  int64_t BitsPerComponent = 8;  // bits per colour component
  int64_t Columns = 1;           // samples per row
  int64_t EarlyChange = 1;       // kept only (LZW is not decoded)
  // Resets to the defaults, then takes each key present (integers only).
  errors::Error Read(const Dictionary& dict, Resolver* file);
};

// The stream dictionary as the system builds it.
class StreamDictionary final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // The dictionary to write: Length, the filter lists (one name alone, else
  // an array) and the other keys when set.
  DictionaryPtr createDict() const;
  // Fills the record from a parsed dictionary, references resolved one level.
  errors::Error Read(const Dictionary& dict, Resolver* file);

  int64_t Length = 0;      // encoded bytes of the stream
  FilterList Filter;       // filters, applied in order when decoding
  ObjectPtr DecodeParms;   // decode parameters, absent when none
  ObjectPtr F;             // external file (a Filespec), absent when none
  FilterList FFilter;      // filters of the external file
  ObjectPtr FDecodeParms;  // decode parameters of the external file
};
using StreamDictionaryPtr = std::shared_ptr<StreamDictionary>;

// A stream: its dictionary (a StreamDictionary when built here, a plain
// Dictionary when parsed) and its bytes as they stand in the file.
class StreamObject final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  // The dictionary with Length set to the bytes written (a parsed stream's
  // shared dictionary is left unchanged), "stream", the bytes, "endstream".
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // The decoded bytes: the filters in list order with their predictors.
  errors::Result<std::string> Decode(Resolver* file) const;

  ObjectPtr Dictionary;  // the stream dictionary, absent when none
  std::string Stream;    // the encoded bytes
};
using StreamObjectPtr = std::shared_ptr<StreamObject>;

// A stream of data encoded with the filters, the last one first, so that
// decoding in list order restores the data.
errors::Result<StreamObjectPtr> NewStream(std::string data, const FilterList& filters);
// Convenience: the same with filter names.
errors::Result<StreamObjectPtr> NewStream(std::string data,
                                          const std::vector<std::string>& filters);

// Appends "stream", LF, bytes, LF, "endstream", LF after a dictionary whose
// Length is replaced by the count of bytes. Shared by every stream type.
void AppendStream(std::string& out, Dictionary& dict, std::string_view bytes);

}  // namespace omnix::pdfcraft::types
