// Participants, clubs and the formation of teams.
#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <utility>

#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"

namespace omnix::teamscores::calculator {

namespace {

// Result modes: how the members' values of a result make the team value.
constexpr int64_t kModeSum = 0;
constexpr int64_t kModeMin = 1;
constexpr int64_t kModeMax = 2;
constexpr int64_t kModeAverage = 3;
constexpr int64_t kModeCount = 4;
constexpr int64_t kModeCrossCountry = 11;  // MinTotal smallest positive values, then pushers

int64_t resultMode(const model::TeamScore& def, int k) {
  switch (k) {
    case 0:
      return def.ResultMode1;
    case 1:
      return def.ResultMode2;
    case 2:
      return def.ResultMode3;
    default:
      return def.ResultMode4;
  }
}

int32_t teamSex(int64_t women, int64_t men) {
  if (women > 0 && men > 0) return 3;
  if (women > 0) return 2;
  if (men > 0) return 1;
  return 0;
}

}  // namespace

// ---- The state's objects -------------------------------------------------------------

namespace {

// o emptied as a new object, keeping the capacity of the buffers named.
template <class T, class... Buffers>
void emptyKeeping(T& o, Buffers T::*... buffers) {
  auto kept = std::make_tuple(std::move(o.*buffers)...);
  o = T();
  std::apply([&](auto&... b) { ((b.clear()), ...); }, kept);
  std::apply([&](auto&... b) { ((o.*buffers = std::move(b)), ...); }, kept);
}

template <class T>
std::unique_ptr<T> takeSpare(std::vector<std::unique_ptr<T>>& spares) {
  if (spares.empty()) return std::make_unique<T>();
  std::unique_ptr<T> o = std::move(spares.back());
  spares.pop_back();
  return o;
}

}  // namespace

void TeamScore::state::clear() {
  for (auto& c : clubs) {
    for (auto& t : c->teams) {
      if (t) spareTeams.push_back(std::move(t));
    }
    spareClubs.push_back(std::move(c));
  }
  clubs.clear();
  for (auto& g : groups) spareGroups.push_back(std::move(g));
  groups.clear();
  participants.clear();
  valueTable emptied;
  emptied.rows = std::move(values.rows);
  for (auto& column : emptied.rows) column.clear();
  values = std::move(emptied);
  laps.clear();
  formats.clear();
}

std::unique_ptr<club> TeamScore::state::newClub() {
  std::unique_ptr<club> c = takeSpare(spareClubs);
  emptyKeeping(*c, &club::assignValues, &club::membersM, &club::membersF, &club::teams);
  return c;
}

std::unique_ptr<team> TeamScore::state::newTeam() {
  std::unique_ptr<team> t = takeSpare(spareTeams);
  emptyKeeping(*t, &team::membersAll, &team::membersScored);
  return t;
}

std::unique_ptr<group> TeamScore::state::newGroup() {
  std::unique_ptr<group> g = takeSpare(spareGroups);
  emptyKeeping(*g, &group::groupValues, &group::items);
  return g;
}

const memberLaps& TeamScore::state::lapsOf(const participant& p) const {
  static const memberLaps kNone;
  return p.laps >= 0 ? laps[static_cast<size_t>(p.laps)] : kNone;
}

memberLaps& TeamScore::state::ownLaps(participant& p) {
  if (p.laps < 0) {
    p.laps = static_cast<int32_t>(laps.size());
    laps.emplace_back();
  }
  return laps[static_cast<size_t>(p.laps)];
}

// ---- Lookups -----------------------------------------------------------------------

const participant* TeamScore::getParticipant(const state& st, gen::PartID pid) {
  if (pid < 0 || static_cast<size_t>(pid) >= st.participants.size()) return nullptr;
  const participant& p = st.participants[static_cast<size_t>(pid)];
  return p.used ? &p : nullptr;
}

participant* TeamScore::getParticipant(state& st, gen::PartID pid) {
  return const_cast<participant*>(getParticipant(std::as_const(st), pid));
}

participant* TeamScore::getOrCreateParticipant(state& st, gen::PartID pid) {
  const auto i = static_cast<size_t>(pid);
  if (i >= st.participants.size()) st.participants.resize(i + kParticipantsGrowStep);
  participant& p = st.participants[i];
  p.used = true;
  return &p;
}

const participant* TeamScore::getMember(const state& st, gen::PartID pid) {
  const participant* p = getParticipant(st, pid);
  if (p == nullptr || p->clubIndex < 0 || p->teamIndex < 0) return nullptr;
  return p;
}

team* TeamScore::getTeam(const state& st, gen::PartID pid) {
  const participant* p = getMember(st, pid);
  if (p == nullptr || static_cast<size_t>(p->clubIndex) >= st.clubs.size()) return nullptr;
  const club& c = *st.clubs[static_cast<size_t>(p->clubIndex)];
  if (static_cast<size_t>(p->teamIndex) >= c.teams.size()) return nullptr;
  team* t = c.teams[static_cast<size_t>(p->teamIndex)].get();
  return t->complete ? t : nullptr;
}

bool TeamScore::matchValues(const std::vector<variant::Variant>& have,
                            const std::vector<variant::Variant>& want) {
  if (have.size() != want.size()) return false;
  for (size_t i = 0; i < have.size(); ++i) {
    if (!variant::Equals(have[i], want[i], false)) return false;
  }
  return true;
}

int32_t TeamScore::getOrCreateClub(state& st, const std::vector<variant::Variant>& values,
                                   int32_t current) {
  if (current >= 0 && static_cast<size_t>(current) < st.clubs.size() &&
      matchValues(st.clubs[static_cast<size_t>(current)]->assignValues, values)) {
    return current;
  }
  for (size_t c = 0; c < st.clubs.size(); ++c) {
    if (matchValues(st.clubs[c]->assignValues, values)) return static_cast<int32_t>(c);
  }
  std::unique_ptr<club> c = st.newClub();
  c->assignValues = values;
  st.clubs.push_back(std::move(c));
  return static_cast<int32_t>(st.clubs.size() - 1);
}

// ---- Member order ----------------------------------------------------------------------

bool TeamScore::sortsDesc(const model::TeamScore& def, int k) const {
  if (def.LapTimes > 0) return k == 0;  // the laps: more is better
  switch (k) {
    case 0:
      return def.SortDesc1;
    case 1:
      return def.SortDesc2;
    case 2:
      return def.SortDesc3;
    default:
      return false;
  }
}

int TeamScore::compareValues(const variant::Variant& va, const variant::Variant& vb,
                             bool desc) const {
  const bool emptyA = va.IsEmpty(), emptyB = vb.IsEmpty();
  if (!emptyA && emptyB) return -1;
  if (emptyA && !emptyB) return 1;
  if (emptyA) return 0;
  bool less = false;
  const variant::Type kind = va.getType();
  if (kind == vb.getType() && (kind == variant::TypeRDecimal || kind == variant::TypeRInt)) {
    // Two numbers of one kind: what Equals and Less answer, without their
    // general dispatch.
    const int64_t x = kind == variant::TypeRDecimal ? va.AsDecimal().raw : va.AsInt();
    const int64_t y = kind == variant::TypeRDecimal ? vb.AsDecimal().raw : vb.AsInt();
    if (x == y) return 0;
    less = x < y;
  } else {
    if (variant::Equals(va, vb, false)) return 0;
    less = variant::Less(va, vb, collator_.get());
  }
  if (desc) return less ? 1 : -1;
  return less ? -1 : 1;
}

int TeamScore::compare(const work& w, gen::PartID a, gen::PartID b) const {
  if (a == b) return 0;
  const participant* pa = getParticipant(w.st, a);
  const participant* pb = getParticipant(w.st, b);
  if (pa != nullptr && pb != nullptr) {
    const valueTable& vt = w.st.values;
    for (int k = 0; k < 4; ++k) {
      // A value held once is the same for both.
      if (vt.shared[static_cast<size_t>(k)] && pa->hasValues && pb->hasValues) continue;
      const int c = compareValues(vt.at(*pa, k), vt.at(*pb, k), sortsDesc(w.def, k));
      if (c != 0) return c;
    }
  }
  return a < b ? -1 : 1;
}

namespace {

// The sort key of a member: its exact values of the results held per row.
struct memberKey {
  std::array<int64_t, 4> value;  // raw decimal or whole number
  uint8_t present = 0;           // bit k: result k has a value
  gen::PartID pid = 0;           // the last tie-break
};

}  // namespace

void TeamScore::orderMembers(work& w, std::vector<gen::PartID>& members, int32_t withTime) {
  // The members with a value in result 1 first, in member order; the others
  // after them in the order they came, as one insertion at a time leaves them.
  const valueTable& vt = w.st.values;
  std::vector<memberKey> keys;
  keys.reserve(static_cast<size_t>(withTime));
  w.taken.clear();
  for (gen::PartID pid : members) {
    const participant& p = w.st.participants[static_cast<size_t>(pid)];
    if (vt.at(p, 0).IsEmpty()) {
      w.taken.push_back(pid);
      continue;
    }
    memberKey key;
    key.pid = pid;
    for (size_t k = 0; k < 4; ++k) {
      key.value[k] = 0;
      if (vt.shared[k]) continue;
      const variant::Variant& v = vt.at(p, static_cast<int>(k));
      if (v.IsEmpty()) continue;
      key.present |= static_cast<uint8_t>(1u << k);
      key.value[k] = v.getType() == variant::TypeRDecimal ? v.AsDecimal().raw : v.AsInt();
    }
    keys.push_back(key);
  }
  std::array<bool, 4> desc{};
  for (int k = 0; k < 4; ++k) desc[static_cast<size_t>(k)] = sortsDesc(w.def, k);
  std::sort(keys.begin(), keys.end(), [&](const memberKey& a, const memberKey& b) {
    for (size_t k = 0; k < 4; ++k) {
      const bool hasA = (a.present >> k) & 1u, hasB = (b.present >> k) & 1u;
      if (hasA != hasB) return hasA;
      if (!hasA || a.value[k] == b.value[k]) continue;
      return desc[k] ? a.value[k] > b.value[k] : a.value[k] < b.value[k];
    }
    return a.pid < b.pid;
  });
  size_t i = 0;
  for (const memberKey& key : keys) members[i++] = key.pid;
  for (gen::PartID pid : w.taken) members[i++] = pid;
}

// ---- Members of a club -------------------------------------------------------------------

namespace {

// Moves the member at position i forward while the one before orders after it.
template <class Cmp>
void moveForward(std::vector<gen::PartID>& members, size_t i, Cmp cmp) {
  while (i > 0 && cmp(members[i - 1], members[i]) > 0) {
    std::swap(members[i - 1], members[i]);
    --i;
  }
}

}  // namespace

void TeamScore::insertInitial(work& w, int32_t clubIndex, gen::PartID pid, bool female,
                              bool hasValue) {
  club& c = *w.st.clubs[static_cast<size_t>(clubIndex)];
  getOrCreateParticipant(w.st, pid)->female = female;
  std::vector<gen::PartID>& members = female ? c.membersF : c.membersM;
  members.push_back(pid);
  if (!hasValue) return;
  ++(female ? c.countWithTimeF : c.countWithTimeM);
  moveForward(members, members.size() - 1,
              [&](gen::PartID a, gen::PartID b) { return compare(w, a, b); });
}

void TeamScore::insertChange(work& w, int32_t clubIndex, gen::PartID pid) {
  club& c = *w.st.clubs[static_cast<size_t>(clubIndex)];
  removeFromMembers(w, c, pid);
  const participant* p = getParticipant(w.st, pid);
  std::vector<gen::PartID>& members = p->female ? c.membersF : c.membersM;
  members.push_back(pid);
  moveForward(members, members.size() - 1,
              [&](gen::PartID a, gen::PartID b) { return compare(w, a, b); });
  if (!w.st.values.at(*p, 0).IsEmpty()) ++(p->female ? c.countWithTimeF : c.countWithTimeM);
  checkTeams(w, clubIndex);
}

void TeamScore::removeFromMembers(work&, club& c, gen::PartID pid) {
  auto take = [&](std::vector<gen::PartID>& members, int32_t& count) {
    auto it = std::find(members.begin(), members.end(), pid);
    if (it == members.end()) return false;
    if (it - members.begin() < count) --count;
    members.erase(it);
    return true;
  };
  if (!take(c.membersF, c.countWithTimeF)) take(c.membersM, c.countWithTimeM);
}

void TeamScore::remove(work& w, int32_t clubIndex, gen::PartID pid) {
  club& c = *w.st.clubs[static_cast<size_t>(clubIndex)];
  removeFromMembers(w, c, pid);
  if (participant* p = getParticipant(w.st, pid)) {
    // Cleared: no club, team, values or laps; the row and the lap entry stay
    // with it for reuse.
    const participant was = *p;
    *p = participant();
    p->used = true;
    p->female = was.female;
    p->row = was.row;
    p->laps = was.laps;
    if (was.laps >= 0) w.st.laps[static_cast<size_t>(was.laps)] = memberLaps();
  }
  checkTeams(w, clubIndex);
}

// ---- Team formation --------------------------------------------------------------------------

void TeamScore::checkTeams(work& w, int32_t clubIndex) {
  const model::TeamScore& def = w.def;
  club& c = *w.st.clubs[static_cast<size_t>(clubIndex)];
  auto cmp = [&](gen::PartID a, gen::PartID b) { return compare(w, a, b); };
  // Members the formation no longer takes must not keep pointing at a team.
  for (const auto* list : {&c.membersM, &c.membersF}) {
    for (gen::PartID pid : *list) {
      if (participant* p = getParticipant(w.st, pid)) p->teamIndex = -1;
    }
  }
  int32_t posM = 0, posF = 0;
  int64_t t = 0;
  while (true) {
    if (def.MaxTeams != 0 && t >= def.MaxTeams && t != 0) break;
    std::vector<gen::PartID>& taken = w.taken;
    taken.clear();
    int64_t noF = 0, noM = 0;
    int32_t f = posF, m = posM;
    auto takeF = [&] {
      const gen::PartID pid = c.membersF[static_cast<size_t>(f++)];
      taken.push_back(pid);
      getOrCreateParticipant(w.st, pid)->teamIndex = static_cast<int32_t>(t);
      ++noF;
    };
    auto takeM = [&] {
      const gen::PartID pid = c.membersM[static_cast<size_t>(m++)];
      taken.push_back(pid);
      getOrCreateParticipant(w.st, pid)->teamIndex = static_cast<int32_t>(t);
      ++noM;
    };
    while (noF < def.MinFemale && f < c.countWithTimeF) takeF();
    while (noF + noM < def.MaxTotal && noF < def.MaxFemale && f < c.countWithTimeF) {
      if (m < c.countWithTimeM &&
          cmp(c.membersF[static_cast<size_t>(f)], c.membersM[static_cast<size_t>(m)]) >= 0) {
        takeM();
      } else {
        takeF();
      }
    }
    while (noF + noM < def.MaxTotal && m < c.countWithTimeM) takeM();
    if (noF == 0 && noM == 0) break;

    const auto ti = static_cast<size_t>(t);
    if (c.teams.size() <= ti) c.teams.resize(ti + 1);
    if (!c.teams[ti]) c.teams[ti] = w.st.newTeam();
    team& tm = *c.teams[ti];
    tm.indStartM = posM;
    tm.indEndM = m - 1;
    tm.indStartF = posF;
    tm.indEndF = f - 1;
    tm.indEndMAdd = tm.indEndFAdd = -1;
    tm.membersAll.assign(taken.begin(), taken.end());
    tm.membersScored.assign(taken.begin(), taken.end());
    posM = m;
    posF = f;
    tm.complete = noF >= def.MinFemale && noF + noM >= def.MinTotal;
    if (tm.complete) computeTeamValues(w, c, tm, m, f);
    tm.sexScored = tm.sexAll = teamSex(noF, noM);
    tm.teamNumber = t + 1;
    tm.numberOfMembersScored = tm.numberOfMembers = noF + noM;
    tm.numberOfWomenScored = tm.numberOfWomen = noF;
    c.membersUsedF = f;
    c.membersUsedM = m;
    if (!tm.complete) {
      if (tm.rank > 0 && tm.groupIndex >= 0) {
        deleteTeam(def, w.st, *w.st.groups[static_cast<size_t>(tm.groupIndex)], tm.rank);
      }
      ++t;
      break;
    }
    computeLapTimes(w, c, tm);
    tm.groupIndex = insertChangeTeam(w, clubIndex, static_cast<int32_t>(t));
    sortTeamMembers(w, c, tm);
    ++t;
  }
  // Teams this formation no longer forms stay in the list, but count as
  // incomplete: no member points at them, and the member lists and the
  // additional members must not take them up.
  for (size_t i = static_cast<size_t>(t); i < c.teams.size(); ++i) {
    team* old = c.teams[i].get();
    if (old == nullptr) continue;
    if (old->rank > 0 && old->groupIndex >= 0) {
      deleteTeam(def, w.st, *w.st.groups[static_cast<size_t>(old->groupIndex)], old->rank);
    }
    old->complete = false;
  }
  c.membersUsedM = posM;
  c.membersUsedF = posF;
  if (def.MaxTeams < 0 && !c.teams.empty() && c.teams[0] && c.teams[0]->complete) {
    team& tm = *c.teams[0];
    if (def.MaxTeams == -2) {
      c.membersUsedF = static_cast<int32_t>(c.membersF.size());
      c.membersUsedM = static_cast<int32_t>(c.membersM.size());
    } else if (def.MaxTeams == -1) {
      c.membersUsedF = c.countWithTimeF;
      c.membersUsedM = c.countWithTimeM;
    } else {
      c.membersUsedF = tm.indEndF + 1;
      c.membersUsedM = tm.indEndM + 1;
    }
    for (int32_t i = tm.indEndM + 1; i < c.membersUsedM; ++i) {
      const gen::PartID pid = c.membersM[static_cast<size_t>(i)];
      tm.membersAll.push_back(pid);
      getOrCreateParticipant(w.st, pid)->teamIndex = 0;
      if (tm.sexAll == 2) tm.sexAll = 3;
    }
    for (int32_t i = tm.indEndF + 1; i < c.membersUsedF; ++i) {
      const gen::PartID pid = c.membersF[static_cast<size_t>(i)];
      tm.membersAll.push_back(pid);
      getOrCreateParticipant(w.st, pid)->teamIndex = 0;
      if (tm.sexAll == 1) tm.sexAll = 3;
    }
    tm.indEndFAdd = c.membersUsedF - 1;
    tm.indEndMAdd = c.membersUsedM - 1;
    tm.numberOfWomen = std::max(0, tm.indEndFAdd - tm.indStartF + 1);
    tm.numberOfMembers = tm.numberOfWomen + std::max(0, tm.indEndMAdd - tm.indStartM + 1);
    sortTeamMembers(w, c, tm);
  }
}

void TeamScore::computeTeamValues(work& w, club& c, team& t, int32_t m, int32_t f) {
  const model::TeamScore& def = w.def;
  const int64_t scored = (m - t.indStartM) + (f - t.indStartF);
  std::array<int64_t, 4> modes{};
  std::array<decimal::Decimal, 4> v{};
  std::array<std::vector<decimal::Decimal>, 4> collected;
  for (size_t k = 0; k < 4; ++k) {
    modes[k] = resultMode(def, static_cast<int>(k));
    if (modes[k] == kModeMin) v[k] = decimal::Decimal(std::numeric_limits<int64_t>::max());
    if (modes[k] == kModeMax) v[k] = decimal::Decimal(std::numeric_limits<int64_t>::min());
  }
  const std::array<decimal::Decimal, 4> start = v;
  // The lap computation makes values 1 and 2 in lap mode.
  const size_t firstK = def.LapTimes >= 1 ? 2 : 0;
  // One visit per member, all four values at once.
  auto add = [&](gen::PartID pid) {
    const participant* p = getParticipant(w.st, pid);
    if (p == nullptr) return;
    for (size_t k = firstK; k < 4; ++k) {
      const variant::Variant& val = w.st.values.at(*p, static_cast<int>(4 + k));
      if (val.IsEmpty()) continue;
      const decimal::Decimal d = val.toDecimal();
      switch (modes[k]) {
        case kModeSum:
        case kModeAverage:
          v[k] = v[k] + d;
          break;
        case kModeMin:
          if (d < v[k]) v[k] = d;
          break;
        case kModeMax:
          if (d > v[k]) v[k] = d;
          break;
        case kModeCount:
          v[k] = v[k] + decimal::Decimal::FromInt(1);
          break;
        case kModeCrossCountry:
          if (d.raw > 0) collected[k].push_back(d);
          break;
        default:
          break;
      }
    }
  };
  for (int32_t i = t.indStartM; i < m; ++i) add(c.membersM[static_cast<size_t>(i)]);
  for (int32_t i = t.indStartF; i < f; ++i) add(c.membersF[static_cast<size_t>(i)]);
  for (size_t k = 0; k < 4; ++k) {
    const int64_t mode = modes[k];
    std::vector<decimal::Decimal> pushers;
    if ((mode == kModeMin || mode == kModeMax) && v[k] == start[k]) v[k] = decimal::Decimal();
    if (mode == kModeAverage) v[k] = v[k].DivDecimal(decimal::Decimal::FromInt(scored));
    if (mode == kModeCrossCountry) {
      std::vector<decimal::Decimal>& all = collected[k];
      if (static_cast<int64_t>(all.size()) < def.MinTotal) {
        v[k] = decimal::Decimal();
        pushers = std::move(all);
      } else {
        std::sort(all.begin(), all.end());
        const auto n = static_cast<size_t>(std::max<int64_t>(def.MinTotal, 0));
        for (size_t i = 0; i < n; ++i) v[k] = v[k] + all[i];
        pushers.assign(all.begin() + static_cast<std::ptrdiff_t>(n), all.end());
      }
    }
    t.times[k] = teamTime{v[k], std::move(pushers)};
  }
  // The texts are made when read, with the formats of this step.
  t.formats = stepFormats(w);
  t.lapValues = false;
}

void TeamScore::sortTeamMembers(work& w, club&, team& t) {
  const auto& sortFields = w.rf.teamSortFields;
  if (sortFields.empty()) {
    std::sort(t.membersAll.begin(), t.membersAll.end(),
              [&](gen::PartID a, gen::PartID b) { return compare(w, a, b) < 0; });
    return;
  }
  // The sort values of every member once, then a total order over them.
  std::vector<std::vector<variant::Variant>> vals(t.membersAll.size());
  for (size_t i = 0; i < t.membersAll.size(); ++i) {
    for (const fields::FieldPtr& f : sortFields) {
      vals[i].push_back(f->GetValue(t.membersAll[i], w.env));
    }
  }
  std::vector<size_t> order(t.membersAll.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t s = 0; s < sortFields.size(); ++s) {
      const variant::Variant& va = vals[a][s];
      const variant::Variant& vb = vals[b][s];
      if (variant::Equals(va, vb, false)) continue;
      if (w.rf.teamSortDesc[s]) return variant::Greater(va, vb, collator_.get());
      return variant::Less(va, vb, collator_.get());
    }
    return t.membersAll[a] < t.membersAll[b];
  });
  std::vector<gen::PartID> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(t.membersAll[i]);
  t.membersAll = std::move(sorted);
}

// ---- Hand-over to the groups ---------------------------------------------------------------

int32_t TeamScore::insertChangeTeam(work& w, int32_t clubIndex, int32_t teamIndex) {
  club& c = *w.st.clubs[static_cast<size_t>(clubIndex)];
  team& t = *c.teams[static_cast<size_t>(teamIndex)];
  gen::PartID firstPID = 0;
  for (gen::PartID p : t.membersScored) firstPID = std::max(firstPID, p);
  std::vector<variant::Variant> values;
  values.reserve(w.rf.groupFields.size());
  for (const fields::FieldPtr& f : w.rf.groupFields) values.push_back(f->GetValue(firstPID, w.env));
  if (w.initial) {
    const int32_t gi = getOrCreateGroup(w.st, values);
    groupItem it;
    it.clubIndex = clubIndex;
    it.teamIndex = teamIndex;
    it.times = t.times;
    it.firstPID = firstPID;
    w.st.groups[static_cast<size_t>(gi)]->items.push_back(std::move(it));
    return gi;
  }
  int32_t gi = t.groupIndex;
  int64_t oldRank = t.rank;
  if (gi < 0 || static_cast<size_t>(gi) >= w.st.groups.size()) {
    gi = getOrCreateGroup(w.st, values);
    oldRank = 0;
  } else if (!matchValues(w.st.groups[static_cast<size_t>(gi)]->groupValues, values)) {
    const int32_t newGroup = getOrCreateGroup(w.st, values);
    if (oldRank > 0) deleteTeam(w.def, w.st, *w.st.groups[static_cast<size_t>(gi)], oldRank);
    gi = newGroup;
    oldRank = 0;
  }
  insertChangeTeamInGroup(w.def, w.st, *w.st.groups[static_cast<size_t>(gi)], firstPID, clubIndex,
                          oldRank, teamIndex, t.times);
  return gi;
}

}  // namespace omnix::teamscores::calculator
