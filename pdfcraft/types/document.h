// The objects that describe a document as a whole: the catalog (the file's
// root), the information dictionary, the metadata stream, and the embedded
// file stream with its Filespec dictionary (attached files such as an
// invoice's XML data).
#pragma once

#include <string>

#include "pdfcraft/types/object.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::types {

// The document catalog (Type Catalog).
class DocumentCatalog final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the catalog from a parsed dictionary; plain look-ups only.
  errors::Error Read(const Dictionary& dict);

  std::string Version;          // PDF version as a name, empty when unset
  Reference Pages;              // the page tree's root node; always written
  ObjectPtr PageLabels;         // page labels, absent when none
  ObjectPtr Names;              // the name dictionary, absent when none
  Reference Dests;              // named destinations, number 0 when none
  ObjectPtr ViewerPreferences;  // viewer preferences, absent when none
  std::string PageLayout;       // page layout name, empty when unset
  std::string PageMode;         // page mode name such as UseAttachments, empty when unset
  Reference Outlines;           // the outline, number 0 when none
  ArrayPtr Threads;             // article threads; absent when none, an empty list writes []
  ObjectPtr OpenAction;         // action on opening, absent when none
  ObjectPtr AdditionalActions;  // written as AA, absent when none
  ObjectPtr URI;                // URI dictionary, absent when none
  ObjectPtr AcroForm;           // interactive form, absent when none
  Reference Metadata;           // the metadata stream, number 0 when none
  ObjectPtr StructTreeRoot;     // structure tree, absent when none
  ObjectPtr MarkInfo;           // mark information, absent when none
  std::string Lang;             // language as a literal string, empty when unset
  ObjectPtr SpiderInfo;         // web capture information, absent when none
  ObjectPtr OutputIntents;      // output intents, absent when none
  ArrayPtr AF;                  // associated files, written when not empty
};

// The document information dictionary (no Type entry).
class InformationDictionary final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the dictionary from a parsed one; references resolved through file.
  errors::Error Read(const Dictionary& dict, Resolver* file);

  std::string Title;     // document title, empty when unset
  std::string Author;    // author, empty when unset
  std::string Subject;   // subject, empty when unset
  std::string Keywords;  // keywords, empty when unset
  std::string Creator;   // the program that made the original, empty when unset
  std::string Producer;  // the program that wrote the PDF, empty when unset
  Date CreationDate;     // creation instant, zero when unset
  Date ModDate;          // last change, zero when unset
  std::string Trapped;   // trapping name, empty when unset
};

// A metadata stream (Type Metadata).
class MetaData final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Reads Type and Subtype only; references resolved through file.
  errors::Error Read(const types::Dictionary& dict, Resolver* file);

  StreamDictionary Dictionary;  // the stream keys
  std::string Stream;           // the bytes, encoded as Dictionary.Filter says
  std::string Subtype;          // subtype name such as XML, empty when unset
};

// An embedded file stream (Type EmbeddedFile).
class EmbeddedFile final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;

  StreamDictionary Dictionary;  // the stream keys
  std::string Stream;           // the file's bytes, encoded as Dictionary.Filter says
  DictionaryPtr Params;         // embedded file parameters (ModDate, Size); always written
  std::string Subtype;          // the file's MIME type; always written
};

// A Filespec dictionary (the PDF name of an attached file's description).
class FileSpec final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;

  std::string AFRelationship;  // relationship name such as Alternative, empty when unset
  std::string Desc;            // description, empty when unset
  std::string UF;              // the file name as Unicode text, empty when unset
  DictionaryPtr EF;            // embedded file streams by key (F, UF); written when not empty
  std::string F;               // the file name, empty when unset
};

}  // namespace omnix::pdfcraft::types
