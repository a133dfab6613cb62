// Groups of teams and the ranking inside them.
#include <algorithm>

#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"

namespace omnix::teamscores::calculator {

int32_t TeamScore::getOrCreateGroup(state& st, const std::vector<variant::Variant>& values) {
  for (size_t g = 0; g < st.groups.size(); ++g) {
    if (matchValues(st.groups[g]->groupValues, values)) return static_cast<int32_t>(g);
  }
  std::unique_ptr<group> g = st.newGroup();
  g->groupValues = values;
  st.groups.push_back(std::move(g));
  return static_cast<int32_t>(st.groups.size() - 1);
}

int TeamScore::compareItems(const model::TeamScore& def, const groupItem& a,
                            const groupItem& b) const {
  for (int k = 0; k < 4; ++k) {
    const teamTime& ta = a.times[static_cast<size_t>(k)];
    const teamTime& tb = b.times[static_cast<size_t>(k)];
    if (ta.time != tb.time) {
      const bool aFirst = sortsDesc(def, k) ? ta.time > tb.time : ta.time < tb.time;
      return aFirst ? -1 : 1;
    }
    // Equal values: the team with more pushers, or smaller ones, goes first
    // (always ascending, whatever the direction of the value).
    for (size_t j = 0;; ++j) {
      const bool hasA = j < ta.xcPushers.size();
      const bool hasB = j < tb.xcPushers.size();
      if (!hasA && !hasB) break;
      if (!hasA) return 1;
      if (!hasB) return -1;
      if (ta.xcPushers[j] != tb.xcPushers[j]) return ta.xcPushers[j] < tb.xcPushers[j] ? -1 : 1;
    }
  }
  if (a.firstPID == b.firstPID) return 0;
  return a.firstPID < b.firstPID ? -1 : 1;
}

int64_t TeamScore::calcDisplayRank(const model::TeamScore& def, const group& g, size_t p) const {
  if (!def.UseTies) return static_cast<int64_t>(p) + 1;
  auto same = [&](const groupItem& a, const groupItem& b) {
    for (size_t k = 0; k < 3; ++k) {
      if (a.times[k].time != b.times[k].time) return false;
    }
    return true;
  };
  while (p > 0 && same(g.items[p], g.items[p - 1])) --p;
  return static_cast<int64_t>(p) + 1;
}

void TeamScore::setTeamRank(const model::TeamScore& def, state& st, group& g, size_t p) {
  const groupItem& it = g.items[p];
  team& t = *st.clubs[static_cast<size_t>(it.clubIndex)]->teams[static_cast<size_t>(it.teamIndex)];
  t.rank = static_cast<int64_t>(p) + 1;
  t.displayRank = calcDisplayRank(def, g, p);
}

void TeamScore::sortAndRank(const model::TeamScore& def, state& st, group& g) {
  std::sort(g.items.begin(), g.items.end(),
            [&](const groupItem& a, const groupItem& b) { return compareItems(def, a, b) < 0; });
  for (size_t p = 0; p < g.items.size(); ++p) setTeamRank(def, st, g, p);
}

void TeamScore::insertChangeTeamInGroup(const model::TeamScore& def, state& st, group& g,
                                        gen::PartID firstPID, int32_t clubIndex, int64_t oldRank,
                                        int32_t teamIndex, const teamTimes& times) {
  const auto n = static_cast<int64_t>(g.items.size());
  const bool isNew = oldRank <= 0 || oldRank > n ||
                     g.items[static_cast<size_t>(oldRank - 1)].clubIndex != clubIndex;
  if (isNew) {
    g.items.emplace_back();
    oldRank = static_cast<int64_t>(g.items.size());
  }
  const auto old = static_cast<size_t>(oldRank - 1);
  groupItem& it = g.items[old];
  it.clubIndex = clubIndex;
  it.teamIndex = teamIndex;
  it.times = times;
  it.firstPID = firstPID;
  size_t pos = old;
  while (pos > 0 && compareItems(def, g.items[pos - 1], g.items[pos]) > 0) {
    std::swap(g.items[pos - 1], g.items[pos]);
    --pos;
  }
  if (pos == old) {
    while (pos + 1 < g.items.size() && compareItems(def, g.items[pos], g.items[pos + 1]) > 0) {
      std::swap(g.items[pos], g.items[pos + 1]);
      ++pos;
    }
  }
  // The ranks of every position from the first one touched on: with ties a
  // team's new values also change the ranks shown behind it, even when it
  // keeps its place.
  for (size_t p = std::min(pos, old); p < g.items.size(); ++p) setTeamRank(def, st, g, p);
}

void TeamScore::deleteTeam(const model::TeamScore& def, state& st, group& g, int64_t rank) {
  if (rank <= 0 || rank > static_cast<int64_t>(g.items.size())) return;
  const auto at = static_cast<size_t>(rank - 1);
  const groupItem& it = g.items[at];
  team& t = *st.clubs[static_cast<size_t>(it.clubIndex)]->teams[static_cast<size_t>(it.teamIndex)];
  t.rank = 0;
  t.displayRank = 0;
  g.items.erase(g.items.begin() + static_cast<std::ptrdiff_t>(at));
  for (size_t p = at; p < g.items.size(); ++p) setTeamRank(def, st, g, p);
}

team* TeamScore::getPrevTeam(const state& st, gen::PartID pid) {
  const team* t = getTeam(st, pid);
  if (t == nullptr || t->groupIndex < 0 || t->rank <= 1) return nullptr;
  const group& g = *st.groups[static_cast<size_t>(t->groupIndex)];
  if (t->rank - 2 >= static_cast<int64_t>(g.items.size())) return nullptr;
  const groupItem& it = g.items[static_cast<size_t>(t->rank - 2)];
  return st.clubs[static_cast<size_t>(it.clubIndex)]
      ->teams[static_cast<size_t>(it.teamIndex)]
      .get();
}

team* TeamScore::getTopTeam(const state& st, gen::PartID pid) {
  const team* t = getTeam(st, pid);
  if (t == nullptr || t->groupIndex < 0 || t->rank <= 0) return nullptr;
  const group& g = *st.groups[static_cast<size_t>(t->groupIndex)];
  if (g.items.empty()) return nullptr;
  const groupItem& it = g.items[0];
  return st.clubs[static_cast<size_t>(it.clubIndex)]
      ->teams[static_cast<size_t>(it.teamIndex)]
      .get();
}

}  // namespace omnix::teamscores::calculator
