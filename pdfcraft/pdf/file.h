// One PDF document being written: its object file with the catalog and the
// page tree as objects 1 and 2, the document information, the pages and the
// fonts, and the operations that embed metadata, attach a file (an
// invoice's XML), and turn pages into reusable forms.
//
// Objects are numbered in the order they are made: catalog 1, page tree 2,
// then fonts, images and forms as callers create them, and while writing the
// font programs, the information dictionary and each page's content stream
// and page object. The same calls give the same bytes.
//
// A File is used by one thread at a time, except that fonts encode text and
// images are made under newImageMux from page-building threads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/pdf/font_handler.h"
#include "pdfcraft/pdf/page.h"
#include "pdfcraft/pdffile/file.h"
#include "pdfcraft/types/document.h"
#include "pdfcraft/types/object.h"
#include "pdfcraft/types/pages.h"

namespace omnix::pdfcraft::pdf {

// The Producer written when the caller set none.
inline constexpr const char* kProducer = "Hurdlex pdfcraft";
// Page content streams of at least this many bytes are Flate-compressed.
inline constexpr int64_t kDefaultCompressStreamsThreshold = 500;

class File {
 public:
  // An empty document: catalog (1 0) and page tree (2 0), version 1.4.
  File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A new page of width x height points, appended to Pages.
  std::shared_ptr<Page> NewPage(double width, double height);

  // Finishes the fonts, adds the information dictionary and the pages, and
  // writes the whole file to w; the bytes written. A font that fails to
  // finish ends it before anything is written. A File is written once: a
  // second call (also after a failure) answers "file already written".
  errors::Result<int64_t> WriteTo(pdffile::Writer& w);

  // Embeds data unfiltered as the document's metadata stream (subtype left
  // out when empty); a later call replaces the catalog's reference.
  errors::Error AddMetaData(std::string data, const std::string& subtype);

  // Attaches data as an embedded file with its Filespec dictionary, listed
  // in the catalog's AF array and its EmbeddedFiles name tree; the viewer
  // opens with the attachments shown. Answers the Filespec reference.
  // Nothing is added when the name tree cannot take the file.
  errors::Result<types::Reference> AddAssociatedFile(std::string data,
                                                     const std::string& relationship,
                                                     const std::string& desc, const std::string& uf,
                                                     const std::string& f,
                                                     const std::string& mimeType);

  // A form holding a page of a parsed document: its content gathered,
  // decoded and Flate-compressed, its resources copied into this file. Each
  // source object is copied once per source file however many captures
  // need it; the file is kept alive for that as long as this File lives.
  errors::Result<types::Reference> NewCapturedPage(const std::shared_ptr<pdffile::File>& sourceFile,
                                                   const types::Page& sourcePage);

  // A form holding a page built in memory (not added to Pages): its
  // commands Flate-compressed, its resources as built so far.
  errors::Result<types::Reference> NewFormFromPage(const Page& page);

  // ---- For the fonts and images made on this file ----

  // Lists a font to be finished when the file is written.
  void addFont(std::shared_ptr<FontHandler> font) { fonts_.push_back(std::move(font)); }
  // The object file that is finally written.
  pdffile::File& creator() { return creator_; }
  // The document catalog (object 1).
  types::DocumentCatalog& catalog() { return *catalog_; }
  // The root of the page tree (object 2).
  types::PageTreeNode& pageTree() { return *pageTree_; }

  std::array<std::string, 2> ID;                                        // the file identifier pair
  types::InformationDictionary Info;                                    // document information
  std::vector<std::shared_ptr<Page>> Pages;                             // pages in document order
  int64_t CompressStreamsThreshold = kDefaultCompressStreamsThreshold;  // bytes
  double Version = 1.4;                                                 // PDF version of the header
  types::Reference toUnicode;      // the shared ToUnicode CMap, number 0 before it is made
  types::Reference cidSystemInfo;  // the shared CIDSystemInfo, number 0 before it is made
  std::mutex newImageMux;          // serialises image creation from page-building threads

 private:
  // Source reference to the reference of its copy here (0 0 while copying).
  using CopyMap = std::map<std::pair<int64_t, int64_t>, types::Reference>;
  // The copies made from one source file, which is kept alive with them.
  struct SourceCopies {
    std::shared_ptr<pdffile::File> source;  // the parsed file copied from
    CopyMap copied;                         // what was copied from it so far
  };

  // Copies the source object ref and everything it refers to.
  types::Reference copyRef(SourceCopies& src, const types::Reference& ref);

  std::shared_ptr<types::DocumentCatalog> catalog_;  // object 1, shared with the object file
  std::shared_ptr<types::PageTreeNode> pageTree_;    // object 2, shared with the object file
  pdffile::File creator_;                            // every object of the document
  std::vector<std::shared_ptr<FontHandler>> fonts_;  // fonts in creation order
  std::map<const pdffile::File*, SourceCopies> copiedObjects_;  // copies by source file
  bool written_ = false;                                        // WriteTo has been called
};

// A new, empty document.
std::unique_ptr<File> NewFile();

}  // namespace omnix::pdfcraft::pdf
