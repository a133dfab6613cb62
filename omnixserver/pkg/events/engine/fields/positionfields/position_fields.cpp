#include "omnixserver/pkg/events/engine/fields/positionfields/position_fields.h"

#include <memory>

#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"

namespace omnix::positionfields {

variant::Variant Field::GetValue(gen::PartID pid, gen::GetValueEnv* env) const {
  return GetValueMulti(gen::PartIDList{pid}, env).Item(0);
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  variant::IntList out(pids.size());
  const gen::PositionMap* positions = env != nullptr ? env->PositionXList.get() : nullptr;
  if (positions == nullptr) return out;
  gen::PartID lastPID = 0;
  int64_t lastPos = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    if (pids[i] == lastPID) {
      ++lastPos;  // the same participant again: count on
    } else if (auto it = positions->find(pids[i]); it != positions->end()) {
      lastPID = pids[i];
      lastPos = it->second;
    }
    out[i] = lastPos;
  }
  return out;
}

std::string Field::ToString(bool, int) const {
  if (PositionIndex == 0) return "Position";
  return "Position" + std::to_string(PositionIndex);
}

fields::HandlerResult PositionFields::GetField(std::string_view name, fields::IsFieldMode,
                                               fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  const std::string upper = helpers::ToUpper(name);
  constexpr std::string_view kPosition = "POSITION";
  if (upper.compare(0, kPosition.size(), kPosition) != 0) return {};
  if (upper.size() == kPosition.size()) return {std::make_shared<Field>(0), true};
  auto [n, err] = helpers::ParseInt(std::string_view(upper).substr(kPosition.size()), 10, 64);
  if (err || n <= 0) return {};
  return {std::make_shared<Field>(n), true};
}

}  // namespace omnix::positionfields
