#include "omnixserver/pkg/events/engine/fields/functions/operators.h"

#include <memory>

#include "omnixserver/pkg/events/engine/fields/functions/literal_params.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

fields::Simplified OperatorBase::fold(std::span<const fields::FieldPtr> literals) const {
  return {valuefields::NewField(EvalLiterals(*this, literals)), true};
}

std::vector<OperatorPtr> NewOperators(fields::Settings* settings) {
  return {
      std::make_shared<FuncAND>(),        std::make_shared<FuncOR>(),
      std::make_shared<FuncXOR>(),        std::make_shared<FuncIN>(),
      std::make_shared<FuncNIN>(),        std::make_shared<FuncPlus>(),
      std::make_shared<FuncMinus>(),      std::make_shared<FuncMult>(),
      std::make_shared<FuncDiv>(),        std::make_shared<FuncDivInt>(),
      std::make_shared<FuncMod>(),        std::make_shared<FuncExp>(),
      std::make_shared<FuncTimeOp>(),     std::make_shared<FuncEQ>(),
      std::make_shared<FuncNE>(),         std::make_shared<FuncGT>(settings),
      std::make_shared<FuncLT>(settings), std::make_shared<FuncGE>(settings),
      std::make_shared<FuncLE>(settings), std::make_shared<FuncConcat>(settings),
  };
}

}  // namespace omnix::functions
