#include "omnixserver/pkg/events/engine/fields/functions/lookup.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "lib/helpers/text.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/functions/text_support.h"
#include "omnixserver/pkg/events/engine/table.h"

namespace omnix::functions {

namespace {

using text::NamedFunction;

// The lookup table has four keys per row; further parameters are ignored.
constexpr size_t kTableKeys = 4;

class FuncTable final : public NamedFunction {
 public:
  explicit FuncTable(engine::Table* table) : NamedFunction("Table"), Table(table) {}

  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (Table != nullptr) d.AddEntity(Table->EntityID());
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::VariantList(n);
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    std::vector<variant::StringList> keys;
    keys.reserve(kTableKeys);
    for (size_t k = 0; k < v.size() && k < kTableKeys; ++k) keys.push_back(v[k].ToString());
    if (Table != nullptr) {
      auto [values, err] = Table->GetValueMulti(keys);
      if (!err) return values;
      log::Warn().Err(err, "error getting table values");
    }
    // A table that cannot be read answers like one without a matching row.
    return variant::VariantList(std::vector<variant::Variant>(n, variant::RInt(0)));
  }

  engine::Table* const Table;  // the event's lookup table; null: none
};

class FuncText final : public NamedFunction {
 public:
  FuncText() : NamedFunction("text") {}

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::VariantList(n);
    variant::StringList out(n);
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    variant::StringList language;
    if (v.size() >= 2) language = v[1].ToString();
    for (size_t i = 0; i < n; ++i) {
      // Without a language the text's own rule takes "de".
      out[i] = helpers::Text(s[i], v.size() >= 2 ? std::string_view(language[i]) : "");
    }
    return out;
  }
};

}  // namespace

FunctionPtr NewFuncTable(const Services& services) {
  return std::make_shared<FuncTable>(services.Table);
}
FunctionPtr NewFuncText(const Services&) { return text::Shared<FuncText>(); }

}  // namespace omnix::functions
