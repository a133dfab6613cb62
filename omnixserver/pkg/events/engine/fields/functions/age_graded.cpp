#include "omnixserver/pkg/events/engine/fields/functions/age_graded.h"

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/agegraded/agegraded.h"

namespace omnix::functions {

namespace {

enum class Kind { kFactor, kOC, kLevel };

constexpr const char* kDistance = "Contest.Length.Meters";
constexpr const char* kSex = "Sex";
constexpr const char* kAge = "Age";
constexpr const char* kTime = "Time.Decimal";

class FuncAgeGraded final : public Function {
 public:
  FuncAgeGraded(std::string_view name, Kind kind, agegraded::Tables& (*tables)(),
                fields::Fields* registry)
      : name_(name), kind_(kind), tables_(tables), registry_(registry) {}

  // The default fields whose dependencies count, in this order.
  std::vector<const char*> dependencyFields() const {
    switch (kind_) {
      case Kind::kFactor:
        return {kSex, kAge, kDistance};
      case Kind::kOC:
        return {kSex, kDistance};
      case Kind::kLevel:
        return {kTime, kSex, kAge, kDistance};
    }
    return {};
  }
  // The parameter positions with their default fields.
  std::vector<const char*> parameterFields() const {
    switch (kind_) {
      case Kind::kFactor:
        return {kDistance, kSex, kAge};
      case Kind::kOC:
        return {kDistance, kSex};
      case Kind::kLevel:
        return {kTime, kDistance, kSex, kAge};
    }
    return {};
  }

  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (registry_ == nullptr) return;
    for (const char* name : dependencyFields()) {
      if (const fields::FieldPtr f = registry_->GetField(name, nullptr)) f->AddDependency(d);
    }
  }
  std::string_view GetName() const override { return name_; }
  FuncType GetType() const override { return kFuncTypeFunction; }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    const std::vector<fields::FieldPtr>& given = params.GetParams();
    // Each position once over the whole list: the call's parameter when it
    // has one there, else the default field.
    std::vector<variant::RList> values;
    std::vector<variant::RList> evaluated;
    if (!given.empty()) evaluated = params.EvalParams(pids, env);
    const std::vector<const char*> defaults = parameterFields();
    for (size_t pos = 0; pos < defaults.size(); ++pos) {
      if (pos < evaluated.size()) {
        values.push_back(evaluated[pos]);
        continue;
      }
      const fields::FieldPtr f =
          registry_ ? registry_->GetField(defaults[pos], nullptr) : fields::FieldPtr();
      values.push_back(f ? f->GetValueMulti(pids, env) : variant::NewVariantList(n));
    }
    agegraded::Tables& t = tables_();
    switch (kind_) {
      case Kind::kFactor: {
        const variant::IntList dist = values[0].ToInt();
        const variant::StringList sex = values[1].ToString();
        const variant::IntList age = values[2].ToInt();
        variant::Float64List out(n);
        for (size_t i = 0; i < n; ++i) out[i] = t.Factor(dist[i], sex[i], age[i]);
        return out;
      }
      case Kind::kOC: {
        const variant::IntList dist = values[0].ToInt();
        const variant::StringList sex = values[1].ToString();
        variant::IntList out(n);
        for (size_t i = 0; i < n; ++i) out[i] = t.OC(dist[i], sex[i]);
        return out;
      }
      case Kind::kLevel: {
        const variant::DecimalList time = values[0].ToDecimal();
        const variant::IntList dist = values[1].ToInt();
        const variant::StringList sex = values[2].ToString();
        const variant::IntList age = values[3].ToInt();
        variant::DecimalList out(n);
        for (size_t i = 0; i < n; ++i) {
          out[i] = decimal::Decimal::FromFloat(t.Level(time[i], dist[i], sex[i], age[i]));
        }
        return out;
      }
    }
    return variant::NewVariantList(n);
  }

 private:
  std::string_view name_;           // a literal
  Kind kind_;                       // which operation
  agegraded::Tables& (*tables_)();  // the edition
  fields::Fields* registry_;        // the default fields
};

}  // namespace

#define OMNIX_AGE_GRADED(Name, KindValue, Year)                                      \
  FunctionPtr NewFuncAgeGraded##Name##Year(const Services& s) {                      \
    return std::make_shared<FuncAgeGraded>("ageGraded" #Name #Year, Kind::KindValue, \
                                           &agegraded::Tables##Year, s.Fields);      \
  }
OMNIX_AGE_GRADED(Factor, kFactor, 2015)
OMNIX_AGE_GRADED(Factor, kFactor, 2020)
OMNIX_AGE_GRADED(Factor, kFactor, 2025)
OMNIX_AGE_GRADED(OC, kOC, 2015)
OMNIX_AGE_GRADED(OC, kOC, 2020)
OMNIX_AGE_GRADED(OC, kOC, 2025)
OMNIX_AGE_GRADED(Level, kLevel, 2015)
OMNIX_AGE_GRADED(Level, kLevel, 2020)
OMNIX_AGE_GRADED(Level, kLevel, 2025)
#undef OMNIX_AGE_GRADED

}  // namespace omnix::functions
