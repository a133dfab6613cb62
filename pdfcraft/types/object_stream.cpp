#include "pdfcraft/types/object_stream.h"

namespace omnix::pdfcraft::types {

errors::Error ObjectStreamDictionary::Read(const Dictionary& dict, Resolver* file) {
  auto [type, hasType] = dict.GetValue("Type", file);
  if (!hasType) return errors::Foreign("ObjectStream dictionary missing type");
  const auto* name = As<Name>(type);
  if (name == nullptr) return errors::Foreign("ObjectStream dictionary type is not Name");
  if (name->Value != "ObjStm") return errors::Foreign("ObjectStream dictionary type is not ObjStm");

  if (auto err = StreamDictionary.Read(dict, file)) return err;

  auto [n, hasN] = dict.GetValue("N", file);
  if (!hasN) return errors::Foreign("ObjectStream dictionary field N missing");
  const auto* nInt = As<Int>(n);
  if (nInt == nullptr) return errors::Foreign("ObjectStream dictionary field N invalid");
  N = nInt->Value;

  auto [first, hasFirst] = dict.GetValue("First", file);
  if (!hasFirst) return errors::Foreign("ObjectStream dictionary field First missing");
  const auto* firstInt = As<Int>(first);
  if (firstInt == nullptr) return errors::Foreign("ObjectStream dictionary field First invalid");
  First = firstInt->Value;

  ObjectPtr extends = dict.Get("Extends");
  if (!extends) return nullptr;
  if (const auto* r = As<Reference>(extends)) {
    Extends = *r;
    return nullptr;
  }
  Extends = Reference();
  return errors::Foreign("ObjectStream dictionary field Extends invalid");
}

}  // namespace omnix::pdfcraft::types
