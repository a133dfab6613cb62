// The field read-out of one participant, also as it would be after unsaved
// changes (applied to a temporary copy).
#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/command/participantscmd/internal.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/engine/rankings/rankings.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::participantscmd {

namespace {

// A key for the temporary copies of one call: "gf" and a random number, so
// that the copies of concurrent calls stay apart.
std::string randomKey() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int64_t> dist(0, INT64_MAX);
  return "gf" + std::to_string(dist(rng));
}

// The value of one ordinary name. The password column is never read out,
// not even as its digest.
variant::Variant readName(engine::Engine& e, gen::PartID pid, const std::string& name,
                          gen::GetValueEnv* env) {
  fields::FieldPtr f = e.Fields->GetField(name, nullptr);
  if (!f) return {};
  fields::FieldPtr self = f->Self(nullptr);
  if (auto* p = dynamic_cast<const participantfields::Field*>(self.get());
      p && p->SubField == participant::FldPassword) {
    return {};
  }
  return f->GetValue(pid, env);
}

// One item per ranking or team score of the event: ID, name (and the
// ranking's group name), then the participant's rank and the maximum rank
// when ready, else "?" for both. Ready: a calculator exists and the values
// are forced, or it follows changes in real time, or it has calculated.
template <class Calc>
void addRank(helpers::MapSlice& item, const std::shared_ptr<Calc>& calc, bool found, bool forced,
             gen::PartID pid, gen::GetValueEnv* env) {
  if (found && calc && (forced || calc->IsRealTime() || calc->IsCalculated())) {
    item.Append("Rank", calc->GetRank(pid, env));
    item.Append("RankMax", calc->GetMaxRank(pid, env));
  } else {
    item.Append("Rank", "?");
    item.Append("RankMax", "?");
  }
}

errors::Result<std::vector<helpers::MapSlice>> rankings(engine::Engine& e, gen::PartID pid,
                                                        bool forced, gen::GetValueEnv* env) {
  auto [defs, err] = e.memDB->Rankings()->Get();
  if (err) return {{}, err};
  std::vector<helpers::MapSlice> out;
  for (const auto& d : defs) {
    helpers::MapSlice item;
    item.Append("ID", d->ID);
    item.Append("Name", d->Name);
    item.Append("GroupName", d->GroupName);
    engine::FoundRanking c = e.Ranks->GetCalculator(d->ID);
    addRank(item, c.ranking, c.found, forced, pid, env);
    out.push_back(std::move(item));
  }
  return {std::move(out), nullptr};
}

errors::Result<std::vector<helpers::MapSlice>> teamScores(engine::Engine& e, gen::PartID pid,
                                                          bool forced, gen::GetValueEnv* env) {
  auto [defs, err] = e.memDB->TeamScores()->Get();
  if (err) return {{}, err};
  std::vector<helpers::MapSlice> out;
  for (const auto& d : defs) {
    helpers::MapSlice item;
    item.Append("ID", d->ID);
    item.Append("Name", d->Name);
    engine::FoundTeamScore c = e.TeamScores->GetCalculator(d->ID);
    addRank(item, c.calc, c.found, forced, pid, env);
    out.push_back(std::move(item));
  }
  return {std::move(out), nullptr};
}

// The value of a field named by a text for the participant; empty when the
// text names no field.
variant::Variant valueOf(engine::Engine& e, const std::string& name, gen::PartID pid,
                         gen::GetValueEnv* env) {
  fields::FieldPtr f = e.Fields->GetField(name, nullptr);
  return f ? f->GetValue(pid, env) : variant::Variant();
}

// A value as JSON: null when empty.
helpers::JSONValue jsonOf(variant::Variant v) {
  if (v.IsEmpty()) return nullptr;
  return v;
}

// The rank modes of SPLITS[...] and LEGS[...]: the suffix of the rank field,
// empty for none.
std::string rankSuffix(std::string_view mode) {
  if (mode == "OVERALL") return ".Overall";
  if (mode == "GENDER") return ".Gender";
  if (mode == "AGEGROUP") return ".AgeGroup";
  return "";
}

// The participant's splits (legs false) or legs of its contest, each with the
// values of its split fields, in the order of the contest's splits; a split
// without a (predicted) time is left out.
errors::Result<helpers::MapSlice> splitsObject(engine::Engine& e, gen::PartID pid, bool legs,
                                               const std::string& rankMode, gen::GetValueEnv* env) {
  const int64_t contest = valueOf(e, "CONTEST", pid, env).toInt();
  auto [splits, err] = e.memDB->Splits()->GetByContest(contest);
  if (err) return {{}, err};
  helpers::MapSlice out;
  for (const auto& sp : splits) {
    if ((sp->SplitType == model::SplitTypeLeg) != legs) continue;
    const std::string& n = sp->Name;
    const auto v = [&](std::string_view suffix) {
      return valueOf(e, n + std::string(suffix), pid, env);
    };
    if (v(legs ? ".Predicted.Decimal" : ".Predicted.TOD.Decimal").IsEmpty()) continue;
    helpers::MapSlice item;
    if (legs) {
      item.Append("Decimal", jsonOf(v(".Predicted.Decimal")));
      item.Append("Time", jsonOf(v(".Predicted.Sector")));
    } else {
      item.Append("TOD", jsonOf(v(".Predicted.TOD")));
      item.Append("TOD.Decimal", jsonOf(v(".Predicted.TOD.Decimal")));
      item.Append("Gun", jsonOf(v(".Predicted.Gun")));
      item.Append("Chip", jsonOf(v(".Predicted.Chip")));
      if (variant::Variant sector = v(".Predicted.Sector"); !sector.IsEmpty()) {
        item.Append("Sector", std::move(sector));
      }
    }
    if (!rankMode.empty()) {
      const variant::Variant rank = v(rankMode);
      if (!rank.IsEmpty() && rank.toInt() > 0) {
        item.Append("Rank", rank.toInt());
        item.Append("RankMax", jsonOf(v(rankMode + ".Max")));
      }
    }
    if (legs) {
      item.Append("SpeedOrPace", jsonOf(v(".Predicted.SpeedOrPace")));
    } else if (sp->SplitType == model::SplitTypeInternal) {
      item.Append("SpeedOrPace", "");
    } else {
      item.Append("SpeedOrPace", jsonOf(v(".Predicted.Sector.SpeedOrPace")));
    }
    const variant::Variant set = v(".TimeSet");
    item.Append("Predicted", !(!set.IsEmpty() && set.toBool()));
    if (!legs) {
      item.Append("FromBackup", jsonOf(v(".FromBackup")));
      item.Append("BackupOffset", jsonOf(v(".BackupOffset")));
    }
    out.Append(n, std::move(item));
  }
  return {std::move(out), nullptr};
}

// The participant's result times: the finish time limit (-2), T0 (0), then
// every result of the event. A result whose values depend on other
// participants and that is not calculated yet answers "?" unless forced.
errors::Result<std::vector<helpers::MapSlice>> timesArray(engine::Engine& e, gen::PartID pid,
                                                          bool forced, gen::GetValueEnv* env) {
  auto [calcs, err] = e.Results->GetCalculators();
  if (err) return {{}, err};
  std::vector<calculator::ResultPtr> order;
  for (int64_t special : {int64_t{-2}, int64_t{0}}) {
    calculator::FoundResult f = e.Results->GetCalculator(special);
    order.push_back(f.found ? f.calc : nullptr);
  }
  for (const auto& c : calcs) {
    if (c && c->ID() != 0 && c->ID() != -2) order.push_back(c);
  }
  const gen::PartIDList one{pid};
  std::vector<helpers::MapSlice> out;
  for (const auto& c : order) {
    helpers::MapSlice item;
    if (!c) {
      out.push_back(std::move(item));
      continue;
    }
    const bool ready = forced || !c->HasInterRecordDependency() || c->IsCalculated();
    if (!ready) {
      item.Append("ID", c->ID());
      item.Append("Name", c->Name());
      item.Append("Text", "?");
      item.Append("FullText", "?");
      out.push_back(std::move(item));
      continue;
    }
    std::optional<times::Time> t = c->GetItem(pid, true, env);
    if (t) {
      const std::string tf = helpers::ToLower(c->TimeFormat());
      const bool seconds = tf.starts_with("s") || tf.starts_with("-s");
      item.Append("ID", c->ID());
      item.Append("Name", c->Name());
      item.Append("Text", t->TimeText);
      item.Append("FullText", seconds ? t->DecimalTime.ToString()
                                      : times::FormatTime(t->DecimalTime, "-D:hh:mm:ss.kKKK"));
      item.Append("Info", t->InfoText);
      const variant::BoolList ow = c->GetValueMultiOverwritten(one, env);
      item.Append("Overwritten", ow.size() > 0 && ow[0]);
    }
    out.push_back(std::move(item));
  }
  return {std::move(out), nullptr};
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

errors::Result<helpers::MapSlice> readOut(engine::Engine& e, gen::PartID pid,
                                          const std::vector<std::string>& names) {
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  helpers::MapSlice out = helpers::NewMapSlice(names.size());
  for (const std::string& name : names) {
    const std::string u = upper(name);
    if (u == "RANKS[]" || u == "RANKSRT[]") {
      auto [list, err] = rankings(e, pid, u == "RANKSRT[]", env.get());
      if (err) return {{}, err};
      out.Append(name, std::move(list));
      continue;
    }
    if (u == "TIMES[]" || u == "TIMESRT[]") {
      auto [list, err] = timesArray(e, pid, u == "TIMESRT[]", env.get());
      if (err) return {{}, err};
      out.Append(name, std::move(list));
      continue;
    }
    if ((u.starts_with("SPLITS[") || u.starts_with("LEGS[")) && u.ends_with("]")) {
      const bool legs = u.starts_with("LEGS[");
      const std::string mode = u.substr(legs ? 5 : 7, u.size() - (legs ? 6 : 8));
      if (mode.empty() || !rankSuffix(mode).empty()) {
        auto [obj, err] = splitsObject(e, pid, legs, rankSuffix(mode), env.get());
        if (err) return {{}, err};
        out.Append(name, std::move(obj));
        continue;
      }
    }
    if (u == "TEAMSCORES[]" || u == "TEAMSCORESRT[]") {
      auto [list, err] = teamScores(e, pid, u == "TEAMSCORESRT[]", env.get());
      if (err) return {{}, err};
      out.Append(name, std::move(list));
      continue;
    }
    variant::Variant v = readName(e, pid, name, env.get());
    if (v.IsEmpty()) {
      out.Append(name, nullptr);
    } else {
      out.Append(name, std::move(v));
    }
  }
  return {std::move(out), nullptr};
}

}  // namespace

namespace internal {

errors::Error WithChangedCopy(engine::Engine& e, gen::PartID pid,
                              const variant::VariantMap& changes,
                              const std::function<errors::Error(gen::PartID)>& fn) {
  const std::string key = randomKey();
  auto [copy, err] = e.Participants->GetDummyRecord(pid, key);
  if (err) return err;
  const gen::PartID copyPID = copy->PID();
  for (const auto& [name, value] : changes) {
    fields::FieldPtr f = e.Fields->GetField(helpers::TrimSpace(name), nullptr);
    fields::FieldPtr self = f ? f->Self(nullptr) : nullptr;
    if (auto* p = dynamic_cast<const participantfields::Field*>(self.get())) {
      copy->ChangeField(p->SubField, value);
    } else if (auto* c = dynamic_cast<const customfieldfields::Field*>(self.get())) {
      (void)e.CustomFields->SaveValue(copyPID, c->FieldID(), value, true, nullptr);
    }
  }
  errors::Error ferr = fn(copyPID);
  e.Participants->RemoveDummies(key);
  return ferr;
}

}  // namespace internal

errors::Result<helpers::MapSlice> Participants::GetFieldsFromPID(
    gen::PartID pid, const std::vector<std::string>& names) {
  return readOut(e_, pid, names);
}

errors::Result<helpers::MapSlice> Participants::GetFields(gen::PartID pid,
                                                          const std::vector<std::string>& names) {
  return GetFieldsFromPID(pid, names);
}

errors::Result<helpers::MapSlice> Participants::GetFieldsWithChanges(
    gen::PartID pid, const std::vector<std::string>& names, const variant::VariantMap& changes) {
  helpers::MapSlice out;
  errors::Error err = internal::WithChangedCopy(e_, pid, changes, [&](gen::PartID copy) {
    auto [m, rerr] = readOut(e_, copy, names);
    out = std::move(m);
    return rerr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

}  // namespace omnix::participantscmd
