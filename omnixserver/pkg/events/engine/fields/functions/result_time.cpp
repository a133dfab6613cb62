#include "omnixserver/pkg/events/engine/fields/functions/result_time.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"
#include "omnixserver/pkg/events/engine/results/results.h"

namespace omnix::functions {

int ParseSubField(std::string_view text) {
  const std::string u = helpers::ToUpper(text);
  if (u == "EXISTS") return kSubFieldExists;
  if (u == "TIMESET" || u == "POSITIVE") return kSubFieldTimeSet;
  if (u == "TEXT") return kSubFieldText;
  if (u == "ROUNDED") return kSubFieldRounded;
  if (u == "DECIMAL") return kSubFieldDecimal;
  if (u == "INFO") return kSubFieldInfo;
  if (u == "NAME") return kSubFieldName;
  if (u == "OVERWRITTEN") return kSubFieldOverwritten;
  return kSubFieldNone;
}

namespace {

// The suffix of the named result field of a sub-field ("Time5.Text").
std::string_view fieldSuffix(int sub) {
  switch (sub) {
    case kSubFieldExists:
      return ".Exists";
    case kSubFieldTimeSet:
      return ".TimeSet";
    case kSubFieldText:
      return ".Text";
    case kSubFieldRounded:
      return ".Rounded";
    case kSubFieldDecimal:
      return ".Decimal";
    case kSubFieldInfo:
      return ".Info";
    case kSubFieldName:
      return ".Name";
    case kSubFieldOverwritten:
      return ".Overwritten";
    default:
      return "";
  }
}

// The field the registry gives for name, unless no field kind answers it:
// folding into the fallback field would turn every time into 0.
fields::Simplified knownField(fields::Fields* registry, const std::string& name,
                              fields::GetFieldEnv* env) {
  if (registry == nullptr) return {};
  fields::FieldPtr f = registry->GetField(name, env);
  if (!f) return {};
  if (fields::FieldPtr self = f->Self(env);
      !self || dynamic_cast<const unknownfields::Field*>(self.get()) != nullptr) {
    return {};
  }
  return {f, true};
}

// The constant result ID of a call's first parameter, if it is one of 0 or
// more (the special results below 0 have no field name).
std::optional<int64_t> constantID(std::span<const fields::FieldPtr> params) {
  if (params.empty()) return std::nullopt;
  const valuefields::Field* lit = valuefields::AsLiteral(params[0]);
  if (lit == nullptr) return std::nullopt;
  const int64_t n = lit->Value.toInt();
  if (n < 0) return std::nullopt;
  return n;
}

std::vector<int64_t> toIDs(const variant::RList& l) {
  const variant::IntList ints = l.ToInt();
  return std::vector<int64_t>(ints.begin(), ints.end());
}

// One function over the result times; the sub-field decides what a row
// gets. T, TR, TName and TInfo are this with a fixed sub-field.
class FuncResultTime : public NamedFunction, public FuncWithSimplify, public FuncWithSubField {
 public:
  // name: "T", "TR", "TName" or "TInfo"; foldName: the field name prefix a
  // constant ID folds into ("" for none).
  FuncResultTime(std::string_view name, const Services& s, int sub, std::string_view foldName,
                 bool subFields)
      : NamedFunction(name),
        fields_(s.Fields),
        results_(s.Results),
        overwrite_(s.OverwriteValues),
        sub_(sub),
        foldName_(foldName),
        subFields_(subFields) {}

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override {
    if (results_ == nullptr) return;
    if (sub_ == kSubFieldName) {
      // The names come from the definitions, which the results entity holds.
      d.AddEntity(results_->EntityID());
      return;
    }
    if (params.empty() || !params[0] || d.AlreadyHasAllResults) return;
    const variant::RList possible = params[0]->PossibleValues(0);
    engine::Results::EntityIDList ids;
    if (!possible.IsAbsent()) {
      ids = results_->EntityIDs(toIDs(possible));
    } else {
      ids = results_->EntityIDsAllResults();
      d.AlreadyHasAllResults = true;
    }
    d.AddEntities(ids.ids);
    if (ids.interRecord) d.InterRecordDependency = true;
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::NewVariantList(n);
    std::vector<variant::RList> vals = params.EvalParams(pids, env);
    const std::vector<int64_t> ids = toIDs(vals[0]);
    if (sub_ == kSubFieldName) return names(ids, n);
    calculator::TimeList times;
    if (results_ != nullptr) times = results_->GetTimes(pids, ids, sub_ == kSubFieldText, env);
    times.resize(n);
    switch (sub_) {
      case kSubFieldExists: {
        variant::BoolList out(n);
        for (size_t i = 0; i < n; ++i) out[i] = times[i].has_value();
        return out;
      }
      case kSubFieldTimeSet: {
        variant::BoolList out(n);
        for (size_t i = 0; i < n; ++i) {
          out[i] = times[i].has_value() && times[i]->DecimalTime > decimal::Decimal();
        }
        return out;
      }
      case kSubFieldText: {
        variant::StringList out(n);
        for (size_t i = 0; i < n; ++i) {
          if (times[i]) out[i] = times[i]->TimeText;
        }
        return out;
      }
      case kSubFieldInfo: {
        variant::StringList out(n);
        for (size_t i = 0; i < n; ++i) {
          if (times[i]) out[i] = times[i]->InfoText;
        }
        return out;
      }
      case kSubFieldRounded: {
        variant::VariantList out(n);
        for (size_t i = 0; i < n; ++i) {
          if (times[i]) out[i] = variant::RDecimal(times[i]->RoundedTime);
        }
        return out;
      }
      case kSubFieldOverwritten:
        return overwritten(pids, ids, times);
      default: {
        variant::VariantList out(n);
        for (size_t i = 0; i < n; ++i) {
          if (times[i]) out[i] = variant::RDecimal(times[i]->DecimalTime);
        }
        return out;
      }
    }
  }

  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override {
    if (foldName_.empty()) return {};
    const std::optional<int64_t> id = constantID(params);
    if (!id) return {};
    const std::string digits = std::to_string(*id);
    // Only T carries sub-fields; they fold into the "Time" names.
    if (sub_ >= kSubFieldExists && sub_ <= kSubFieldOverwritten && subFields_) {
      return knownField(fields_, "Time" + digits + std::string(fieldSuffix(sub_)), env);
    }
    return knownField(fields_, std::string(foldName_) + digits, env);
  }

  SubField ParseSubfield(std::string_view callText) const override {
    if (!subFields_) return {nullptr, std::string(callText), false};
    const size_t close = callText.rfind(')');
    if (close == std::string_view::npos || close + 1 >= callText.size() ||
        callText[close + 1] != '.') {
      return {nullptr, std::string(callText), false};
    }
    const int sub = ParseSubField(callText.substr(close + 2));
    if (sub == kSubFieldNone) return {nullptr, std::string(callText), false};
    Services s;
    s.Fields = fields_;
    s.Results = results_;
    s.OverwriteValues = overwrite_;
    return {std::make_shared<FuncResultTime>(GetName(), s, sub, foldName_, true),
            std::string(callText.substr(0, close + 1)), true};
  }

  std::string_view SubFieldText() const override {
    return subFields_ ? fieldSuffix(sub_) : std::string_view();
  }

 private:
  variant::RList names(const std::vector<int64_t>& ids, size_t n) const {
    variant::StringList out(n);
    if (results_ == nullptr) return out;
    variant::IntList asInt(n);
    for (size_t i = 0; i < n; ++i) asInt[i] = ids[i];
    auto [names, err] = results_->GetNames(asInt);
    // A table that cannot be read names nothing; the rows stay empty.
    if (err) return out;
    const variant::StringList texts = names.ToString();
    for (size_t i = 0; i < n && i < texts.size(); ++i) out[i] = texts[i];
    return out;
  }

  // True where the participant has a time and a manual value is stored for
  // the row's result. Rows are asked per result ID, all participants of
  // that ID at once.
  variant::RList overwritten(const gen::PartIDList& pids, const std::vector<int64_t>& ids,
                             const calculator::TimeList& times) const {
    const size_t n = pids.size();
    variant::BoolList out(n);
    if (overwrite_ == nullptr) return out;
    std::map<int64_t, std::vector<size_t>> rowsByID;
    for (size_t i = 0; i < n; ++i) {
      if (times[i]) rowsByID[ids[i]].push_back(i);
    }
    for (const auto& [id, rows] : rowsByID) {
      gen::PartIDList asked;
      asked.reserve(rows.size());
      for (size_t r : rows) asked.push_back(pids[r]);
      auto [values, err] = overwrite_->Get(asked, id);
      if (err) {
        if (fields_ != nullptr && fields_->LogAugmentor()) {
          log::Warn().Err(err, "error loading overwrite values in FuncT.GetValueMultiOverwritten",
                          *fields_->LogAugmentor());
        } else {
          log::Warn().Err(err, "error loading overwrite values in FuncT.GetValueMultiOverwritten");
        }
        continue;
      }
      for (size_t k = 0; k < rows.size() && k < values.size(); ++k) {
        out[rows[k]] = !values[k].IsEmpty();
      }
    }
    return out;
  }

  fields::Fields* fields_;              // resolves the folded result field
  engine::Results* results_;            // the event's results; may be null
  engine::OverwriteValues* overwrite_;  // the manual values; may be null
  int sub_;                             // the sub-field code
  std::string_view foldName_;           // a literal of static storage
  bool subFields_;                      // whether sub-fields may follow the call (T)
};

}  // namespace

FunctionPtr NewFuncT(const Services& services) {
  return std::make_shared<FuncResultTime>("T", services, kSubFieldNone, "T", true);
}

FunctionPtr NewFuncTR(const Services& services) {
  return std::make_shared<FuncResultTime>("TR", services, kSubFieldRounded, "TR", false);
}

FunctionPtr NewFuncTName(const Services& services) {
  return std::make_shared<FuncResultTime>("TName", services, kSubFieldName, "", false);
}

FunctionPtr NewFuncTInfo(const Services& services) {
  return std::make_shared<FuncResultTime>("TInfo", services, kSubFieldInfo, "", false);
}

}  // namespace omnix::functions
