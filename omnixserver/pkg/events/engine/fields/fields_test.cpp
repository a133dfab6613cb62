// The field registry: name forms, the parse cache and its bound, parsing
// versions and containers, and the shared filter.
#include "omnixserver/pkg/events/engine/fields/fields.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/unicode.h"
#include "model/variant/list_testing.h"
#include "model/variant/testing.h"
#include "omnixserver/pkg/events/engine/fields/field_container.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::fields {
namespace {

using variant::testing::Describe;

// A field kind whose sort form is another field.
class Sortable final : public Field {
 public:
  explicit Sortable(std::string name) : name_(std::move(name)) {}
  void AddDependency(dependency::Dependency&) const override {}
  FieldPtr Copy() const override { return std::make_shared<Sortable>(name_); }
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID, gen::GetValueEnv*) const override {
    return variant::RString(name_);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    variant::StringList l(pids.size());
    for (auto& s : l) s = name_;
    return l;
  }
  bool HasFunction(std::span<const std::string>, GetFieldEnv*) const override { return false; }
  PositionX HasPositionX(GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  FieldPtr Self(GetFieldEnv*) const override { return shared_from_this(); }
  FieldPtr SelfForSort(int n) const override {
    return std::make_shared<Sortable>(name_ + " sorted " + std::to_string(n));
  }
  Simplified Simplify(const FixedValues*, GetFieldEnv*) const override { return {}; }
  std::string ToString(bool, int) const override { return name_; }

 private:
  std::string name_;
};

// Knows names beginning with "Sort" (any case) and counts what it is asked.
class Counting final : public Handler {
 public:
  HandlerResult GetField(std::string_view name, IsFieldMode mode, GetFieldEnv*) override {
    {
      std::lock_guard lock(mu);
      asked.emplace_back(name);
      modes.push_back(mode);
    }
    if (helpers::ToUpper(name).rfind("SORT", 0) != 0) return {};
    return {std::make_shared<Sortable>(std::string(name)), true};
  }
  std::mutex mu;                   // handlers are asked from any thread
  std::vector<std::string> asked;  // names in the order asked
  std::vector<IsFieldMode> modes;  // the mode of each question
};

class Registry : public ::testing::Test {
 protected:
  Registry() {
    counting = std::make_shared<Counting>();
    reg.AddHandler(std::make_shared<valuefields::ValueFields>(), kModeAll, false);
    reg.AddHandler(counting, kModeFixedNames, true);
    reg.AddHandler(std::make_shared<unknownfields::UnknownFields>(), kModeAll, true);
  }
  Fields reg{nullptr, nullptr, nullptr};
  std::shared_ptr<Counting> counting;
};

TEST_F(Registry, NameForms) {
  const FieldPtr bib = reg.GetField("Bib", nullptr);
  const FieldPtr blank = reg.GetField(" Bib", nullptr);
  EXPECT_NE(bib, blank);  // two cache entries ...
  EXPECT_EQ(reg.Cache().Size(), 2u);
  EXPECT_EQ(bib->ToString(false, 0), "Bib");  // ... that resolve alike
  EXPECT_EQ(blank->ToString(false, 0), "Bib");
  EXPECT_EQ(reg.GetField("[Bib]", nullptr)->ToString(false, 0), "Bib");
  EXPECT_EQ(reg.GetField("[ Bib ]", nullptr)->ToString(false, 0), "Bib");
  // Inner brackets keep the text whole.
  EXPECT_EQ(reg.GetField("[A]+[B]", nullptr)->ToString(false, 0), "[A]+[B]");
  // "[]" is handed over unchanged; "[ ]" is the empty text.
  EXPECT_EQ(reg.GetField("[]", nullptr)->ToString(false, 0), "[]");
  EXPECT_EQ(Describe(reg.GetField("[ ]", nullptr)->GetValue(1, nullptr)), "text:");
  // Each entry got its mode.
  EXPECT_EQ(counting->modes.front(), kModeFixedNames);
  EXPECT_EQ(reg.GetFieldNil("", nullptr), nullptr);
  const size_t asked = counting->asked.size();
  EXPECT_EQ(reg.GetFieldNil("", nullptr), nullptr);
  EXPECT_EQ(counting->asked.size(), asked);  // no handler consulted
}

TEST_F(Registry, ContainersParseAgainAfterTheVersionRises) {
  const FieldPtr sort = reg.GetField("SortKey", nullptr);
  const FieldPtr literal = reg.GetField("5", nullptr);
  EXPECT_TRUE(dynamic_cast<const FieldContainer*>(sort.get()));
  EXPECT_TRUE(valuefields::AsLiteral(literal));  // not wrapped
  const FieldPtr before = sort->Self(nullptr);
  const size_t asked = counting->asked.size();
  EXPECT_EQ(reg.ParsingVersion(), 1);
  reg.ClearCache();
  EXPECT_EQ(reg.ParsingVersion(), 2);
  // The same objects come back from the cache ...
  EXPECT_EQ(reg.GetField("SortKey", nullptr), sort);
  EXPECT_EQ(reg.GetField("5", nullptr), literal);
  EXPECT_EQ(counting->asked.size(), asked);
  // ... and the container parses again on its next use, once.
  EXPECT_EQ(Describe(sort->GetValue(1, nullptr)), "text:SortKey");
  EXPECT_EQ(counting->asked.size(), asked + 1);
  EXPECT_NE(sort->Self(nullptr), before);
  sort->GetValue(1, nullptr);
  EXPECT_EQ(counting->asked.size(), asked + 1);
}

TEST_F(Registry, UnsimplifiedParsesBypassTheCache) {
  GetFieldEnv env;
  env.NoSimplification = true;
  const FieldPtr a = reg.GetField("SortKey", &env);
  const FieldPtr b = reg.GetField("SortKey", &env);
  EXPECT_NE(a, b);
  EXPECT_EQ(reg.Cache().Size(), 0u);
  EXPECT_EQ(counting->asked.size(), 2u);
}

TEST_F(Registry, SortForm) {
  const FieldPtr sort = reg.GetField("SortKey", nullptr);
  const FieldPtr forSort = sort->SelfForSort(3);
  const auto* c = dynamic_cast<const FieldContainer*>(forSort.get());
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->ReplaceForSort());
  // Its first use parses again and takes the sort form of the result.
  EXPECT_EQ(forSort->ToString(false, 0), "SortKey sorted 4");
  // A sort form's sort form is the container itself.
  EXPECT_EQ(forSort->SelfForSort(0), forSort);
}

TEST_F(Registry, CopyKeepsTheTextAndCopiesTheCurrentField) {
  const FieldPtr sort = reg.GetField("SortKey", nullptr);
  const FieldPtr copy = sort->Copy();
  const auto* c = dynamic_cast<const FieldContainer*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Expression(), "SortKey");
  EXPECT_NE(c->Current(), sort->Self(nullptr));
  EXPECT_EQ(copy->ToString(false, 0), "SortKey");
}

TEST_F(Registry, FilterKeepsOrderAndDuplicates) {
  const auto flags = std::make_shared<valuefields::Field>(variant::RBool(true));
  EXPECT_EQ(FilterPartIDs(gen::PartIDList{3, 1, 3, 2}, *flags, nullptr),
            (gen::PartIDList{3, 1, 3, 2}));
  const FieldPtr name = reg.GetField("SortX", nullptr);  // a text that is not true
  EXPECT_TRUE(FilterPartIDs(gen::PartIDList{1, 2}, *name, nullptr).empty());
  EXPECT_TRUE(reg.GetField("0", nullptr)->Filter(gen::PartIDList{1, 2}, nullptr).empty());
}

TEST_F(Registry, ConcurrentLookupsAndVersionChanges) {
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    // Paced: a bare spin of atomic writes makes ThreadSanitizer's history grow
    // without bound while the readers run.
    while (!stop) {
      reg.ClearCache();
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const FieldPtr f = reg.GetField("Sort" + std::to_string((i + t) % 50), nullptr);
        EXPECT_EQ(f->ToString(false, 0), "Sort" + std::to_string((i + t) % 50));
      }
    });
  }
  for (auto& r : readers) r.join();
  stop = true;
  changer.join();
}

// ---- The bound of the parse cache ------------------------------------------------

TEST(ParseCache, AFullCacheMakesRoomInsteadOfGrowing) {
  ParseCache cache(8, 1 << 20);
  std::vector<FieldPtr> held;
  for (int i = 0; i < 100; ++i) {
    FieldPtr f = valuefields::NewField(variant::RInt(i));
    held.push_back(f);
    cache.Put("t" + std::to_string(i), f);
    EXPECT_LE(cache.Size(), 8u);
  }
  // The newest texts are there, the oldest left.
  EXPECT_EQ(cache.Get("t99"), held[99]);
  EXPECT_EQ(cache.Get("t0"), nullptr);
  // A field that left the cache stays valid for whoever holds it.
  EXPECT_EQ(Describe(held[0]->GetValue(1, nullptr)), "int:0");
}

TEST(ParseCache, TextsInUseSurviveTurnsOfTheCache) {
  ParseCache cache(8, 1 << 20);
  const FieldPtr hot = valuefields::NewField(variant::RInt(-1));
  cache.Put("hot", hot);
  for (int i = 0; i < 100; ++i) {
    cache.Put("t" + std::to_string(i), valuefields::NewField(variant::RInt(i)));
    // Read at least once per turn (every 4 new texts turn a generation).
    if (i % 3 == 0) {
      ASSERT_EQ(cache.Get("hot"), hot) << i;
    }
  }
  EXPECT_EQ(cache.Get("hot"), hot);
}

TEST(ParseCache, HugeTextsAreBoundedByBytes) {
  ParseCache cache(1000, 1000);
  const std::string big(300, 'x');
  for (int i = 0; i < 20; ++i) {
    cache.Put(big + std::to_string(i), valuefields::NewField(variant::RInt(i)));
    // One generation holds under 500 bytes plus the text that turned it.
    EXPECT_LE(cache.TextBytes(), 1000u + big.size() + 2);
  }
  EXPECT_LE(cache.Size(), 4u);
}

TEST(ParseCache, PutReplaces) {
  ParseCache cache;
  cache.Put("a", valuefields::NewField(variant::RInt(1)));
  const FieldPtr b = valuefields::NewField(variant::RInt(2));
  cache.Put("a", b);
  EXPECT_EQ(cache.Get("a"), b);
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(cache.Get("A"), nullptr);  // keys are exact texts
}

TEST(RegistryCache, ABoundedCacheServesARegistry) {
  Fields reg(nullptr, nullptr, nullptr, 16);
  reg.AddHandler(std::make_shared<valuefields::ValueFields>(), kModeAll, false);
  reg.AddHandler(std::make_shared<unknownfields::UnknownFields>(), kModeAll, true);
  for (int i = 0; i < 1000; ++i) {
    const std::string text = "name" + std::to_string(i);
    EXPECT_EQ(reg.GetField(text, nullptr)->ToString(false, 0), text);
    EXPECT_LE(reg.Cache().Size(), 16u);
  }
}

}  // namespace
}  // namespace omnix::fields
