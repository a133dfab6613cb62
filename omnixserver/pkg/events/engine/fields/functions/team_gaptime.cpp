#include "omnixserver/pkg/events/engine/fields/functions/team_gaptime.h"

#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/gap_time.h"
#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::functions {

namespace {

// What a team that leads its group is shown instead of a gap, when the call
// does not give it.
constexpr std::string_view kDefaultFirstText = "-";

class FuncTeamGaptime final : public NamedFunction {
 public:
  // reference: the field suffix of the reference team's time ("DecimalTimeTop").
  FuncTeamGaptime(std::string_view name, std::string_view reference, const Services& s)
      : NamedFunction(name), reference_(reference), fields_(s.Fields), teamScores_(s.TeamScores) {}

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override {
    if (params.size() < 2) return;
    if (teamScores_ != nullptr && params[1]) {
      const variant::RList possible = params[1]->PossibleValues(0);
      std::vector<int64_t> ids;
      if (!possible.IsAbsent()) {
        const variant::IntList asInt = possible.ToInt();
        ids = teamScores_->EntityIDs(std::vector<int64_t>(asInt.begin(), asInt.end()));
      } else {
        ids = teamScores_->EntityIDsAllTeamScores();
      }
      d.AddEntities(ids);
    }
    // A gap depends on the other teams of the group.
    d.InterRecordDependency = true;
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t nParams = params.GetParams().size();
    if (nParams < 2) return variant::VariantList(pids.size());
    variant::StringList out(pids.size());
    if (fields_ == nullptr) return out;
    std::vector<variant::RList> vals = params.EvalParams(pids, env);
    const variant::IntList numbers = vals[0].ToInt();
    const variant::IntList tsIDs = vals[1].ToInt();
    const bool hasFirst = nParams >= 3;
    const bool hasFormat = nParams >= 4;
    const variant::StringList firstTexts = hasFirst ? vals[2].ToString() : variant::StringList();
    const variant::StringList formatTexts = hasFormat ? vals[3].ToString() : variant::StringList();

    GapFormatCache formats;
    // The text of one participant's gap, or none.
    auto text = [&](size_t i, int64_t rank, const variant::Variant& time,
                    const variant::Variant& ref) -> std::string {
      if (rank <= 0 || time.IsEmpty() || ref.IsEmpty()) return {};
      if (rank == 1) return hasFirst ? firstTexts[i] : std::string(kDefaultFirstText);
      return formats.For(formatTexts, i).FormatTime(time.toDecimal() - ref.toDecimal());
    };

    const auto [number, sameNumber] = numbers.IsAllTheSame();
    const auto [tsID, sameID] = tsIDs.IsAllTheSame();
    if (sameNumber && sameID) {
      if (number < 1 || number > 4) return out;
      const teamFields f = fieldsOf(tsID, number);
      const variant::IntList ranks = f.rank->GetValueMulti(pids, env).ToInt();
      const variant::RList times = f.time->GetValueMulti(pids, env);
      const variant::RList refs = f.reference->GetValueMulti(pids, env);
      for (size_t i = 0; i < pids.size(); ++i) {
        const auto row = static_cast<int64_t>(i);
        out[i] = text(i, ranks[i], times.Item(row), refs.Item(row));
      }
      return out;
    }
    for (size_t i = 0; i < pids.size(); ++i) {
      if (numbers[i] < 1 || numbers[i] > 4) continue;
      const teamFields f = fieldsOf(tsIDs[i], numbers[i]);
      const variant::Variant rank = f.rank->GetValue(pids[i], env);
      out[i] = text(i, rank.IsEmpty() ? 0 : rank.toInt(), f.time->GetValue(pids[i], env),
                    f.reference->GetValue(pids[i], env));
    }
    return out;
  }

 private:
  // The three team score fields of one team score and team time.
  struct teamFields {
    fields::FieldPtr rank;       // displayed team rank
    fields::FieldPtr time;       // team time of the participant's team
    fields::FieldPtr reference;  // team time of the reference team
  };

  teamFields fieldsOf(int64_t tsID, int64_t number) const {
    const std::string ts = "TS" + std::to_string(tsID);
    const std::string n = std::to_string(number);
    return {fields_->GetField(ts + ".Rank", nullptr),
            fields_->GetField(ts + ".DecimalTime" + n, nullptr),
            fields_->GetField(ts + "." + std::string(reference_) + n, nullptr)};
  }

  std::string_view reference_;      // "DecimalTimeTop" or "DecimalTimePrev"
  fields::Fields* fields_;          // resolves the team score fields
  engine::TeamScores* teamScores_;  // names the calculators as dependencies
};

}  // namespace

FunctionPtr NewFuncTeamGaptimeTop(const Services& services) {
  return std::make_shared<FuncTeamGaptime>("TeamGaptimeTop", "DecimalTimeTop", services);
}

FunctionPtr NewFuncTeamGaptimePrev(const Services& services) {
  return std::make_shared<FuncTeamGaptime>("TeamGaptimePrev", "DecimalTimePrev", services);
}

}  // namespace omnix::functions
