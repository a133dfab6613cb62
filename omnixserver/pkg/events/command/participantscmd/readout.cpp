// The field read-out of one participant, also as it would be after unsaved
// changes (applied to a temporary copy).
#include <cctype>
#include <cstdint>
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
#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"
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
