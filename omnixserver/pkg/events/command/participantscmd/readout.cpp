// The field read-out of one participant, also as it would be after unsaved
// changes (applied to a temporary copy).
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

errors::Result<helpers::MapSlice> readOut(engine::Engine& e, gen::PartID pid,
                                          const std::vector<std::string>& names) {
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  helpers::MapSlice out = helpers::NewMapSlice(names.size());
  for (const std::string& name : names) {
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
