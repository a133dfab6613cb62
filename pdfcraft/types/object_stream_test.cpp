#include "pdfcraft/types/object_stream.h"

#include <gtest/gtest.h>

namespace omnix::pdfcraft::types {
namespace {

// Resolves 9 0 R to the name ObjStm and 8 0 R to the integer 3.
class TwoObjects : public Resolver {
 public:
  errors::Result<ObjectPtr> ResolveReference(const ObjectPtr& obj) override {
    const auto* r = As<Reference>(obj);
    if (r == nullptr) return {obj, nullptr};
    if (r->Number == 9) return {MakeName("ObjStm"), nullptr};
    if (r->Number == 8) return {MakeInt(3), nullptr};
    return {nullptr, errors::Foreign("object not found")};
  }
};

Dictionary Valid() {
  Dictionary d;
  d.Set("Type", MakeName("ObjStm"));
  d.Set("Length", MakeInt(40));
  d.Set("N", MakeInt(2));
  d.Set("First", MakeInt(9));
  return d;
}

TEST(ObjectStreamDictionaryTest, ReadsFieldsAndResolvesReferences) {
  Dictionary d = Valid();
  d.Set("Type", MakeRef(Reference(9, 0)));
  d.Set("N", MakeRef(Reference(8, 0)));
  d.Set("Extends", MakeRef(Reference(4, 0)));
  d.Set("Filter", MakeName("FlateDecode"));
  TwoObjects file;
  ObjectStreamDictionary o;
  ASSERT_FALSE(o.Read(d, &file));
  EXPECT_EQ(o.N, 3);
  EXPECT_EQ(o.First, 9);
  EXPECT_EQ(o.Extends, Reference(4, 0));
  EXPECT_EQ(o.StreamDictionary.Length, 40);
  ASSERT_EQ(o.StreamDictionary.Filter.size(), 1u);
  EXPECT_EQ(o.StreamDictionary.Filter[0].Value, "FlateDecode");
}

TEST(ObjectStreamDictionaryTest, FirstBadEntryNamesIt) {
  struct Case {
    const char* key;    // the entry changed
    ObjectPtr value;    // its new value, absent to remove it
    const char* error;  // the expected error text
  };
  const Case cases[] = {
      {"Type", nullptr, "ObjectStream dictionary missing type"},
      {"Type", MakeInt(1), "ObjectStream dictionary type is not Name"},
      {"Type", MakeName("XRef"), "ObjectStream dictionary type is not ObjStm"},
      {"Length", nullptr, "stream dictionary missing Length"},
      {"N", nullptr, "ObjectStream dictionary field N missing"},
      {"N", MakeNumber(2.5), "ObjectStream dictionary field N invalid"},
      {"First", nullptr, "ObjectStream dictionary field First missing"},
      {"First", MakeName("x"), "ObjectStream dictionary field First invalid"},
      {"Extends", MakeInt(4), "ObjectStream dictionary field Extends invalid"},
      // A reference that cannot be resolved counts as missing.
      {"N", MakeRef(Reference(77, 0)), "ObjectStream dictionary field N missing"},
  };
  for (const auto& c : cases) {
    Dictionary d = Valid();
    d.Set(c.key, c.value);
    TwoObjects file;
    ObjectStreamDictionary o;
    o.Extends = Reference(5, 0);
    EXPECT_EQ(errors::Text(o.Read(d, &file)), c.error) << c.key;
    if (std::string(c.key) == "Extends") {
      EXPECT_EQ(o.Extends, Reference());
    }
  }
}

}  // namespace
}  // namespace omnix::pdfcraft::types
