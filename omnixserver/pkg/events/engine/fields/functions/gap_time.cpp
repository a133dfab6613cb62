#include "omnixserver/pkg/events/engine/fields/functions/gap_time.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/rankings/rankings.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::functions {

namespace {

// Whom a gap is measured to.
enum class GapTo {
  kTop,   // the group's first position
  kPrev,  // the position before
  kNext,  // the position after
  kLast,  // the group's last position
};

std::vector<int64_t> toIDs(const variant::RList& l) {
  const variant::IntList ints = l.ToInt();
  return std::vector<int64_t>(ints.begin(), ints.end());
}

// The evaluated parameters of one call.
struct GapParams {
  std::vector<int64_t> resultIDs;  // per row
  std::vector<int64_t> rankIDs;    // per row
  variant::StringList refTexts;    // per row; empty list when not given
  variant::StringList formats;     // per row; empty list when not given
  variant::StringList prefixes;    // per row; empty list when not given
};

class FuncGapTime : public NamedFunction {
 public:
  FuncGapTime(std::string_view name, const Services& s, GapTo to)
      : NamedFunction(name),
        fields_(s.Fields),
        results_(s.Results),
        rankings_(s.Rankings),
        to_(to) {}

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override {
    if (params.size() < 2) return;
    if (results_ != nullptr) {
      const variant::RList possible = params[0] ? params[0]->PossibleValues(0) : variant::RList();
      engine::Results::EntityIDList ids;
      if (!possible.IsAbsent() && possible.Len() > 0) {
        const std::vector<int64_t> v = toIDs(possible);
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        ids = results_->EntityIDsFromTo(*lo, *hi);
      } else {
        ids = results_->EntityIDsAllResults();
      }
      d.AddEntities(ids.ids);
      if (ids.interRecord) d.InterRecordDependency = true;
    }
    if (rankings_ != nullptr) {
      const variant::RList possible = params[1] ? params[1]->PossibleValues(0) : variant::RList();
      const std::vector<int64_t> ids = !possible.IsAbsent() ? rankings_->EntityIDs(toIDs(possible))
                                                            : rankings_->EntityIDsAllRankings();
      d.AddEntities(ids);
    }
    // A gap always reads another participant.
    d.InterRecordDependency = true;
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().size() < 2) return variant::NewVariantList(n);
    std::vector<variant::RList> vals = params.EvalParams(pids, env);
    GapParams p;
    p.resultIDs = toIDs(vals[0]);
    p.rankIDs = toIDs(vals[1]);
    if (vals.size() > 2) p.refTexts = vals[2].ToString();
    if (vals.size() > 3) p.formats = vals[3].ToString();
    if (vals.size() > 4) p.prefixes = vals[4].ToString();
    variant::StringList out(n);
    if (n == 0 || fields_ == nullptr || results_ == nullptr || rankings_ == nullptr) return out;

    // The usual list column uses one result and one ranking: all rows are
    // read at once. Otherwise the rows are read in sets of equal IDs.
    bool uniform = true;
    for (size_t i = 1; i < n && uniform; ++i) {
      uniform = p.resultIDs[i] == p.resultIDs[0] && p.rankIDs[i] == p.rankIDs[0];
    }
    GapFormatCache formats;
    if (uniform) {
      std::vector<size_t> rows(n);
      for (size_t i = 0; i < n; ++i) rows[i] = i;
      evalRows(pids, rows, p, formats, out, env);
      return out;
    }
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> sets;
    for (size_t i = 0; i < n; ++i) sets[{p.resultIDs[i], p.rankIDs[i]}].push_back(i);
    for (const auto& [key, rows] : sets) evalRows(pids, rows, p, formats, out, env);
    return out;
  }

 private:
  // The rounded time field of the result; null where the result has none.
  fields::FieldPtr timeField(int64_t resultID) const {
    // The special results below 0 have no field name of their own.
    if (resultID < 0 || !results_->GetCalculator(resultID).found) return nullptr;
    const std::string id = std::to_string(resultID);
    if (fields::FieldPtr f = known("Time" + id + ".Rounded")) return f;
    // Without a result field kind in the chain the same values come from
    // the rounded sub-field of T.
    return known("T(" + id + ").Rounded");
  }

  fields::FieldPtr known(const std::string& name) const {
    fields::FieldPtr f = fields_->GetField(name, nullptr);
    if (!f) return nullptr;
    fields::FieldPtr self = f->Self(nullptr);
    if (!self || dynamic_cast<const unknownfields::Field*>(self.get()) != nullptr) return nullptr;
    return f;
  }

  // The rows (indexes into pids) that share one result and one ranking.
  void evalRows(const gen::PartIDList& pids, const std::vector<size_t>& rows, const GapParams& p,
                GapFormatCache& formats, variant::StringList& out, gen::GetValueEnv* env) const {
    const size_t first = rows.front();
    engine::FoundRanking r = rankings_->GetCalculatorWithEnv(p.rankIDs[first], env);
    if (!r.found || !r.ranking) return;
    const fields::FieldPtr field = timeField(p.resultIDs[first]);
    if (!field) return;
    gen::PartIDList sub;
    sub.reserve(rows.size());
    for (size_t i : rows) sub.push_back(pids[i]);
    engine::RankingPtr ranking = r.ranking;

    const variant::RList own = field->GetValueMulti(sub, env);
    gen::PartIDList refPIDs;
    variant::IntList ranks;
    variant::IntList maxRanks;
    variant::RList ref;
    switch (to_) {
      case GapTo::kTop:
        refPIDs = ranking->GetTopPosPID(sub, env);
        ref = ranking->GetTopPosFieldValueMulti(sub, *field, env);
        break;
      case GapTo::kLast:
        refPIDs = ranking->GetLastPosPID(sub, env);
        ref = ranking->GetLastPosFieldValueMulti(sub, *field, env);
        break;
      case GapTo::kPrev:
        ranks = ranking->GetRanks(sub, env);
        ref = ranking->GetPrevPosFieldValueMulti(sub, *field, env);
        break;
      case GapTo::kNext:
        ranks = ranking->GetRanks(sub, env);
        maxRanks = ranking->GetMaxRanks(sub, env);
        ref = ranking->GetNextPosFieldValueMulti(sub, *field, env);
        break;
    }
    const variant::RList diff = own.Minus(ref);

    for (size_t k = 0; k < rows.size(); ++k) {
      const size_t row = rows[k];
      const variant::Variant d =
          k < diff.size() ? diff.Item(static_cast<int64_t>(k)) : variant::Variant();
      bool reference = false;
      if (to_ == GapTo::kTop || to_ == GapTo::kLast) {
        if (k >= refPIDs.size() || refPIDs[k] <= 0) continue;
        if (d.IsEmpty()) continue;
        reference = refPIDs[k] == sub[k];
      } else {
        const int64_t rank = k < ranks.size() ? ranks[k] : 0;
        if (rank <= 0) continue;
        reference = to_ == GapTo::kPrev ? rank == 1 : k < maxRanks.size() && rank == maxRanks[k];
        if (!reference && d.IsEmpty()) continue;
      }
      if (reference) {
        out[row] = p.refTexts.empty() ? std::string("-") : p.refTexts[row];
        continue;
      }
      std::string text = formats.For(p.formats, row).FormatTime(d.toDecimal());
      if (!p.prefixes.empty() && !text.empty()) text = p.prefixes[row] + text;
      out[row] = std::move(text);
    }
  }

  fields::Fields* fields_;      // resolves the time fields
  engine::Results* results_;    // tells which results exist
  engine::Rankings* rankings_;  // the event's rankings
  GapTo to_;                    // whom the gap is measured to
};

}  // namespace

FunctionPtr NewFuncGapTimeTop(const Services& services) {
  return std::make_shared<FuncGapTime>("GapTimeTop", services, GapTo::kTop);
}

FunctionPtr NewFuncGapTimePrev(const Services& services) {
  return std::make_shared<FuncGapTime>("GapTimePrev", services, GapTo::kPrev);
}

FunctionPtr NewFuncGapTimeNext(const Services& services) {
  return std::make_shared<FuncGapTime>("GapTimeNext", services, GapTo::kNext);
}

FunctionPtr NewFuncGapTimeLast(const Services& services) {
  return std::make_shared<FuncGapTime>("GapTimeLast", services, GapTo::kLast);
}

}  // namespace omnix::functions
