// The lap functions: one value of lap k per participant, k from a formula.
#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::teamscores::calculator {

namespace {

using decimal::Decimal;

// The time of a lap that a time code reads.
Decimal lapValue(const lapDetail& d, LapFieldType code) {
  switch (code) {
    case kLapDecimal:
    case kLapText:
      return d.lapTime;
    case kLapGunDecimal:
    case kLapGun:
      return d.gunTime;
    case kLapTODDecimal:
    case kLapTOD:
      return d.tod;
    default:
      return d.absTime;
  }
}

}  // namespace

variant::RList TeamScore::lapFct(const gen::PartIDList& pids, const fields::Field& indexField,
                                 LapFieldType lapField, const std::string& forwardField,
                                 bool ofTeam, gen::GetValueEnv* env) {
  if (lapField < kLapDecimal || lapField > kLapParticipant) {
    return variant::VariantList(pids.size());
  }
  auto forward = [&](const gen::PartIDList& subs) -> variant::RList {
    if (services_.fields == nullptr) return variant::VariantList(pids.size());
    return getValueMultiPIDGaps(subs, *services_.fields->GetField(forwardField, nullptr), env);
  };
  // A member's own runner is itself: no lap is looked at.
  if (!ofTeam && lapField == kLapParticipant) return forward(pids);

  const variant::IntList laps = indexField.GetValueMulti(pids, env).ToInt();
  // The laps of participant i, or none.
  auto lapsOf = [&](size_t i) -> const std::vector<LapPtr>* {
    if (ofTeam) {
      const team* t = getTeam(*state_, pids[i]);
      return t != nullptr ? &t->lapsDetails : nullptr;
    }
    const participant* p = getMember(*state_, pids[i]);
    return p != nullptr ? &state_->lapsOf(*p).lapsDetails : nullptr;
  };
  auto lapAt = [&](size_t i) -> const lapDetail* {
    const std::vector<LapPtr>* l = lapsOf(i);
    const int64_t k = i < laps.size() ? laps[i] : 0;
    if (l == nullptr || k < 1 || k > static_cast<int64_t>(l->size())) return nullptr;
    return (*l)[static_cast<size_t>(k - 1)].get();
  };

  switch (lapField) {
    case kLapDecimal:
    case kLapGunDecimal:
    case kLapTODDecimal:
    case kLapAbsDecimal: {
      variant::VariantList out(pids.size());
      read(env, [&] {
        for (size_t i = 0; i < pids.size(); ++i) {
          if (const lapDetail* d = lapAt(i)) out[i] = variant::RDecimal(lapValue(*d, lapField));
        }
      });
      return out;
    }
    case kLapParticipant: {
      gen::PartIDList subs(std::vector<gen::PartID>(pids.size(), 0));
      read(env, [&] {
        for (size_t i = 0; i < pids.size(); ++i) {
          if (const lapDetail* d = lapAt(i)) subs[i] = d->PID;
        }
      });
      return forward(subs);
    }
    default: {
      const variant::StringList formats = contestFormats(pids, env);
      variant::StringList out(pids.size());
      read(env, [&] {
        for (size_t i = 0; i < pids.size(); ++i) {
          if (const lapDetail* d = lapAt(i)) {
            out[i] = times::FormatTime(lapValue(*d, lapField), formats[i]);
          }
        }
      });
      return out;
    }
  }
}

variant::RList TeamScore::GetValueMultiTeamLapFct(const gen::PartIDList& pids,
                                                  const fields::Field& indexField,
                                                  LapFieldType lapField,
                                                  const std::string& forwardField,
                                                  gen::GetValueEnv* env) {
  return lapFct(pids, indexField, lapField, forwardField, true, env);
}

variant::RList TeamScore::GetValueMultiLapFct(const gen::PartIDList& pids,
                                              const fields::Field& indexField,
                                              LapFieldType lapField,
                                              const std::string& forwardField,
                                              gen::GetValueEnv* env) {
  return lapFct(pids, indexField, lapField, forwardField, false, env);
}

}  // namespace omnix::teamscores::calculator
