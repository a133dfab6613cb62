#include "omnixserver/pkg/events/engine/indexes/index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "model/variant/convert.h"
#include "model/variant/list.h"

namespace omnix::engine {

using variant::Variant;

namespace {

// Texts up to this length are lower-cased on the stack when they are ASCII.
constexpr size_t kStackText = 64;
// Slots of the smallest table.
constexpr size_t kMinSlots = 16;
// Integers placed by their own value that need more probe steps than this
// to find a free slot crowd together: the table then scrambles them.
constexpr size_t kMaxIntRun = 32;

}  // namespace

namespace {

// Whether a text is ASCII and whether it holds an upper-case letter.
struct textCase {
  bool ascii = true;
  bool upper = false;
};
textCase caseOf(std::string_view s) {
  // Eight bytes at a time: a byte of ASCII is at least 'A' when adding 0x3F
  // sets its high bit, and above 'Z' when adding 0x25 does; no sum carries
  // into the next byte while every byte is below 0x80.
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t high = 0;
  uint64_t upper = 0;
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, std::min<size_t>(8, s.size() - i));
    high |= w & kHigh;
    upper |= (w + 0x3F3F3F3F3F3F3F3FULL) & ~(w + 0x2525252525252525ULL) & kHigh;
  }
  return {high == 0, upper != 0};
}

}  // namespace

namespace {

// The compare form of a text whose case is tc.
Variant lowerText(std::string_view s, textCase tc) {
  if (!tc.ascii) return variant::RString(helpers::ToLower(s));
  if (s.size() > kStackText) return variant::RString(helpers::ToLower(s));
  char buf[kStackText];
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    buf[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return variant::RString(std::string_view(buf, s.size()));
}

}  // namespace

Variant CompareValue(const Variant& v) {
  if (v.getType() != variant::TypeRString) return v;
  const std::string_view s = v.AsText();
  const textCase tc = caseOf(s);
  if (tc.ascii && !tc.upper) return v;  // already in compare form
  return lowerText(s, tc);
}

// ---- Keys ------------------------------------------------------------------------

namespace {

// Spreads the bits of an integer over the whole word, so that the table's
// bucket choice sees every bit of keys such as day numbers or decimals.
size_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<size_t>(x);
}

// The high and low halves of a 128-bit product folded together.
uint64_t mum(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}
uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
uint64_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A hash of a text in the manner of wyhash: the texts filed in indexes are
// mostly short (names, codes), which this hashes in a few multiplications
// without a loop or a call.
uint64_t hashText(std::string_view s) {
  constexpr uint64_t k0 = 0xa0761d6478bd642fULL;
  constexpr uint64_t k1 = 0xe7037ed1a0b428dbULL;
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t seed = k0 ^ n;
  uint64_t a = 0;
  uint64_t b = 0;
  if (n <= 16) {
    if (n >= 8) {
      a = load64(p);
      b = load64(p + n - 8);
    } else if (n >= 4) {
      a = load32(p);
      b = load32(p + n - 4);
    } else if (n > 0) {
      a = static_cast<uint64_t>(static_cast<unsigned char>(p[0])) << 16 |
          static_cast<uint64_t>(static_cast<unsigned char>(p[n >> 1])) << 8 |
          static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    size_t i = 0;
    for (; i + 16 < n; i += 16) seed = mum(load64(p + i) ^ k1, load64(p + i + 8) ^ seed);
    a = load64(p + n - 16);
    b = load64(p + n - 8);
  }
  return mum(k1 ^ n, mum(a ^ k1, b ^ seed));
}

// Byte equality, without a call for the short texts most keys are.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const size_t n = a.size();
  if (n >= 8 && n <= 16) {
    return load64(a.data()) == load64(b.data()) &&
           load64(a.data() + n - 8) == load64(b.data() + n - 8);
  }
  return a == b;
}

}  // namespace

uint64_t Index::hashOf(const Variant& v) {
  const uint64_t kind = static_cast<uint64_t>(v.getType());
  switch (v.getType()) {
    case variant::TypeRString:
      return hashText(v.AsText());
    case variant::TypeRBool:
      return mix(kind << 32 | (v.AsBool() ? 1 : 0));
    case variant::TypeRInt:
      return mix(static_cast<uint64_t>(v.AsInt()) ^ kind);
    case variant::TypeRFloat: {
      double f = v.AsFloat64();
      if (f == 0) f = 0;                                                // -0 is 0
      if (std::isnan(f)) f = std::numeric_limits<double>::quiet_NaN();  // one NaN
      return mix(std::bit_cast<uint64_t>(f) ^ kind);
    }
    case variant::TypeRDecimal:
      return mix(static_cast<uint64_t>(v.AsDecimal().raw) ^ kind);
    case variant::TypeRDate:
      return mix(static_cast<uint64_t>(v.AsDate().DaysSinceEpoch()) ^ kind);
    case variant::TypeRDateTime: {
      const date::Time t = v.AsDateTime().ToTime();
      return mix((static_cast<uint64_t>(t.Unix()) * 1'000'000'007ULL +
                  static_cast<uint64_t>(t.Nanosecond())) ^
                 kind);
    }
    default:
      return mix(kind);
  }
}

bool Index::sameKey(const Variant& a, const Variant& b) {
  if (a.getType() != b.getType()) return false;
  switch (a.getType()) {
    case variant::TypeEmpty:
      return true;
    case variant::TypeRBool:
      return a.AsBool() == b.AsBool();
    case variant::TypeRString:
      return sameText(a.AsText(), b.AsText());
    case variant::TypeRInt:
      return a.AsInt() == b.AsInt();
    case variant::TypeRFloat: {
      const double x = a.AsFloat64();
      const double y = b.AsFloat64();
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case variant::TypeRDecimal:
      return a.AsDecimal() == b.AsDecimal();
    case variant::TypeRDate:
      return variant::IdenticalDate(a.AsDate(), b.AsDate());
    case variant::TypeRDateTime:
      return variant::IdenticalDateTime(a.AsDateTime(), b.AsDateTime());
    default:
      return false;
  }
}

inline size_t Index::place(uint64_t h, bool intKey) const {
  // Integers (bibs, IDs, codes) mostly come in runs: placed by their own
  // value, neighbours sit in neighbouring slots and lookups in order read
  // memory in order. Values that crowd into few places (multiples of a
  // power of two) make the table scramble them instead.
  if (intKey) return scrambleInts_ ? mix(h) : h;
  return h;
}

template <class Same>
const Index::slot* Index::probe(uint64_t h, bool intKey, Same&& same) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = place(h, intKey) & mask;; i = (i + 1) & mask) {
    const slot& s = slots_[i];
    if (s.entry == 0) return nullptr;
    if (s.hash == h && s.IntKey() == intKey && same(s)) return &s;
  }
}

inline const Index::slot* Index::locateInt(int64_t x) const {
  return probe(static_cast<uint64_t>(x), true, [](const slot&) { return true; });
}

uint64_t Index::slotHash(const Variant& key) {
  // An integer is its own hash: with the slot's integer mark it identifies
  // the value, so its probe never reads the key. place() spreads it when
  // needed.
  if (key.getType() == variant::TypeRInt) return static_cast<uint64_t>(key.AsInt());
  return hashOf(key);
}

const Index::slot* Index::locate(const Variant& key) const {
  switch (key.getType()) {
    case variant::TypeRString:
      return locateText(key.AsText());
    case variant::TypeRInt:
      return locateInt(key.AsInt());
    default:
      return probe(hashOf(key), false,
                   [&](const slot& s) { return sameKey(entries_[s.Entry() - 1].key, key); });
  }
}

const Index::slot* Index::locateText(std::string_view text) const {
  return probe(hashText(text), false, [&](const slot& s) {
    const Variant& k = entries_[s.Entry() - 1].key;
    return k.getType() == variant::TypeRString && sameText(k.AsText(), text);
  });
}

size_t Index::insertSlot(std::vector<slot>& table, const slot& s) {
  const size_t mask = table.size() - 1;
  size_t i = place(s.hash, s.IntKey()) & mask;
  size_t steps = 0;
  while (table[i].entry != 0) {
    i = (i + 1) & mask;
    ++steps;
  }
  table[i] = s;
  slotOf_[s.Entry() - 1] = static_cast<uint32_t>(i);
  return steps;
}

void Index::refill(size_t size) {
  std::vector<slot> table(size);
  size_t longest = 0;
  for (const slot& s : slots_) {
    if (s.entry != 0) longest = std::max(longest, insertSlot(table, s));
  }
  slots_ = std::move(table);
  if (longest > kMaxIntRun && !scrambleInts_) scramble();
}

void Index::scramble() {
  scrambleInts_ = true;
  refill(slots_.size());
}

uint32_t Index::entryOf(const Variant& key) {
  if (const slot* s = locate(key)) return s->Entry() - 1;
  // At most half full, so that a probe ends soon.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    refill(std::max<size_t>(kMinSlots, slots_.size() * 2));
  }
  entries_.push_back({key, {}});
  slotOf_.push_back(0);
  const bool intKey = key.getType() == variant::TypeRInt;
  const slot s{slotHash(key), static_cast<uint32_t>(entries_.size()) | (intKey ? kIntKey : 0u), -1};
  if (insertSlot(slots_, s) > kMaxIntRun && intKey && !scrambleInts_) scramble();
  return static_cast<uint32_t>(entries_.size() - 1);
}

void Index::setFirst(uint32_t e) { slots_[slotOf_[e]].first = entries_[e].bucket.first; }

void Index::valueBucket::Remove(gen::PartID pid) {
  auto it = std::find(PIDs.begin(), PIDs.end(), pid);
  if (it == PIDs.end()) return;
  PIDs.erase(it);
  first = PIDs.empty() ? -1 : PIDs[0];
}

// ---- Life --------------------------------------------------------------------------

Index::Index(fields::FieldPtr field, std::string key, std::shared_ptr<gen::PartIDs> partIDs,
             dependencies::Dependencies* deps, std::shared_ptr<gen::LogAugmentor> la,
             IndexClock clock)
    : field_(std::move(field)),
      key_(std::move(key)),
      partIDs_(std::move(partIDs)),
      deps_(deps),
      la_(la != nullptr ? std::move(la) : gen::NewLogAugmentor()),
      clock_(clock) {
  touch();
}

void Index::registerSelf(const std::shared_ptr<Index>& self) {
  if (deps_ == nullptr) {
    log::Info().Msg("Warning, Dependencies nil, should only happen in testing", *la_);
    return;
  }
  entityID_ = deps_->RegisterEntity("Index_" + key_, "", self);
  deps_->Listeners().AddParticipantAddedListener(self);
  deps_->Listeners().AddParticipantDeletedListener(self);
}

void Index::unregisterSelf() {
  if (deps_ == nullptr) {
    log::Info().Msg("Warning, Dependencies nil, should only happen in testing", *la_);
    return;
  }
  deps_->UnregisterEntity(entityID_);
  deps_->Listeners().RemoveParticipantAddedListener(this);
  deps_->Listeners().RemoveParticipantDeletedListener(this);
}

void Index::reset() {
  scrambleInts_ = false;
  pidFinder_.clear();
  slots_.clear();
  entries_.clear();
  slotOf_.clear();
}

void Index::destroyLocked() {
  reset();
  if (!destroyed_) {
    destroyed_ = true;
    unregisterSelf();
  }
}

void Index::Destroy() {
  std::unique_lock lock(mux_);
  destroyLocked();
}

bool Index::DestroyIfUnused() {
  // An index in use is never waited for: the lock is taken only for one
  // that looks idle, and then it is looked at again.
  if (!idle()) return false;
  std::unique_lock lock(mux_);
  if (!idle()) return false;
  destroyLocked();
  return true;
}

// ---- Filing --------------------------------------------------------------------

void Index::file(gen::PartID pid, const Variant& key) {
  // Temporary copies (negative numbers) are never members of an index.
  if (pid <= 0) return;
  const uint32_t e = entryOf(key);
  const size_t p = static_cast<size_t>(pid);
  if (p >= pidFinder_.size()) pidFinder_.resize(std::max(p + 1, pidFinder_.size() * 2));
  if (uint32_t old = pidFinder_[p]; old != 0) {
    if (old - 1 == e) return;
    entries_[old - 1].bucket.Remove(pid);
    setFirst(old - 1);
  }
  entries_[e].bucket.Add(pid);
  setFirst(e);
  pidFinder_[p] = e + 1;
}

void Index::recalc() {
  reset();
  hasMixedValuesTypes_ = false;
  const gen::PartIDList pids = partIDs_ != nullptr ? partIDs_->AllPIDs() : gen::PartIDList{};
  if (pids.empty()) return;
  const variant::RList values = field_->GetValueMulti(pids, nullptr);
  // A field owes one value per participant; a short answer counts as empty values.
  const size_t n = std::min(pids.size(), values.size());
  if (n > 0) valueType_ = values.Item(0).getType();
  const bool mayMix = values.Kind() == variant::ListKind::kVariant;
  variant::Type previous = valueType_;
  for (size_t i = 0; i < pids.size(); ++i) {
    const Variant v = i < n ? CompareValue(values.Item(static_cast<int64_t>(i))) : Variant();
    if (mayMix && i > 0 && v.getType() != previous) hasMixedValuesTypes_ = true;
    previous = v.getType();
    file(pids[i], v);
  }
}

void Index::insertChange(gen::PartID pid) {
  const Variant v = CompareValue(field_->GetValue(pid, nullptr));
  if (entries_.empty()) {
    valueType_ = v.getType();
  } else if (!hasMixedValuesTypes_ && v.getType() != valueType_) {
    hasMixedValuesTypes_ = true;
  }
  file(pid, v);
}

std::shared_ptr<const dependency::Dependency> Index::GetDependency() {
  auto d = std::make_shared<dependency::Dependency>();
  field_->AddDependency(*d);
  return d;
}

void Index::Update(gen::PartIDList pids) {
  rpanic::Handler("Index.Update").Run([&] {
    std::unique_lock lock(mux_);
    if (destroyed_) return;
    for (gen::PartID pid : pids) {
      if (pid == 0) {
        recalc();
        return;
      }
      insertChange(pid);
    }
  });
}

errors::Error Index::OnParticipantAdded(gen::PartID pid) {
  std::unique_lock lock(mux_);
  if (!destroyed_) insertChange(pid);
  return nullptr;
}

errors::Error Index::OnParticipantDeleted(const gen::PartIDList& pids) {
  std::unique_lock lock(mux_);
  if (pids.empty()) {
    reset();
    return nullptr;
  }
  for (gen::PartID pid : pids) {
    if (pid <= 0 || static_cast<size_t>(pid) >= pidFinder_.size()) continue;
    uint32_t& e = pidFinder_[static_cast<size_t>(pid)];
    if (e == 0) continue;
    entries_[e - 1].bucket.Remove(pid);
    setFirst(e - 1);
    e = 0;
  }
  return nullptr;
}

// ---- Lookups -----------------------------------------------------------------------

namespace {

// A searched text in compare form, made without allocating for the texts
// most lookups are: a short ASCII text is lower-cased into a buffer of the
// key and probed as bytes; a Variant of it is made only when every key must
// be compared.
class searchKey {
 public:
  explicit searchKey(const Variant& v) : value_(&v) {
    const std::string_view s = v.AsText();
    const textCase tc = caseOf(s);
    if (tc.ascii && !tc.upper) {
      text_ = s;
    } else if (tc.ascii && s.size() <= kStackText) {
      for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        buf_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
      text_ = std::string_view(buf_, s.size());
      lowered_ = true;
    } else {
      text_ = long_.emplace(helpers::ToLower(s));
      lowered_ = true;
    }
  }
  searchKey(const searchKey&) = delete;
  searchKey& operator=(const searchKey&) = delete;

  static variant::Type kind() { return variant::TypeRString; }
  static constexpr bool isText() { return true; }
  // The text in compare form.
  std::string_view text() const { return text_; }
  // The value in compare form.
  const Variant& value() const {
    if (!lowered_) return *value_;
    if (!madeValue_) madeValue_ = variant::RString(text_);
    return *madeValue_;
  }

 private:
  const Variant* value_;   // the value searched
  std::string_view text_;  // a text's compare form
  bool lowered_ = false;   // text_ differs from the value's own text
  char buf_[kStackText];   // the lower-cased bytes of a short ASCII text
  // Made only when needed, so that the common lookup builds and destroys
  // neither.
  std::optional<std::string> long_;           // the lower-cased form of any other text
  mutable std::optional<Variant> madeValue_;  // value() of a lowered text
};

}  // namespace

namespace {

// A searched value that is no text: its compare form is the value itself.
class plainKey {
 public:
  explicit plainKey(const Variant& v) : value_(v) {}
  variant::Type kind() const { return value_.getType(); }
  static constexpr bool isText() { return false; }
  std::string_view text() const { return {}; }
  const Variant& value() const { return value_; }

 private:
  const Variant& value_;  // the value searched
};

}  // namespace

template <class K>
const Index::slot* Index::locateKey(const K& key) const {
  if (key.isText()) return locateText(key.text());
  const Variant& v = key.value();
  // Integers, the most common kind of index, probe here without a call.
  if (v.getType() == variant::TypeRInt) return locateInt(v.AsInt());
  return locate(v);
}

template <class K, class Fn>
void Index::forEqualBuckets(const K& key, Fn&& fn) const {
  if (!needsScan(key.kind())) {
    if (const slot* s = locateKey(key)) fn(entries_[s->Entry() - 1].bucket);
    return;
  }
  const Variant& v = key.value();
  for (const entry& e : entries_) {
    if (variant::Equals(e.key, v, true) && !fn(e.bucket)) return;
  }
}

template <class K>
Index::Found Index::findFirst(const K& key) const {
  ReadMostlyLock::SharedGuard lock(mux_);
  noteUse();
  return findFirstLocked(key);
}

template <class K>
Index::Found Index::findFirstLocked(const K& key) const {
  // The bucket of the value itself first, whatever the kinds.
  if (const slot* own = locateKey(key)) {
    if (own->first != -1) return {own->first, true};
  }
  if (!needsScan(key.kind())) return {};
  Found out;
  forEqualBuckets(key, [&](const valueBucket& b) {
    auto [pid, ok] = b.GetFirst();
    if (ok) out = {pid, true};
    return !ok;
  });
  return out;
}

Index::Found Index::findFirstInt(const Variant& value) const {
  ReadMostlyLock::SharedGuard lock(mux_);
  noteUse();
  // In an index of integers the probe reads the slots alone; anything else
  // is left to the general lookup, out of this path.
  if (needsScan(variant::TypeRInt)) return findFirstOther(value);
  const slot* s = locateInt(value.AsInt());
  return s != nullptr && s->first != -1 ? Found{s->first, true} : Found{};
}

Index::Found Index::findFirstOther(const Variant& value) const {
  return findFirstLocked(plainKey(value));
}

template <class K>
gen::PartIDList Index::getEqualArray(const K& key) const {
  ReadMostlyLock::SharedGuard lock(mux_);
  noteUse();
  gen::PartIDList out;
  forEqualBuckets(key, [&](const valueBucket& b) {
    out.insert(out.end(), b.PIDs.begin(), b.PIDs.end());
    return true;
  });
  return out;
}

template <class K>
int64_t Index::getEqualCount(const K& key) const {
  ReadMostlyLock::SharedGuard lock(mux_);
  noteUse();
  int64_t n = 0;
  forEqualBuckets(key, [&](const valueBucket& b) {
    n += static_cast<int64_t>(b.Length());
    return true;
  });
  return n;
}

// Texts are put in compare form before the lock is taken; other values are
// searched as they are.
Index::Found Index::FindFirst(const Variant& value) const {
  if (value.getType() == variant::TypeRInt) return findFirstInt(value);
  if (value.getType() != variant::TypeRString) return findFirst(plainKey(value));
  return findFirst(searchKey(value));
}

gen::PartIDList Index::GetEqualArray(const Variant& value) const {
  if (value.getType() != variant::TypeRString) return getEqualArray(plainKey(value));
  return getEqualArray(searchKey(value));
}

int64_t Index::GetEqualCount(const Variant& value) const {
  if (value.getType() != variant::TypeRString) return getEqualCount(plainKey(value));
  return getEqualCount(searchKey(value));
}

}  // namespace omnix::engine
