// Column-wise evaluation of several fields for one participant list.
#include "omnixserver/pkg/events/engine/fields/arrayeval.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/rpanic/rpanic.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/column_tasks.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"

namespace omnix::fields {

namespace {

// The task names under which a column's faults are logged.
constexpr const char* kMultiEvalTask = "arrayeval.MultiEvalArray";
constexpr const char* kMultiEvalSimpleTask = "arrayeval.MultiEvalArraySimple";

// The repetition placeholder of multiplied lists (exact, case-sensitive).
constexpr std::string_view kPlaceholder = "{n}";

std::string withNumber(std::string_view text, int64_t n) {
  const std::string number = std::to_string(n);
  std::string out;
  out.reserve(text.size() + number.size());
  size_t from = 0;
  for (size_t at = text.find(kPlaceholder); at != std::string_view::npos;
       at = text.find(kPlaceholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(number);
    from = at + kPlaceholder.size();
  }
  out.append(text.substr(from));
  return out;
}

// Equal for the position map: same kind and same value, texts byte for byte.
bool sameValue(const variant::Variant& a, const variant::Variant& b) {
  return a.getType() == b.getType() && a.equals(b, true);
}

FieldPtr resolve(Fields& reg, std::string_view text) {
  FieldPtr f = reg.GetField(text, nullptr);
  if (!f) throw std::invalid_argument(helpers::Sprintf("no field for column %q", text));
  return f;
}

// The column text t for the rows of pids, with the placeholder rule.
variant::RList evalColumn(Fields& reg, const std::string& t, const gen::PartIDList& pids,
                          std::span<const int64_t> ns, gen::GetValueEnv* env) {
  if (ns.empty() || t.find(kPlaceholder) == std::string::npos) {
    return resolve(reg, t)->GetValueMulti(pids, env);
  }
  if (ns.size() > pids.size()) {
    throw std::invalid_argument(helpers::Sprintf("column %q: %d repetition numbers for %d rows", t,
                                                 ns.size(), pids.size()));
  }
  for (int64_t n : ns) {
    if (n < 0)
      throw std::invalid_argument(helpers::Sprintf("column %q: repetition number %d", t, n));
  }
  const size_t rows = pids.size();
  if (ns.size() == 1 && rows > 1) {
    // Every participant occupies k consecutive rows: variant n fills the
    // n-th row of each block.
    const int64_t k = ns[0];
    if (k <= 0) throw std::invalid_argument(helpers::Sprintf("column %q: block size %d", t, k));
    const size_t blockSize = static_cast<size_t>(k);
    const size_t blocks = rows / blockSize;
    variant::VariantList out(rows);
    // With no whole block every row stays empty, and nothing is evaluated:
    // a k far beyond the row count must not cost k evaluations.
    if (blocks == 0) return out;
    gen::PartIDList firsts(blocks);
    for (size_t i = 0; i < blocks; ++i) firsts[i] = pids[i * blockSize];
    for (size_t n = 1; n <= blockSize; ++n) {
      const variant::RList v =
          resolve(reg, withNumber(t, static_cast<int64_t>(n)))->GetValueMulti(firsts, env);
      for (size_t i = 0; i < blocks; ++i) {
        out[i * blockSize + n - 1] = v.Item(static_cast<int64_t>(i));
      }
    }
    return out;
  }
  if (t == kPlaceholder) {
    if (ns.size() == rows) return variant::IntList(std::vector<int64_t>(ns.begin(), ns.end()));
    // Rows beyond the numbers stay empty, as they do for every other column.
    variant::VariantList out(rows);
    for (size_t i = 0; i < ns.size(); ++i) out[i] = variant::RInt(ns[i]);
    return out;
  }
  // Group the rows by their number; each variant is evaluated once for the
  // participants of its group. Numbers that no row has are skipped (their
  // group is empty), so one large number costs one evaluation, not one per
  // number below it.
  std::map<int64_t, std::vector<size_t>> groups;
  for (size_t i = 0; i < ns.size(); ++i) groups[ns[i]].push_back(i);
  variant::VariantList out(rows);
  for (const auto& [n, members] : groups) {
    gen::PartIDList group(members.size());
    for (size_t j = 0; j < members.size(); ++j) group[j] = pids[members[j]];
    const variant::RList v = resolve(reg, withNumber(t, n))->GetValueMulti(group, env);
    for (size_t j = 0; j < members.size(); ++j) {
      out[members[j]] = v.Item(static_cast<int64_t>(j));
    }
  }
  return out;
}

variant::RList evalField(const FieldPtr& f, const gen::PartIDList& pids, gen::GetValueEnv* env) {
  if (!f) return variant::NewVariantList(pids.size());
  return f->GetValueMulti(pids, env);
}

int64_t elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

gen::PositionMap PositionMapFor(std::span<const variant::RList> columns, int64_t n,
                                const gen::PartIDList& pids) {
  gen::PositionMap m;
  if (n < 0 || static_cast<size_t>(n) > columns.size()) return m;
  const size_t lead = static_cast<size_t>(n);
  std::vector<variant::Variant> prev(lead);
  int64_t c = 0;
  for (size_t row = 0; row < pids.size(); ++row) {
    bool changed = false;
    for (size_t j = 0; j < lead; ++j) {
      if (columns[j].IsAbsent()) {
        changed = true;
        continue;
      }
      variant::Variant v = columns[j].Item(static_cast<int64_t>(row));
      if (!sameValue(v, prev[j])) {
        changed = true;
        prev[j] = std::move(v);
      }
    }
    if (changed) c = 0;
    ++c;
    m.emplace(pids[row], c);  // a repeated participant keeps its first row's number
  }
  return m;
}

log::Entry RegistryAugmenter::AugmentLog(log::Entry e) const {
  return augmentor != nullptr ? augmentor->AugmentLog(std::move(e)) : e;
}

std::vector<variant::RList> Fields::MultiEvalArray(const gen::PartIDList& pids,
                                                   std::span<const std::string> columns,
                                                   std::span<const int64_t> ns,
                                                   gen::GetValueEnv* env) {
  const auto start = std::chrono::steady_clock::now();
  const size_t count = columns.size();
  std::vector<variant::RList> out(count);
  // Per column: the number of leading columns a position column groups by,
  // -1 for the other columns.
  std::vector<int64_t> positionIndex(count, -1);

  RunColumnTasks(count, [&](size_t i) {
    try {
      const FieldPtr f = resolve(*this, columns[i]);
      if (const PositionX px = f->HasPositionX(nullptr); px.ok && px.n >= 0) {
        positionIndex[i] = px.n;  // needs the other columns first
        return;
      }
      const std::shared_ptr<gen::GetValueEnv> own = gen::Copy(env);
      out[i] = evalColumn(*this, columns[i], pids, ns, own.get());
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      rpanic::HandlerWithAfterFunc(kMultiEvalTask, [&] {
        out[i] = variant::NewVariantList(pids.size());
      }).Recover();
    }
  });

  // Position columns, in column order, so that one may group by an earlier
  // one. The map goes into the caller's context, where it stays.
  std::shared_ptr<gen::GetValueEnv> fresh;
  gen::GetValueEnv* passEnv = env;
  for (size_t i = 0; i < count; ++i) {
    if (positionIndex[i] < 0) continue;
    if (passEnv == nullptr) passEnv = (fresh = gen::NewGetValueEnv()).get();
    passEnv->PositionXList =
        std::make_shared<const gen::PositionMap>(PositionMapFor(out, positionIndex[i], pids));
    out[i] = resolve(*this, columns[i])->GetValueMulti(pids, passEnv);
  }

  if (log::Entry e = log::Info()) {
    e.Msg(helpers::Sprintf("MultiEval for %d records, %d columns in %d ms", pids.size(), count,
                           elapsedMs(start)),
          RegistryAugmenter{logAugmentor_.get()}, gen::EnvAugmenter{env});
  }
  return out;
}

std::vector<variant::RList> Fields::MultiEvalArraySimple(const gen::PartIDList& pids,
                                                         std::span<const FieldPtr> fields,
                                                         gen::GetValueEnv* env) {
  const auto start = std::chrono::steady_clock::now();
  const size_t count = fields.size();
  std::vector<variant::RList> out(count);
  if (count == 1) {
    out[0] = evalField(fields[0], pids, env);
  } else {
    RunColumnTasks(count, [&](size_t i) {
      try {
        const std::shared_ptr<gen::GetValueEnv> own = gen::Copy(env);
        out[i] = evalField(fields[i], pids, own.get());
      } catch (abi::__forced_unwind&) {
        throw;
      } catch (...) {
        rpanic::HandlerWithAfterFunc(kMultiEvalSimpleTask, [&] {
          out[i] = variant::NewVariantList(pids.size());
        }).Recover();
      }
    });
  }
  if (log::Entry e = log::Info()) {
    e.Msg(helpers::Sprintf("MultiEvalSimple for %d records, %d columns in %d ms", pids.size(),
                           count, elapsedMs(start)),
          RegistryAugmenter{logAugmentor_.get()}, gen::EnvAugmenter{env});
  }
  return out;
}

}  // namespace omnix::fields
