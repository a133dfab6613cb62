#include "omnixserver/pkg/events/engine/fields/functions/result_range_frame.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/results/results.h"

namespace omnix::functions::resultrange {

Range Resolve(engine::Results* results, const variant::RList& from, const variant::RList& to,
              size_t rows) {
  Range r;
  r.from = from.ToInt();
  r.to = to.ToInt();
  if (rows == 0 || results == nullptr) return r;
  r.ids = ExistingIDs(results, r.from.Min(), r.to.Max());
  return r;
}

std::vector<int64_t> ExistingIDs(engine::Results* results, int64_t lo, int64_t hi) {
  std::vector<int64_t> ids;
  if (results == nullptr || hi < lo || hi < 0) return ids;
  if (lo <= 0) ids.push_back(0);
  auto [defs, err] = results->Get();
  if (err) {
    log::Warn().Err(err, "GetIDsFromTo failed");
    return ids;
  }
  for (const auto& def : defs) {
    if (def && def->ID >= lo && def->ID <= hi && def->ID >= 0) ids.push_back(def->ID);
  }
  // A stored definition numbered 0 would list T0 twice; it is one result.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

variant::StringList ResultNames(engine::Results* results, const variant::IntList& ids) {
  variant::StringList names(ids.size());
  if (results == nullptr || ids.empty()) return names;
  auto [defs, err] = results->Get();
  if (err) return names;
  std::unordered_map<int64_t, const std::string*> byID;
  byID.reserve(defs.size());
  for (const auto& def : defs) {
    if (def) byID.emplace(def->ID, &def->Name);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] < 0) continue;
    if (auto it = byID.find(ids[i]); it != byID.end()) names[i] = *it->second;
  }
  return names;
}

Times ReadAll(engine::Results* results, const gen::PartIDList& pids, const Range& r,
              bool formatTimes, gen::GetValueEnv* env) {
  if (results == nullptr || r.ids.empty() || pids.empty()) return {};
  return results->GetTimesExt(pids, r.ids, formatTimes, env);
}

std::vector<Candidate> Gather(const Range& r, const Times& t, size_t row) {
  std::vector<Candidate> out;
  for (size_t k = 0; k < r.ids.size(); ++k) {
    if (!r.Has(row, r.ids[k])) continue;
    if (const times::Time* time = TimeAt(t, k, row)) out.push_back({r.ids[k], time});
  }
  return out;
}

std::vector<Candidate> Window(std::vector<Candidate> c, int64_t bestFrom, int64_t bestTo,
                              bool desc) {
  // Equal times keep their ascending result IDs: not required, but it makes
  // the window of tied times the same on every run.
  std::stable_sort(c.begin(), c.end(), [desc](const Candidate& a, const Candidate& b) {
    return desc ? b.time->DecimalTime < a.time->DecimalTime
                : a.time->DecimalTime < b.time->DecimalTime;
  });
  const int64_t first = std::max<int64_t>(bestFrom, 1);
  const int64_t last = std::min<int64_t>(bestTo, static_cast<int64_t>(c.size()));
  if (first > last) return {};
  return std::vector<Candidate>(c.begin() + (first - 1), c.begin() + last);
}

Picks PickFirstLast(engine::Results* results, const gen::PartIDList& pids, const Range& r,
                    bool last, const variant::IntList* nth, bool formatTimes,
                    gen::GetValueEnv* env) {
  const size_t n = pids.size();
  Picks out(n);
  if (results == nullptr || n == 0) return out;
  std::vector<int64_t> counted(n, 0);
  // A row is done once settled, or once the walk has passed its range.
  std::vector<bool> done(n, false);
  size_t open = n;
  for (size_t i = 0; i < n; ++i) {
    if (r.from[i] > r.to[i]) {
      done[i] = true;
      --open;
    }
  }
  for (size_t step = 0; step < r.ids.size() && open > 0; ++step) {
    const int64_t id = last ? r.ids[r.ids.size() - 1 - step] : r.ids[step];
    bool wanted = false;
    for (size_t i = 0; i < n; ++i) {
      if (done[i]) continue;
      if (last ? id < r.from[i] : id > r.to[i]) {
        done[i] = true;
        --open;
      } else if (r.Has(i, id)) {
        wanted = true;
      }
    }
    if (!wanted) continue;
    // One result at a time: the near end of the range often settles every
    // row, and then nothing further is read.
    const Times t = results->GetTimesExt(pids, {id}, formatTimes, env);
    for (size_t i = 0; i < n; ++i) {
      if (done[i] || !r.Has(i, id)) continue;
      const times::Time* time = TimeAt(t, 0, i);
      if (time == nullptr) continue;
      ++counted[i];
      if (nth == nullptr || counted[i] >= (*nth)[i]) {
        out[i] = Pick{id, *time};
        done[i] = true;
        --open;
      }
    }
  }
  return out;
}

std::optional<Pick> PickByID(std::span<const Candidate> window, bool last) {
  const Candidate* best = nullptr;
  for (const Candidate& c : window) {
    if (best == nullptr || (last ? c.id > best->id : c.id < best->id)) best = &c;
  }
  if (best == nullptr) return std::nullopt;
  return Pick{best->id, *best->time};
}

std::optional<Pick> PickByTime(std::span<const Candidate> c, bool max) {
  const Candidate* best = nullptr;
  for (const Candidate& x : c) {
    if (best == nullptr) {
      best = &x;
      continue;
    }
    const decimal::Decimal t = x.time->DecimalTime;
    if (max ? t > best->time->DecimalTime : t < best->time->DecimalTime) best = &x;
  }
  if (best == nullptr) return std::nullopt;
  return Pick{best->id, *best->time};
}

Form FormOf(Shape s, size_t params) {
  switch (s) {
    case Shape::kBounds4:
      return params >= 4 ? Form::kBounds : Form::kEmpty;
    case Shape::kBounds3:
      return params >= 3 ? Form::kBounds : Form::kEmpty;
    case Shape::kRange:
    case Shape::kFirstLast:
      break;
  }
  if (params < 2) return Form::kEmpty;
  if (params <= 3) return Form::kPlain;
  if (s == Shape::kFirstLast && params >= 6) return Form::kNth;
  return Form::kBest;
}

Best BestParams(const std::vector<variant::RList>& vals, size_t rows) {
  Best b;
  b.from = vals.size() > 2 ? vals[2].ToInt() : variant::IntList(rows);
  b.to = vals.size() > 3 ? vals[3].ToInt() : variant::IntList(rows);
  b.desc = vals.size() > 4 ? vals[4].ToBool() : variant::BoolList(rows);
  return b;
}

Picks PickRows(engine::Results* results, const gen::PartIDList& pids,
               const std::vector<variant::RList>& vals, Form form, PickKind kind, bool formatTimes,
               gen::GetValueEnv* env) {
  const size_t n = pids.size();
  if (form == Form::kEmpty || vals.size() < 2 || n == 0) return Picks(n);
  const Range r = Resolve(results, vals[0], vals[1], n);
  const bool firstLast = kind == PickKind::kFirst || kind == PickKind::kLast;
  const bool last = kind == PickKind::kLast;
  if (firstLast && form == Form::kPlain) {
    return PickFirstLast(results, pids, r, last, nullptr, formatTimes, env);
  }
  if (firstLast && form == Form::kNth) {
    const variant::IntList nth = vals[5].ToInt();
    return PickFirstLast(results, pids, r, last, &nth, formatTimes, env);
  }
  Picks out(n);
  const Times t = ReadAll(results, pids, r, formatTimes, env);
  if (t.empty()) return out;
  const bool max =
      kind == PickKind::kMax || kind == PickKind::kMaxIf || kind == PickKind::kMaxBelow;
  if (form == Form::kBest) {
    const Best b = BestParams(vals, n);
    for (size_t i = 0; i < n; ++i) {
      const std::vector<Candidate> w = Window(Gather(r, t, i), b.from[i], b.to[i], b.desc[i]);
      out[i] = firstLast ? PickByID(w, last) : PickByTime(w, max);
    }
    return out;
  }
  if (form == Form::kBounds) {
    const variant::DecimalList lower = vals[2].ToDecimal();
    const variant::DecimalList upper = kind == PickKind::kMaxBelow ? lower : vals[3].ToDecimal();
    for (size_t i = 0; i < n; ++i) {
      std::vector<Candidate> c = Gather(r, t, i);
      std::erase_if(c, [&](const Candidate& x) {
        const decimal::Decimal d = x.time->DecimalTime;
        if (kind == PickKind::kMaxBelow) return !(d < upper[i]);
        return d < lower[i] || upper[i] < d;
      });
      out[i] = PickByTime(c, max);
    }
    return out;
  }
  for (size_t i = 0; i < n; ++i) out[i] = PickByTime(Gather(r, t, i), max);
  return out;
}

ConstRange PossibleRange(std::span<const fields::FieldPtr> params) {
  if (params.size() < 2 || !params[0] || !params[1]) return {};
  const variant::RList lo = params[0]->PossibleValues(0);
  const variant::RList hi = params[1]->PossibleValues(0);
  if (lo.IsAbsent() || hi.IsAbsent()) return {};
  return {lo.ToInt().Min(), hi.ToInt().Max(), true};
}

namespace {

void addIDs(dependency::Dependency& d, const engine::Results::EntityIDList& e) {
  d.AddEntities(e.ids);
  if (e.interRecord) d.InterRecordDependency = true;
}

// T0 is a calculator of its own beside the stored definitions: ranges from
// 0 read it, so their values follow its times too.
void addT0(engine::Results* results, dependency::Dependency& d) {
  addIDs(d, results->EntityIDs({calculator::kT0}));
}

}  // namespace

void AddAllResults(engine::Results* results, dependency::Dependency& d) {
  addIDs(d, results->EntityIDsAllResults());
  addT0(results, d);
  d.AlreadyHasAllResults = true;
}

void AddRangeDependency(engine::Results* results, dependency::Dependency& d,
                        std::span<const fields::FieldPtr> params, size_t minParams) {
  if (results == nullptr || params.size() < minParams || d.AlreadyHasAllResults) return;
  const ConstRange c = PossibleRange(params);
  if (!c.ok) {
    AddAllResults(results, d);
    return;
  }
  addIDs(d, results->EntityIDsFromTo(c.lo, c.hi));
  if (c.lo <= 0 && c.hi >= 0) addT0(results, d);
}

}  // namespace omnix::functions::resultrange
