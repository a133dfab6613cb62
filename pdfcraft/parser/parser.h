// The file level of the PDF reader: turns the bytes of an existing PDF file
// into a File holding every object of the file, and gives access to its
// catalog, pages and information dictionary.
//
// The whole file is read once from its first byte to its last; every object
// found is appended in file order, then the objects of every object stream.
// Objects of several revisions are therefore all in the list, the later
// after the earlier, and File::GetObject finds the latest. The
// cross-reference data at the last "startxref" only serve to find an object
// ahead of its place (a stream length given by reference).
//
// Parsed objects are shared: a change made through file.GetObject is what
// file.WriteTo writes. The parser keeps the bytes it was given.
//
// The input is an uploaded file: every count and offset in it is checked
// against the bytes actually there before anything is allocated or looped
// over, look-ups that lead back to themselves and page trees that lead back
// to an ancestor end with an error, and decoded streams are bounded (see
// types::MaxDecodedSize).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/parser/syntax.h"
#include "pdfcraft/pdffile/file.h"
#include "pdfcraft/types/document.h"
#include "pdfcraft/types/object.h"
#include "pdfcraft/types/pages.h"

namespace omnix::pdfcraft::parser {

// Nested look-ups of objects ahead of their place (a stream length that is
// itself in a stream whose length is ahead, ...), at most.
inline constexpr size_t kMaxLookupDepth = 64;

// The cross-reference table at startxref with its entries by object number.
struct CrossReference {
  // Where the entry of one object number stands in the table.
  struct Place {
    int64_t number;  // the object number
    size_t section;  // index of the subsection
    size_t entry;    // index of the entry in it
  };
  pdffile::XRefTable table;     // the subsections as read
  std::vector<Place> byNumber;  // sorted by number, subsection order within a number
  // Fills byNumber from table.
  void index();
  // The places of number, in subsection order.
  std::pair<const Place*, const Place*> find(int64_t number) const;
};

// What readXRefObj found at a position.
struct XRefStreamRead {
  pdffile::XRefTable table;  // the entries, meaningful when haveTable
  bool haveTable = false;    // the stream was decoded and its entries read
  types::Trailer trailer;    // the stream dictionary as a trailer, when haveTrailer
  bool haveTrailer = false;  // the stream dictionary read as a trailer
};

// What readTrailer found.
struct TrailerRead {
  types::Trailer value;         // the trailer, meaningful without err
  std::string_view rest;        // the input after the dictionary (after the keyword when
                                // no dictionary could be read)
  errors::Error err;            // empty on success
  bool dictionaryRead = false;  // the dictionary was read (err then comes from its entries)
};

class Parser {
 public:
  // An empty parser over no bytes, for the inner readers; New fills one
  // from a whole file.
  Parser() = default;
  // Parses a whole file. On an error no parser is returned.
  static errors::Result<std::shared_ptr<Parser>> New(std::shared_ptr<const std::string> bytes);
  static errors::Result<std::shared_ptr<Parser>> New(std::string bytes);

  // The document catalog at the file's Root.
  errors::Result<types::DocumentCatalog> GetCatalog();
  // Every page in page order. Entries of a page tree node that a kid lacks
  // are copied into the kid in place (all of them but Type, Kids, Count and
  // Parent), so that every page carries what it inherits.
  errors::Result<std::vector<types::Page>> GetAllPages();
  // The page of number no, counted from 1; collects the whole tree each time.
  errors::Result<types::Page> GetPage(int64_t no);
  // The information dictionary at the file's Info.
  errors::Result<types::InformationDictionary> Info();

  // ---- Inner readers, public for the syntax level and its tests ----

  // One indirect object "N G obj ... endobj", with its stream when one
  // follows. A stream Length given by reference is taken from the objects
  // read so far, else looked up ahead through xref (may be null) in the
  // input after the stream line; fileLength is the length of the whole file.
  Read<types::IndirectObject> readObject(std::string_view in, const CrossReference* xref,
                                         int64_t fileLength);
  // The object of ref ahead of the current place: in the input from the
  // current place to the end of the file, at its table offset, or in its
  // object stream.
  errors::Result<types::ObjectPtr> findObject(const types::Reference& ref, std::string_view in,
                                              const CrossReference* xref, int64_t fileLength);
  // The objects of an object stream, numbered from its header; an object
  // that is no object stream gives an empty list.
  errors::Result<std::vector<types::IndirectObject>> unpackObjectStreams(
      const types::ObjectPtr& obj);
  // "trailer" and its dictionary.
  TrailerRead readTrailer(std::string_view in);
  // A classic table "xref" with its subsections.
  Read<pdffile::XRefTable> readXRef(std::string_view in);
  // A cross-reference stream; its failures are not errors, see XRefStreamRead.
  XRefStreamRead readXRefObj(std::string_view in);

  pdffile::File file;  // every object of the file, with Version, Root, Info and ID

 private:
  errors::Error read();
  errors::Error collectPages(const types::DictionaryPtr& node, int depth,
                             std::vector<const types::Dictionary*>& path, size_t& visits,
                             std::vector<types::Page>& out);
  // The unpacked objects of object stream number, found ahead and kept.
  errors::Result<const std::vector<types::IndirectObject>*> unpackedAhead(
      int64_t number, std::string_view in, const CrossReference* xref, int64_t fileLength);

  std::shared_ptr<const std::string> input_;  // the file's bytes
  std::vector<types::Reference> finding_;     // look-ups ahead in progress, outermost first
  // Object streams unpacked by look-ups ahead, by object number.
  std::unordered_map<int64_t, std::vector<types::IndirectObject>> unpacked_;
};

}  // namespace omnix::pdfcraft::parser
