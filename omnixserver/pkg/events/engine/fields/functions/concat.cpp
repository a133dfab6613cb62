// The text operator "&": the operands' texts joined per participant, dates
// and date-times in the event's date layout, an empty value as the empty
// text.
#include "omnixserver/pkg/events/engine/fields/functions/literal_params.h"
#include "omnixserver/pkg/events/engine/fields/functions/operators.h"

namespace omnix::functions {

namespace {

constexpr OperatorBase::Props kConcat{"&", 1, true, true, true, true};

}  // namespace

FuncConcat::FuncConcat(fields::Settings* settings) : OperatorBase(kConcat), settings_(settings) {}

variant::RList FuncConcat::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                         gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::StringList out(n);
  if (params.GetParams().empty()) return out;
  // The layout is read once per call.
  const std::string layout = settings_ != nullptr ? settings_->GoDateFormat() : std::string();
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  for (const variant::RList& operand : v) {
    const variant::StringList texts = operand.ToStringWithDateFormat(layout);
    for (size_t i = 0; i < n && i < texts.size(); ++i) out[i] += texts[i];
  }
  return out;
}

fields::Simplified FuncConcat::Simplify(std::span<const fields::FieldPtr> params,
                                        fields::GetFieldEnv*) const {
  if (params.empty() || !AllLiterals(params)) return {};
  return fold(params);
}

}  // namespace omnix::functions
