// The column-wise reads of team and member values.
//
// Every read makes sure the team score is calculated and then walks the
// participant list once inside one read section of the guard. Fields that a
// read needs besides the model (the contest's time format, a position
// formula, a forwarded field) are evaluated outside that section, so that a
// read never enters its own calculator's guard a second time.
#include <algorithm>

#include "lib/helpers/general/general.h"
#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::teamscores::calculator {

namespace {

using decimal::Decimal;

std::string joinValues(const std::vector<variant::Variant>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += "///";
    out += values[i].toString();
  }
  return out;
}

const teamTime* timeAt(const team& t, int index0To3) {
  if (index0To3 < 0 || index0To3 > 3) return nullptr;
  return &t.times[static_cast<size_t>(index0To3)];
}

}  // namespace

// ---- Frames --------------------------------------------------------------------------------

variant::StringList TeamScore::contestFormats(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  if (services_.fields == nullptr) return variant::StringList(pids.size());
  return services_.fields->GetField("Contest.TimeFormat", nullptr)
      ->GetValueMulti(pids, env)
      .ToString();
}

variant::RList TeamScore::getValueMultiPIDGaps(const gen::PartIDList& pids,
                                               const fields::Field& field, gen::GetValueEnv* env) {
  gen::PartIDList compact;
  for (gen::PartID p : pids) {
    if (p > 0) compact.push_back(p);
  }
  const variant::RList vals = field.GetValueMulti(compact, env);
  variant::VariantList out(pids.size());
  int64_t c = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    if (pids[i] > 0) out[i] = vals.Item(c++);
  }
  return out;
}

template <class L, class F>
variant::RList TeamScore::teamRead(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn) {
  L out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      if (const team* t = getTeam(*state_, pids[i])) fn(*t, i, out);
    }
  });
  return out;
}

template <class L, class F>
variant::RList TeamScore::memberRead(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn) {
  L out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      if (const participant* p = getMember(*state_, pids[i])) fn(*p, i, out);
    }
  });
  return out;
}

template <class F>
variant::RList TeamScore::teamDecimal(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn) {
  return teamRead<variant::VariantList>(pids, env,
                                        [&](const team& t, size_t i, variant::VariantList& out) {
                                          out[i] = variant::RDecimal(fn(t));
                                        });
}

template <class F>
variant::RList TeamScore::teamInt(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn) {
  return teamRead<variant::VariantList>(
      pids, env,
      [&](const team& t, size_t i, variant::VariantList& out) { out[i] = variant::RInt(fn(t)); });
}

template <class F>
variant::RList TeamScore::teamFormatted(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn) {
  const variant::StringList formats = contestFormats(pids, env);
  return teamRead<variant::StringList>(pids, env,
                                       [&](const team& t, size_t i, variant::StringList& out) {
                                         out[i] = times::FormatTime(fn(t), formats[i]);
                                       });
}

template <class F>
variant::RList TeamScore::memberDecimal(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn) {
  return memberRead<variant::VariantList>(
      pids, env, [&](const participant& p, size_t i, variant::VariantList& out) {
        out[i] = variant::RDecimal(fn(state_->lapsOf(p)));
      });
}

template <class F>
variant::RList TeamScore::memberInt(const gen::PartIDList& pids, gen::GetValueEnv* env, F fn) {
  return memberRead<variant::VariantList>(
      pids, env, [&](const participant& p, size_t i, variant::VariantList& out) {
        out[i] = variant::RInt(fn(state_->lapsOf(p)));
      });
}

template <class F>
variant::RList TeamScore::memberFormatted(const gen::PartIDList& pids, gen::GetValueEnv* env,
                                          F fn) {
  const variant::StringList formats = contestFormats(pids, env);
  return memberRead<variant::StringList>(
      pids, env, [&](const participant& p, size_t i, variant::StringList& out) {
        out[i] = times::FormatTime(fn(state_->lapsOf(p)), formats[i]);
      });
}

// ---- Standing of the team ------------------------------------------------------------------

variant::RList TeamScore::GetValueMultiPosition(const gen::PartIDList& pids,
                                                gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(pids, env, [&](const team& t, size_t i, variant::IntList& out) {
    auto it = std::find(t.membersAll.begin(), t.membersAll.end(), pids[i]);
    if (it != t.membersAll.end()) out[i] = (it - t.membersAll.begin()) + 1;
  });
}

variant::RList TeamScore::GetValueMultiRank(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(
      pids, env, [](const team& t, size_t i, variant::IntList& out) { out[i] = t.displayRank; });
}

variant::RList TeamScore::GetValueMultiRankP(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return teamRead<variant::StringList>(pids, env,
                                       [](const team& t, size_t i, variant::StringList& out) {
                                         if (t.displayRank > 0)
                                           out[i] = std::to_string(t.displayRank) + ".";
                                       });
}

variant::RList TeamScore::GetValueMultiRankTH(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return teamRead<variant::StringList>(pids, env,
                                       [](const team& t, size_t i, variant::StringList& out) {
                                         if (t.displayRank > 0)
                                           out[i] = helpers::Ordinal(t.displayRank);
                                       });
}

variant::RList TeamScore::GetValueMultiSex(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(
      pids, env, [](const team& t, size_t i, variant::IntList& out) { out[i] = t.sexScored; });
}

variant::RList TeamScore::GetValueMultiSexAll(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(
      pids, env, [](const team& t, size_t i, variant::IntList& out) { out[i] = t.sexAll; });
}

variant::RList TeamScore::GetValueMultiNumberOfMembers(const gen::PartIDList& pids,
                                                       gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(pids, env, [](const team& t, size_t i, variant::IntList& out) {
    out[i] = t.numberOfMembers;
  });
}

variant::RList TeamScore::GetValueMultiNumberOfMembersScored(const gen::PartIDList& pids,
                                                             gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(pids, env, [](const team& t, size_t i, variant::IntList& out) {
    out[i] = t.numberOfMembersScored;
  });
}

variant::RList TeamScore::GetValueMultiNumberOfWomen(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(
      pids, env, [](const team& t, size_t i, variant::IntList& out) { out[i] = t.numberOfWomen; });
}

variant::RList TeamScore::GetValueMultiNumberOfWomenScored(const gen::PartIDList& pids,
                                                           gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(pids, env, [](const team& t, size_t i, variant::IntList& out) {
    out[i] = t.numberOfWomenScored;
  });
}

variant::RList TeamScore::GetValueMultiTimeText(const gen::PartIDList& pids, int index0To3,
                                                gen::GetValueEnv* env) {
  // Members of one team usually follow each other: their text is made once.
  const team* last = nullptr;
  std::string text;
  return teamRead<variant::StringList>(pids, env,
                                       [&](const team& t, size_t i, variant::StringList& out) {
                                         if (&t != last) text = timeText(*state_, t, index0To3);
                                         last = &t;
                                         out[i] = text;
                                       });
}

variant::RList TeamScore::GetValueMultiDecimalTime(const gen::PartIDList& pids, int index0To3,
                                                   gen::GetValueEnv* env) {
  return teamRead<variant::VariantList>(pids, env,
                                        [&](const team& t, size_t i, variant::VariantList& out) {
                                          if (const teamTime* tt = timeAt(t, index0To3))
                                            out[i] = variant::RDecimal(tt->time);
                                        });
}

variant::RList TeamScore::GetValueMultiScored(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return teamRead<variant::BoolList>(
      pids, env, [&](const team& t, size_t i, variant::BoolList& out) {
        out[i] = t.rank > 0 && std::find(t.membersScored.begin(), t.membersScored.end(), pids[i]) !=
                                   t.membersScored.end();
      });
}

variant::RList TeamScore::GetValueMultiDecimalTimePrev(const gen::PartIDList& pids, int index0To3,
                                                       gen::GetValueEnv* env) {
  variant::VariantList out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const team* t = getPrevTeam(*state_, pids[i]);
      if (t == nullptr) continue;
      if (const teamTime* tt = timeAt(*t, index0To3)) out[i] = variant::RDecimal(tt->time);
    }
  });
  return out;
}

variant::RList TeamScore::GetValueMultiTimeTextPrev(const gen::PartIDList& pids, int index0To3,
                                                    gen::GetValueEnv* env) {
  variant::StringList out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const team* t = getPrevTeam(*state_, pids[i]);
      if (t != nullptr) out[i] = timeText(*state_, *t, index0To3);
    }
  });
  return out;
}

variant::RList TeamScore::GetValueMultiDecimalTimeTop(const gen::PartIDList& pids, int index0To3,
                                                      gen::GetValueEnv* env) {
  variant::VariantList out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const team* t = getTopTeam(*state_, pids[i]);
      if (t == nullptr) continue;
      if (const teamTime* tt = timeAt(*t, index0To3)) out[i] = variant::RDecimal(tt->time);
    }
  });
  return out;
}

variant::RList TeamScore::GetValueMultiTimeTextTop(const gen::PartIDList& pids, int index0To3,
                                                   gen::GetValueEnv* env) {
  variant::StringList out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const team* t = getTopTeam(*state_, pids[i]);
      if (t != nullptr) out[i] = timeText(*state_, *t, index0To3);
    }
  });
  return out;
}

variant::RList TeamScore::GetValueMultiTeamValues(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  return memberRead<variant::StringList>(
      pids, env, [&](const participant& p, size_t i, variant::StringList& out) {
        out[i] = joinValues(state_->clubs[static_cast<size_t>(p.clubIndex)]->assignValues);
      });
}

variant::RList TeamScore::GetValueMultiGroupValues(const gen::PartIDList& pids,
                                                   gen::GetValueEnv* env) {
  return teamRead<variant::StringList>(
      pids, env, [&](const team& t, size_t i, variant::StringList& out) {
        if (t.groupIndex >= 0) {
          out[i] = joinValues(state_->groups[static_cast<size_t>(t.groupIndex)]->groupValues);
        }
      });
}

variant::RList TeamScore::GetValueMultiTeamID(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return memberRead<variant::StringList>(
      pids, env, [](const participant& p, size_t i, variant::StringList& out) {
        out[i] = std::to_string(p.clubIndex) + "-" + std::to_string(p.teamIndex);
      });
}

variant::RList TeamScore::GetValueMultiRankMax(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(pids, env, [&](const team& t, size_t i, variant::IntList& out) {
    if (t.groupIndex >= 0) {
      out[i] =
          static_cast<int64_t>(state_->groups[static_cast<size_t>(t.groupIndex)]->items.size());
    }
  });
}

variant::RList TeamScore::GetValueMultiTeamNumber(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  return teamRead<variant::IntList>(
      pids, env, [](const team& t, size_t i, variant::IntList& out) { out[i] = t.teamNumber; });
}

// ---- Laps of the team ------------------------------------------------------------------------

variant::RList TeamScore::GetValueMultiLapTimeTeamMax(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsMax; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamMin(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsMin; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamAvg(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsAvg; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamSum(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsSum; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamLastLap(const gen::PartIDList& pids,
                                                          gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsLast; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamTotal(const gen::PartIDList& pids,
                                                        gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsTotal; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamMaxText(const gen::PartIDList& pids,
                                                          gen::GetValueEnv* env) {
  return teamFormatted(pids, env, [](const team& t) { return t.lapsMax; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamMinText(const gen::PartIDList& pids,
                                                          gen::GetValueEnv* env) {
  return teamFormatted(pids, env, [](const team& t) { return t.lapsMin; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamAvgText(const gen::PartIDList& pids,
                                                          gen::GetValueEnv* env) {
  return teamFormatted(pids, env, [](const team& t) { return t.lapsAvg; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamSumText(const gen::PartIDList& pids,
                                                          gen::GetValueEnv* env) {
  return teamFormatted(pids, env, [](const team& t) { return t.lapsSum; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamLastLapText(const gen::PartIDList& pids,
                                                              gen::GetValueEnv* env) {
  return teamFormatted(pids, env, [](const team& t) { return t.lapsLast; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamTotalText(const gen::PartIDList& pids,
                                                            gen::GetValueEnv* env) {
  return teamFormatted(pids, env, [](const team& t) { return t.lapsTotal; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamMaxLap(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env) {
  return teamInt(pids, env, [](const team& t) { return t.lapsMaxLap; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamMinLap(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env) {
  return teamInt(pids, env, [](const team& t) { return t.lapsMinLap; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamNumber(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env) {
  return teamInt(pids, env, [](const team& t) { return t.lapsCount; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamNumberWomen(const gen::PartIDList& pids,
                                                              gen::GetValueEnv* env) {
  return teamInt(pids, env, [](const team& t) { return t.lapsCountWomen; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamLemans(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsLemansTime; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamLemansText(const gen::PartIDList& pids,
                                                             gen::GetValueEnv* env) {
  return teamFormatted(pids, env, [](const team& t) { return t.lapsLemansTime; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamLemansBib(const gen::PartIDList& pids,
                                                            gen::GetValueEnv* env) {
  gen::PartIDList runners(std::vector<gen::PartID>(pids.size(), 0));
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      if (const team* t = getTeam(*state_, pids[i])) runners[i] = t->lapsLemansPID;
    }
  });
  if (services_.fields == nullptr) return variant::VariantList(pids.size());
  return getValueMultiPIDGaps(runners, *services_.fields->GetField("Bib", nullptr), env);
}
variant::RList TeamScore::GetValueMultiLapTimeTeamPenaltyTime(const gen::PartIDList& pids,
                                                              gen::GetValueEnv* env) {
  return teamDecimal(pids, env, [](const team& t) { return t.lapsPenaltyTime; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamPenaltyLaps(const gen::PartIDList& pids,
                                                              gen::GetValueEnv* env) {
  return teamInt(pids, env, [](const team& t) { return t.lapsPenaltyLaps; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamPenaltyTimeText(const gen::PartIDList& pids,
                                                                  gen::GetValueEnv* env) {
  return teamRead<variant::StringList>(
      pids, env,
      [](const team& t, size_t i, variant::StringList& out) { out[i] = t.lapsPenaltyTimeText; });
}
variant::RList TeamScore::GetValueMultiLapTimeTeamStages(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env) {
  return teamInt(pids, env, [](const team& t) { return t.lapsEtaps; });
}

// ---- Laps of the member ----------------------------------------------------------------------

variant::RList TeamScore::GetValueMultiLapTimeLemans(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) {
  return teamRead<variant::VariantList>(pids, env,
                                        [&](const team& t, size_t i, variant::VariantList& out) {
                                          if (t.lapsLemansPID == pids[i])
                                            out[i] = variant::RDecimal(t.lapsLemansTime);
                                        });
}
variant::RList TeamScore::GetValueMultiLapTimeLemansText(const gen::PartIDList& pids,
                                                         gen::GetValueEnv* env) {
  const variant::StringList formats = contestFormats(pids, env);
  return teamRead<variant::StringList>(pids, env,
                                       [&](const team& t, size_t i, variant::StringList& out) {
                                         if (t.lapsLemansPID == pids[i])
                                           out[i] = times::FormatTime(t.lapsLemansTime, formats[i]);
                                       });
}
variant::RList TeamScore::GetValueMultiLapTimeActive(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) {
  return teamRead<variant::BoolList>(pids, env,
                                     [&](const team& t, size_t i, variant::BoolList& out) {
                                       out[i] = t.lapsActivePID != 0 && t.lapsActivePID == pids[i];
                                     });
}
variant::RList TeamScore::GetValueMultiLapTimeMax(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  return memberDecimal(pids, env, [](const memberLaps& p) { return p.lapsMax; });
}
variant::RList TeamScore::GetValueMultiLapTimeMin(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  return memberDecimal(pids, env, [](const memberLaps& p) { return p.lapsMin; });
}
variant::RList TeamScore::GetValueMultiLapTimeAvg(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  return memberDecimal(pids, env, [](const memberLaps& p) { return p.lapsAvg; });
}
variant::RList TeamScore::GetValueMultiLapTimeSum(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  return memberDecimal(pids, env, [](const memberLaps& p) { return p.lapsSum; });
}
variant::RList TeamScore::GetValueMultiLapTimeLastLap(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return memberDecimal(pids, env, [](const memberLaps& p) { return p.lapsLast; });
}
variant::RList TeamScore::GetValueMultiLapTimeMaxText(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return memberFormatted(pids, env, [](const memberLaps& p) { return p.lapsMax; });
}
variant::RList TeamScore::GetValueMultiLapTimeMinText(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return memberFormatted(pids, env, [](const memberLaps& p) { return p.lapsMin; });
}
variant::RList TeamScore::GetValueMultiLapTimeAvgText(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return memberFormatted(pids, env, [](const memberLaps& p) { return p.lapsAvg; });
}
variant::RList TeamScore::GetValueMultiLapTimeSumText(const gen::PartIDList& pids,
                                                      gen::GetValueEnv* env) {
  return memberFormatted(pids, env, [](const memberLaps& p) { return p.lapsSum; });
}
variant::RList TeamScore::GetValueMultiLapTimeLastLapText(const gen::PartIDList& pids,
                                                          gen::GetValueEnv* env) {
  return memberFormatted(pids, env, [](const memberLaps& p) { return p.lapsLast; });
}
variant::RList TeamScore::GetValueMultiLapTimeMaxLap(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) {
  return memberInt(pids, env, [](const memberLaps& p) { return p.lapsMaxLap; });
}
variant::RList TeamScore::GetValueMultiLapTimeMinLap(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) {
  return memberInt(pids, env, [](const memberLaps& p) { return p.lapsMinLap; });
}
variant::RList TeamScore::GetValueMultiLapTimeNumber(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) {
  return memberInt(pids, env, [](const memberLaps& p) { return p.lapsCount; });
}
variant::RList TeamScore::GetValueMultiLapTimeStages(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env) {
  return memberInt(pids, env, [](const memberLaps& p) { return p.lapsStages; });
}

// ---- Values of other participants ------------------------------------------------------------

variant::RList TeamScore::GetValueMultiParticipantField(const gen::PartIDList& pids,
                                                        const fields::Field& indexField,
                                                        const std::string& forwardField,
                                                        gen::GetValueEnv* env) {
  const variant::IntList positions = indexField.GetValueMulti(pids, env).ToInt();
  gen::PartIDList subs(std::vector<gen::PartID>(pids.size(), 0));
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const team* t = getTeam(*state_, pids[i]);
      const int64_t k = i < positions.size() ? positions[i] : 0;
      if (t != nullptr && k >= 1 && k <= static_cast<int64_t>(t->membersAll.size())) {
        subs[i] = t->membersAll[static_cast<size_t>(k - 1)];
      }
    }
  });
  if (services_.fields == nullptr) return variant::VariantList(pids.size());
  return getValueMultiPIDGaps(subs, *services_.fields->GetField(forwardField, nullptr), env);
}

}  // namespace omnix::teamscores::calculator
