// The page structure: page tree nodes, pages and the resources a page uses.
#pragma once

#include <string>
#include <vector>

#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::types {

// One page (Type Page).
class Page final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  // A copy without its parent (0 0 R): it gets one when placed in a tree.
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the page from a parsed dictionary (inherited entries already in it).
  errors::Error Read(const Dictionary& dict, Resolver* file);

  Reference Parent;           // the node that holds the page; always written
  Date LastModified;          // last change, zero when unset
  ObjectPtr Resources;        // resources; an empty dictionary is written when absent
  Rectangle MediaBox;         // the media box; always written
  ObjectPtr CropBox;          // crop box, absent when none
  ObjectPtr BleedBox;         // bleed box, absent when none
  ObjectPtr TrimBox;          // trim box, absent when none
  ObjectPtr ArtBox;           // art box, absent when none
  ObjectPtr BoxColorInfo;     // box colour information, absent when none
  ObjectPtr Contents;         // content stream reference or array of them, absent when none
  int64_t Rotate = 0;         // rotation, degrees; 0 not written
  ObjectPtr Group;            // transparency group, absent when none
  ObjectPtr Thumb;            // thumbnail, absent when none
  ArrayPtr B;                 // article beads; absent when none, an empty list writes []
  double Dur = 0;             // display duration, seconds; 0 not written
  ObjectPtr Trans;            // transition, absent when none
  ObjectPtr Annots;           // annotations, absent when none
  ObjectPtr AA;               // additional actions, absent when none
  ObjectPtr Metadata;         // metadata stream, absent when none
  ObjectPtr PieceInfo;        // page-piece dictionary, absent when none
  int64_t StructParents = 0;  // structural parent key; 0 not written
  std::string ID;             // digital identifier, empty when unset
  double PZ = 0;              // preferred zoom; 0 not written
  ObjectPtr SeparationInfo;   // separation information, absent when none
};

// A node of the page tree (Type Pages).
class PageTreeNode final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  // Count is written as the number of kids.
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Fills the node from a parsed dictionary; plain look-ups, Parent not read.
  errors::Error Read(const Dictionary& dict);

  Reference Parent;             // the parent node, number 0 for the root (not written)
  std::vector<Reference> Kids;  // the pages (or nodes) in page order
  int64_t Count = 0;            // pages below the node as read; not used for writing
};

// The named resources of a page or form.
class ResourceDictionary final : public Object {
 public:
  using Object::Equal;
  bool Equal(const Object* obj) const override;
  void AppendRawBytes(std::string& out) const override;
  ObjectPtr Copy(const CopyRefFunc& copyRef) const override;
  // Takes the eight entries present, of any kind; never fails.
  errors::Error Read(const Dictionary& dict);

  ObjectPtr ExtGState;   // graphics states by name, absent when none
  ObjectPtr ColorSpace;  // colour spaces by name, absent when none
  ObjectPtr Pattern;     // patterns by name, absent when none
  ObjectPtr Shading;     // shadings by name, absent when none
  ObjectPtr XObject;     // images and forms by name, absent when none
  ObjectPtr Font;        // fonts by name, absent when none
  ObjectPtr ProcSet;     // procedure sets, absent when none
  ObjectPtr Properties;  // marked-content properties, absent when none
};

}  // namespace omnix::pdfcraft::types
