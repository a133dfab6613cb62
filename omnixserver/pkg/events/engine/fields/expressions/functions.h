// Functions: the function and operator registry of one open event.
//
// Built once with the engine (NewFunctions): one object per built-in
// function of the catalogue that is built so far, filed under the upper-case
// form of its name (and "if" also under "IIF"), and the twenty operators
// under their symbols. The maps are only read afterwards, by any thread,
// without a lock.
//
// Lookups ignore letter case. A built-in function hides a user-defined
// function of the same name; user-defined functions are asked only for names
// that are no built-in function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::expressions {

class Functions {
 public:
  // The built-in function or, failing that, the user-defined function of the
  // name; null when neither knows it.
  functions::FunctionPtr isFunction(std::string_view name) const;
  // The operator of the text (any letter case); null when it is none.
  functions::OperatorPtr isOperator(std::string_view text) const;

  // The number of names filed (built-in functions with the alias, operators).
  size_t FunctionCount() const { return funcs_.size(); }
  size_t OperatorCount() const { return ops_.size(); }

 private:
  friend std::unique_ptr<Functions> NewFunctions(const functions::Services& services,
                                                 functions::UserFunctions* userfields);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  template <class T>
  using Map = std::unordered_map<std::string, T, Hash, std::equal_to<>>;

  // An ASCII symbol of up to four bytes packed into an integer, so that the
  // parser's many lookups compare integers instead of hashing texts.
  struct PackedOperator {
    uint32_t key;               // the upper-case symbol's bytes
    functions::OperatorPtr op;  // its operator
  };

  functions::UserFunctions* userfields_ = nullptr;  // consulted after the built-ins; may be null
  Map<functions::FunctionPtr> funcs_;               // upper-case name to function
  Map<functions::OperatorPtr> ops_;                 // upper-case symbol to operator
  std::vector<PackedOperator> packed_;              // the same operators by packed symbol
};

// The registry of an event: the built-in functions with the services their
// catalogue rows name, the operators with the event's settings.
std::unique_ptr<Functions> NewFunctions(const functions::Services& services,
                                        functions::UserFunctions* userfields);

}  // namespace omnix::expressions
