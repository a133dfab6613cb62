#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"

#include <memory>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::unknownfields {

variant::Variant Field::GetValue(gen::PartID pid, gen::GetValueEnv* env) const {
  return GetValueMulti(gen::PartIDList{pid}, env).Item(0);
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const gen::UDFParamMap* params = env != nullptr ? env->UDFParams.get() : nullptr;
  if (params == nullptr) return variant::NewIntList(pids.size());
  auto it = params->find(helpers::ToUpper(Name));
  if (it == params->end()) return variant::NewIntList(pids.size());
  const std::vector<gen::UDFParamValue>& values = it->second;
  variant::VariantList out(pids.size());
  if (values.size() == 1) {
    // The function was evaluated for one participant.
    for (size_t i = 0; i < pids.size(); ++i) {
      if (pids[i] == values[0].PID) out[i] = values[0].Value;
    }
    return out;
  }
  // One value per participant number.
  for (size_t i = 0; i < pids.size(); ++i) {
    const gen::PartID p = pids[i];
    if (p >= 0 && static_cast<size_t>(p) < values.size())
      out[i] = values[static_cast<size_t>(p)].Value;
  }
  return out;
}

fields::Simplified Field::Simplify(const fields::FixedValues* fixed, fields::GetFieldEnv*) const {
  if (fixed == nullptr) return {};
  auto it = fixed->find(helpers::ToUpper(Name));
  if (it == fixed->end()) return {};
  return {valuefields::NewField(it->second), true};
}

fields::HandlerResult UnknownFields::GetField(std::string_view name, fields::IsFieldMode,
                                              fields::GetFieldEnv*) {
  return {std::make_shared<Field>(std::string(name)), true};
}

}  // namespace omnix::unknownfields
