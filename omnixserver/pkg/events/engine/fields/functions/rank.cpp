#include "omnixserver/pkg/events/engine/fields/functions/rank.h"

#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/rankings/rankings.h"

namespace omnix::functions {

namespace {

// What a rank function reads of the ranking.
enum class RankRead {
  kRank,      // the rank as an integer
  kRankText,  // the rank with a point
  kMax,       // the number of places in the participant's group
};

class FuncRankBase : public NamedFunction, public FuncWithSimplify {
 public:
  FuncRankBase(std::string_view name, const Services& s, RankRead read)
      : NamedFunction(name), fields_(s.Fields), rankings_(s.Rankings), read_(read) {}

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override {
    if (params.empty() || !params[0]) return;
    if (rankings_ != nullptr) {
      const variant::RList possible = params[0]->PossibleValues(0);
      std::vector<int64_t> ids;
      if (!possible.IsAbsent()) {
        const variant::IntList asInt = possible.ToInt();
        std::vector<int64_t> rankIDs(asInt.begin(), asInt.end());
        ids = rankings_->EntityIDs(rankIDs);
      } else {
        ids = rankings_->EntityIDsAllRankings();
      }
      for (int64_t id : ids) {
        if (!d.existing(id)) d.AddEntity(id);
      }
    }
    d.InterRecordDependency = true;
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    variant::VariantList ranks(pids.size());
    if (!params.GetParams().empty() && rankings_ != nullptr) {
      std::vector<variant::RList> vals = params.EvalParams(pids, env);
      const variant::IntList ids = vals[0].ToInt();
      const std::vector<int64_t> rankIDs(ids.begin(), ids.end());
      ranks = read_ == RankRead::kMax ? rankings_->GetMaxRanks(pids, rankIDs, env)
                                      : rankings_->GetRanks(pids, rankIDs, env);
    }
    if (read_ != RankRead::kRankText) return ranks;
    variant::StringList out(pids.size());
    for (size_t i = 0; i < ranks.size(); ++i) {
      if (ranks[i].IsEmpty()) continue;
      const int64_t r = ranks[i].toInt();
      if (r > 0) out[i] = std::to_string(r) + ".";
    }
    return out;
  }

  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override {
    if (params.empty() || fields_ == nullptr) return {};
    const valuefields::Field* lit = valuefields::AsLiteral(params[0]);
    if (lit == nullptr) return {};
    const int64_t n = lit->Value.toInt();
    if (n < 0) return {};
    const char* suffix = read_ == RankRead::kRankText ? ".P" : read_ == RankRead::kMax ? ".Max" : "";
    fields::FieldPtr f = fields_->GetField("Rank" + std::to_string(n) + suffix, env);
    // Where no field kind answers the name, the call itself stays: folding
    // into the fallback would turn every rank into its empty value.
    if (!f) return {};
    if (fields::FieldPtr self = f->Self(env);
        !self || dynamic_cast<const unknownfields::Field*>(self.get()) != nullptr) {
      return {};
    }
    return {f, true};
  }

 private:
  fields::Fields* fields_;      // resolves the folded ranking field
  engine::Rankings* rankings_;  // the event's rankings; may be null
  RankRead read_;               // what the function reads
};

}  // namespace

FunctionPtr NewFuncRank(const Services& services) {
  return std::make_shared<FuncRankBase>("Rank", services, RankRead::kRank);
}

FunctionPtr NewFuncRankP(const Services& services) {
  return std::make_shared<FuncRankBase>("RankP", services, RankRead::kRankText);
}

FunctionPtr NewFuncRankMax(const Services& services) {
  return std::make_shared<FuncRankBase>("RankMax", services, RankRead::kMax);
}

}  // namespace omnix::functions
