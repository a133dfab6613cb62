#include "omnixserver/pkg/events/engine/rankings/calculator/pages.h"

#include <algorithm>

namespace omnix::rankings::calculator {

namespace {

const variant::Variant& emptyValue() {
  static const variant::Variant empty;
  return empty;
}

const variant::Variant& valueAt(const SortValues& l, size_t i) {
  return i < l.size() ? l[i] : emptyValue();
}

// The column-wise order shared by pages and groups; 0 when no column decides.
int compareValues(const std::vector<bool>& desc, const SortValues& a, const SortValues& b) {
  for (size_t i = 0; i < desc.size(); ++i) {
    const variant::Variant& va = valueAt(a, i);
    const variant::Variant& vb = valueAt(b, i);
    if (variant::Greater(va, vb, nullptr)) return desc[i] ? -1 : 1;
    if (variant::Less(va, vb, nullptr)) return desc[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace

// ---- rankingPage ----------------------------------------------------------

rankingPage::rankingPage(SortDirections sortDesc, int64_t offset)
    : Offset(offset), sortDesc_(std::move(sortDesc)) {
  // Room for a full page up front: entries never move to new storage, and
  // no position is built before it is used.
  sortValues_.reserve(kPageSize);
}

uint8_t rankingPage::Add(gen::PartID pid, SortValues values) {
  const uint8_t pos = AddToEnd(pid, std::move(values));
  return shift(pos);
}

uint8_t rankingPage::AddToEnd(gen::PartID pid, SortValues values) {
  const uint8_t pos = count_;
  pids_[pos] = pid;
  sortValues_.push_back(std::move(values));
  ++count_;
  return pos;
}

uint8_t rankingPage::Change(uint8_t position, SortValues values) {
  sortValues_[position] = std::move(values);
  return shift(position);
}

void rankingPage::Remove(uint8_t position) {
  for (uint8_t i = position; i + 1 < count_; ++i) pids_[i] = pids_[i + 1];
  sortValues_.erase(sortValues_.begin() + position);
  pids_[count_ - 1] = 0;
  --count_;
}

variant::Variant rankingPage::GetSortValue(uint8_t position, size_t index) const {
  return valueAt(sortValues_[position], index);
}

int rankingPage::compare(uint8_t i1, uint8_t i2) const {
  return compareValues(*sortDesc_, sortValues_[i1], sortValues_[i2]);
}

bool rankingPage::equal(const SortValues& l1, const SortValues& l2) {
  for (size_t i = 0; i < l1.size(); ++i) {
    if (!variant::Equals(l1[i], valueAt(l2, i), false)) return false;
  }
  return true;
}

void rankingPage::swap(uint8_t a, uint8_t b) {
  std::swap(pids_[a], pids_[b]);
  std::swap(sortValues_[a], sortValues_[b]);
}

uint8_t rankingPage::shift(uint8_t line) {
  uint8_t pos = line;
  bool movedBack = false;
  while (pos + 1 < count_) {
    const int c = compare(pos, pos + 1);
    if (c < 0) break;
    // Equal to the next entry: it stays where it is, in neither direction.
    if (c == 0) return pos;
    swap(pos, pos + 1);
    ++pos;
    movedBack = true;
  }
  if (movedBack) return pos;
  while (pos > 0) {
    if (compare(pos - 1, pos) <= 0) break;
    swap(pos - 1, pos);
    --pos;
  }
  return pos;
}

uint8_t rankingPage::TieSubtraction(uint8_t position) const {
  uint8_t n = 0;
  for (int i = static_cast<int>(position) - 1; i >= 0; --i) {
    if (!equal(sortValues_[static_cast<size_t>(i)], sortValues_[position])) break;
    ++n;
  }
  return n;
}

// ---- rankingGroup -----------------------------------------------------------

rankingGroup::rankingGroup(SortValues groupValues, SortDirections sortDesc, bool useTies)
    : useTies_(useTies), groupValues_(std::move(groupValues)), sortDesc_(std::move(sortDesc)) {
  if (!sortDesc_) sortDesc_ = std::make_shared<const std::vector<bool>>();
}

void rankingGroup::appendPage() {
  int64_t offset = 1;
  if (!pages_.empty()) offset = pages_.back()->Offset + pages_.back()->Count();
  pages_.push_back(std::make_unique<rankingPage>(sortDesc_, offset));
}

int rankingGroup::compare(const SortValues& values1, const SortValues& values2, gen::PartID pid1,
                          gen::PartID pid2) const {
  if (int c = compareValues(*sortDesc_, values1, values2); c != 0) return c;
  if (pid1 < pid2) return -1;
  if (pid1 > pid2) return 1;
  return 0;
}

bool rankingGroup::Match(const SortValues& values) const {
  for (size_t i = 0; i < groupValues_.size(); ++i) {
    if (!variant::Equals(groupValues_[i], valueAt(values, i), false)) return false;
  }
  return true;
}

uint8_t rankingGroup::PageSize(int32_t p) const {
  if (p < 0 || p >= PageCount()) return 0;
  return pages_[static_cast<size_t>(p)]->Count();
}

int32_t rankingGroup::findPage(const SortValues& values, gen::PartID pid) {
  if (pages_.empty()) {
    pages_.push_back(std::make_unique<rankingPage>(sortDesc_, 1));
    return 0;
  }
  const int32_t last = PageCount() - 1;
  int32_t candidate = 0;
  for (int32_t p = last; p >= 1; --p) {
    const rankingPage& pg = page(p);
    if (pg.Count() == 0) continue;
    if (compare(pg.GetSortValues(0), values, pg.GetPID(0), pid) <= 0) {
      candidate = p;
      break;
    }
  }
  if (candidate != last) return candidate;
  const rankingPage& lp = page(last);
  if (lp.Count() < kBulkPageFill) return last;
  const uint8_t lastPos = lp.Count() - 1;
  if (compare(lp.GetSortValues(lastPos), values, lp.GetPID(lastPos), pid) >= 1) return last;
  appendPage();
  return last + 1;
}

PagePos rankingGroup::Add(gen::PartID pid, SortValues values) {
  const int32_t p = findPage(values, pid);
  return AddToPage(pid, p, std::move(values));
}

PagePos rankingGroup::AddToPage(gen::PartID pid, int32_t p, SortValues values) {
  const uint8_t pos = page(p).Add(pid, std::move(values));
  for (size_t i = static_cast<size_t>(p) + 1; i < pages_.size(); ++i) ++pages_[i]->Offset;
  return {p, pos};
}

PagePos rankingGroup::AddToEnd(gen::PartID pid, SortValues values) {
  if (pages_.empty() || pages_.back()->Count() >= kBulkPageFill) appendPage();
  const uint8_t pos = pages_.back()->AddToEnd(pid, std::move(values));
  return {PageCount() - 1, pos};
}

bool rankingGroup::SplitPageIfFull(int32_t p) {
  rankingPage& old = page(p);
  if (old.Count() < kPageSize) return false;
  const uint8_t keep = old.Count() / 2;
  auto np = std::make_unique<rankingPage>(sortDesc_, old.Offset + (old.Count() - keep));
  const uint8_t stay = old.Count() - keep;
  for (uint8_t i = stay; i < old.Count(); ++i) {
    np->AddToEnd(old.pids_[i], std::move(old.sortValues_[i]));
    old.pids_[i] = 0;
  }
  old.sortValues_.erase(old.sortValues_.begin() + stay, old.sortValues_.end());
  old.count_ = stay;
  pages_.insert(pages_.begin() + p + 1, std::move(np));
  return true;
}

bool rankingGroup::RemovePageIfEmpty(int32_t p) {
  if (page(p).Count() > 0) return false;
  pages_.erase(pages_.begin() + p);
  return true;
}

void rankingGroup::Remove(int32_t p, uint8_t position) {
  page(p).Remove(position);
  for (size_t i = static_cast<size_t>(p) + 1; i < pages_.size(); ++i) --pages_[i]->Offset;
}

PagePos rankingGroup::Move(gen::PartID pid, int32_t p, uint8_t position, SortValues values) {
  int32_t candidate = p;
  bool steppedBack = false;
  while (candidate > 0) {
    const rankingPage& pg = page(candidate);
    if (pg.Count() > 0 && compare(pg.GetSortValues(0), values, pg.GetPID(0), pid) <= 0) break;
    --candidate;
    steppedBack = true;
  }
  if (!steppedBack) {
    while (candidate < PageCount() - 1) {
      const rankingPage& next = page(candidate + 1);
      if (next.Count() == 0 || compare(next.GetSortValues(0), values, next.GetPID(0), pid) >= 0) {
        break;
      }
      ++candidate;
    }
  }
  if (candidate != p) {
    Remove(p, position);
    return AddToPage(pid, candidate, std::move(values));
  }
  return {p, page(p).Change(position, std::move(values))};
}

int64_t rankingGroup::GetRank(int32_t p, uint8_t position) const {
  const rankingPage* pg = &Page(p);
  int64_t rank = pg->Offset + position;
  if (!useTies_) return rank;
  uint8_t t = pg->TieSubtraction(position);
  rank -= t;
  // The run of tied entries may go on across page borders.
  while (t == position && p > 0) {
    const rankingPage& prev = Page(p - 1);
    if (prev.Count() == 0 || pg->Count() == 0) break;
    const uint8_t last = prev.Count() - 1;
    if (!rankingPage::equal(prev.GetSortValues(last), pg->GetSortValues(0))) break;
    const uint8_t pt = prev.TieSubtraction(last);
    rank -= pt + 1;
    --p;
    pg = &prev;
    t = pt;
    position = last;
  }
  return rank;
}

int64_t rankingGroup::GetRankMax() const {
  if (pages_.empty()) return 0;
  return pages_.back()->Offset + pages_.back()->Count() - 1;
}

gen::PartIDList rankingGroup::GetPIDArray(int64_t rankFrom, int64_t rankTo) const {
  gen::PartIDList out;
  if (rankTo < rankFrom) return out;
  out.reserve(static_cast<size_t>(std::min(GetRankMax(), rankTo - rankFrom + 1)));
  for (int32_t p = 0; p < PageCount(); ++p) {
    const rankingPage& pg = Page(p);
    if (pg.Count() == 0) continue;
    if (GetRank(p, pg.Count() - 1) < rankFrom) continue;
    for (uint8_t i = 0; i < pg.Count(); ++i) {
      const int64_t r = GetRank(p, i);
      if (r > rankTo) break;
      if (r < rankFrom) continue;
      out.push_back(pg.GetPID(i));
    }
  }
  return out;
}

// ---- rankIndex ----------------------------------------------------------------

rankIndexItem rankIndex::Get(gen::PartID pid) const {
  if (pid < 0 || static_cast<size_t>(pid) >= items_.size()) return {};
  return items_[static_cast<size_t>(pid)];
}

void rankIndex::Set(gen::PartID pid, int32_t group, int32_t page, uint8_t position) {
  if (pid < 0) return;
  if (static_cast<size_t>(pid) >= items_.size()) {
    items_.resize(static_cast<size_t>(pid) + kIndexSpare);
  }
  items_[static_cast<size_t>(pid)] = {true, position, group, page};
}

void rankIndex::Delete(gen::PartID pid) {
  if (pid < 0 || static_cast<size_t>(pid) >= items_.size()) return;
  items_[static_cast<size_t>(pid)] = {};
}

void rankIndex::GroupRemoved(int32_t index) {
  for (rankIndexItem& it : items_) {
    if (it.group > index) --it.group;
  }
}

}  // namespace omnix::rankings::calculator
