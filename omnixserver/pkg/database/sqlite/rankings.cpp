#include "omnixserver/pkg/database/sqlite/rankings.h"

#include <vector>

namespace omnix::sqlite {

namespace {

// Entry i of the list, or the empty value when the list is shorter.
template <class T>
T EntryOr(const std::vector<T>& list, size_t i) {
  return i < list.size() ? T(list[i]) : T();
}

}  // namespace

rankingSQL newRankSQL(const model::Ranking& r) {
  rankingSQL s;
  s.ID = r.ID;
  s.Name = r.Name;
  s.UseTies = r.UseTies;
  s.Filter = r.Filter;
  s.ContestSort = r.ContestSort;
  s.GroupName = r.GroupName;
  s.Group1 = EntryOr(r.Group, 0);
  s.Group2 = EntryOr(r.Group, 1);
  s.Group3 = EntryOr(r.Group, 2);
  s.Group4 = EntryOr(r.Group, 3);
  s.Sort1 = EntryOr(r.Sort, 0);
  s.Sort2 = EntryOr(r.Sort, 1);
  s.Sort3 = EntryOr(r.Sort, 2);
  s.Sort4 = EntryOr(r.Sort, 3);
  s.SortDesc1 = EntryOr(r.SortDesc, 0);
  s.SortDesc2 = EntryOr(r.SortDesc, 1);
  s.SortDesc3 = EntryOr(r.SortDesc, 2);
  s.SortDesc4 = EntryOr(r.SortDesc, 3);
  return s;
}

model::Ranking rankingSQL::model() const {
  model::Ranking r;
  r.ID = ID;
  r.Name = Name;
  r.Group = {Group1, Group2, Group3, Group4};
  r.Sort = {Sort1, Sort2, Sort3, Sort4};
  r.SortDesc = {SortDesc1, SortDesc2, SortDesc3, SortDesc4};
  r.UseTies = UseTies;
  r.Filter = Filter;
  r.ContestSort = ContestSort;
  r.GroupName = GroupName;
  return r;
}

}  // namespace omnix::sqlite
