#include "omnixserver/pkg/events/engine/fields/expressions/functions.h"

#include <stdexcept>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/fields/functions/operators.h"

namespace omnix::expressions {

namespace {

// Longest operator symbol.
constexpr size_t kMaxOperatorLen = 3;

// The bytes of an ASCII text of up to four bytes, upper-cased, in one
// integer (0 for the empty text).
uint32_t pack(std::string_view s) {
  uint32_t key = 0;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    key = (key << 8) | static_cast<unsigned char>(c);
  }
  return key;
}

bool isASCII(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Functions> NewFunctions(const functions::Services& services,
                                        functions::UserFunctions* userfields) {
  auto reg = std::make_unique<Functions>();
  reg->userfields_ = userfields;
  functions::Services given = services;
  for (const functions::CatalogEntry& e : functions::Catalog()) {
    if (e.make == nullptr) continue;  // not built yet: the name stays unknown
    functions::FunctionPtr f = e.make(given.Only(e.services));
    const std::string key = helpers::ToUpper(f->GetName());
    if (key != helpers::ToUpper(e.name) || !reg->funcs_.emplace(key, f).second) {
      throw std::logic_error("function catalogue: object of " + std::string(e.name) +
                             " filed twice or under another name");
    }
    if (key == functions::kIfName) reg->funcs_.emplace(functions::kIfAlias, f);
    if (key == "DQUANTILE") given.DQuantile = f;
  }
  for (functions::OperatorPtr& op : functions::NewOperators(services.Settings)) {
    std::string key = helpers::ToUpper(op->GetName());
    reg->packed_.push_back({pack(key), op});
    reg->ops_.emplace(std::move(key), std::move(op));
  }
  return reg;
}

functions::FunctionPtr Functions::isFunction(std::string_view name) const {
  if (auto it = funcs_.find(helpers::ToUpper(name)); it != funcs_.end()) return it->second;
  if (userfields_ != nullptr) return userfields_->GetFunction(name);
  return nullptr;
}

functions::OperatorPtr Functions::isOperator(std::string_view text) const {
  if (isASCII(text)) {
    // Every symbol is ASCII and at most three bytes long, so a longer ASCII
    // text is none and a short one needs no Unicode case mapping.
    if (text.empty() || text.size() > kMaxOperatorLen) return nullptr;
    const uint32_t key = pack(text);
    for (const PackedOperator& p : packed_) {
      if (p.key == key) return p.op;
    }
    return nullptr;
  }
  // Unicode upper-casing can turn other letters into ASCII ones ("ı" into
  // "I"), as it does for every name of the formula language.
  if (auto it = ops_.find(helpers::ToUpper(text)); it != ops_.end()) return it->second;
  return nullptr;
}

}  // namespace omnix::expressions
