#include "omnixserver/pkg/events/engine/fields/functions/participant_aggregates.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/variant/collator.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/query.h"
#include "omnixserver/pkg/events/engine/indexes/indexes.h"
#include "omnixserver/pkg/events/engine/participants.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::functions {

namespace {

// The participants of a filter text: all participants of the event for an
// empty text, else those passing the filter, ascending by number.
gen::PartIDList participantSet(fields::Fields* registry, gen::PartIDs* partIDs,
                               const std::string& filter, gen::GetValueEnv* env) {
  if (filter.empty()) {
    if (partIDs != nullptr) return partIDs->AllPIDs();
    if (registry != nullptr && registry->PartIDs()) return registry->PartIDs()->AllPIDs();
    return {};
  }
  if (registry == nullptr) return {};
  fields::FieldPtr f = registry->GetField(filter, nullptr);
  if (!f) return {};
  fields::Query q = registry->GetQuery(f, {}, {}, nullptr, 0, 0, env);
  return q.ResultArray();
}

// The field's values for the participants; empty values when the text
// gives no field.
variant::RList fieldValues(fields::Fields* registry, const std::string& text,
                           const gen::PartIDList& pids, gen::GetValueEnv* env) {
  fields::FieldPtr f = registry != nullptr ? registry->GetField(text, nullptr) : nullptr;
  if (!f) return variant::NewVariantList(pids.size());
  return f->GetValueMulti(pids, env);
}

variant::StringList textParam(const std::vector<variant::RList>& vals, size_t i, size_t n) {
  if (i < vals.size()) return vals[i].ToString();
  return variant::StringList(n);
}

// The aggregates over a field and a filter.
enum class Aggregate { kAvg, kConcat, kCountDistinct, kFirst, kLast, kMax, kMin, kSum };

class FuncDFieldFilter : public NamedFunction {
 public:
  FuncDFieldFilter(std::string_view name, const Services& s, Aggregate a)
      : NamedFunction(name), fields_(s.Fields), partIDs_(s.PartIDs), aggregate_(a) {}

  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    d.InterRecordDependency = true;
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) {
      if (aggregate_ == Aggregate::kSum) return variant::DecimalList(n);
      if (aggregate_ == Aggregate::kConcat) return variant::StringList(n);
      return variant::NewVariantList(n);
    }
    const std::vector<variant::RList> vals = params.EvalParams(pids, env);
    const variant::StringList fieldTexts = textParam(vals, 0, n);
    const variant::StringList filterTexts = textParam(vals, 1, n);
    // Every row with the same texts gets the same value: each pair is
    // computed once per call.
    std::map<std::pair<std::string, std::string>, variant::Variant> done;
    variant::VariantList values(n);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0 && fieldTexts[i] == fieldTexts[i - 1] && filterTexts[i] == filterTexts[i - 1]) {
        values[i] = values[i - 1];
        continue;
      }
      auto key = std::make_pair(fieldTexts[i], filterTexts[i]);
      auto it = done.find(key);
      if (it == done.end()) {
        it = done.emplace(std::move(key), compute(fieldTexts[i], filterTexts[i], env)).first;
      }
      values[i] = it->second;
    }
    switch (aggregate_) {
      case Aggregate::kSum:
        return values.ToDecimal();
      case Aggregate::kConcat:
        return values.ToString();
      case Aggregate::kCountDistinct:
        return values.ToInt();
      default:
        return values;
    }
  }

 private:
  variant::Variant compute(const std::string& field, const std::string& filter,
                           gen::GetValueEnv* env) const {
    const gen::PartIDList set = participantSet(fields_, partIDs_, filter, env);
    switch (aggregate_) {
      case Aggregate::kFirst:
      case Aggregate::kLast: {
        if (set.empty()) return {};
        const auto [lo, hi] = std::minmax_element(set.begin(), set.end());
        const gen::PartID p = aggregate_ == Aggregate::kFirst ? *lo : *hi;
        return fieldValues(fields_, field, gen::PartIDList{p}, env).Item(0);
      }
      case Aggregate::kAvg: {
        if (set.empty()) return {};
        const variant::Float64List v = fieldValues(fields_, field, set, env).ToFloat64();
        double sum = 0;
        for (double x : v) sum += x;
        return variant::RFloat(sum / static_cast<double>(v.size()));
      }
      case Aggregate::kSum: {
        decimal::Decimal sum;
        if (set.empty()) return variant::RDecimal(sum);
        const variant::DecimalList v = fieldValues(fields_, field, set, env).ToDecimal();
        for (decimal::Decimal x : v) sum += x;
        return variant::RDecimal(sum);
      }
      case Aggregate::kConcat: {
        std::string out;
        if (set.empty()) return variant::RString(out);
        const variant::StringList v = fieldValues(fields_, field, set, env).ToString();
        for (const std::string& s : v) out += s;
        return variant::RString(out);
      }
      case Aggregate::kMax:
      case Aggregate::kMin: {
        if (set.empty()) return {};
        const variant::VariantList v = fieldValues(fields_, field, set, env).ToVariant();
        variant::Variant best = v[0];
        for (size_t i = 1; i < v.size(); ++i) {
          const bool better = aggregate_ == Aggregate::kMax ? variant::Greater(v[i], best, nullptr)
                                                            : variant::Less(v[i], best, nullptr);
          if (better) best = v[i];
        }
        return best;
      }
      case Aggregate::kCountDistinct: {
        if (set.empty()) return variant::RInt(0);
        const variant::VariantList list = fieldValues(fields_, field, set, env).ToVariant();
        std::vector<variant::Variant> v(list.begin(), list.end());
        std::optional<variant::Collator> collator;
        if (fields_ != nullptr && fields_->GetSettings() != nullptr) {
          collator.emplace(fields_->GetSettings()->GetCollator());
        }
        const variant::Collator* c = collator ? &*collator : nullptr;
        // A merge sort: it stays within bounds even where values of mixed
        // kinds do not order strictly.
        std::stable_sort(v.begin(), v.end(),
                         [c](const variant::Variant& a, const variant::Variant& b) {
                           return variant::Less(a, b, c);
                         });
        int64_t count = 1;
        for (size_t i = 1; i < v.size(); ++i) {
          if (!variant::Equals(v[i], v[i - 1], false)) ++count;
        }
        return variant::RInt(count);
      }
    }
    return {};
  }

  fields::Fields* fields_;  // resolves field and filter, runs the query
  gen::PartIDs* partIDs_;   // all participants of the event
  Aggregate aggregate_;     // what the function computes
};

class FuncDCount : public NamedFunction {
 public:
  explicit FuncDCount(const Services& s)
      : NamedFunction("dCount"), fields_(s.Fields), participants_(s.Participants) {}

  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    d.InterRecordDependency = true;
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::IntList out(n);
    if (params.GetParams().empty()) {
      const int64_t all = participants_ != nullptr ? participants_->Count() : 0;
      for (size_t i = 0; i < n; ++i) out[i] = all;
      return out;
    }
    const std::vector<variant::RList> vals = params.EvalParams(pids, env);
    const variant::StringList filters = vals[0].ToString();
    const variant::BoolList dummies = vals.size() > 1 ? vals[1].ToBool() : variant::BoolList(n);
    // Counts without dummies by filter text; a flagged row is computed on
    // its own, since the dummies it sees depend on its own participant.
    std::map<std::string, int64_t> plain;
    for (size_t i = 0; i < n; ++i) {
      if (dummies[i]) {
        out[i] = count(filters[i], true, pids[i], env);
        continue;
      }
      auto it = plain.find(filters[i]);
      if (it == plain.end()) it = plain.emplace(filters[i], count(filters[i], false, 0, env)).first;
      out[i] = it->second;
    }
    return out;
  }

 private:
  int64_t count(const std::string& filter, bool countDummies, gen::PartID ownPID,
                gen::GetValueEnv* env) const {
    int64_t c = 0;
    fields::FieldPtr filterField;
    if (filter.empty()) {
      c = participants_ != nullptr ? participants_->Count() : 0;
    } else if (fields_ != nullptr) {
      filterField = fields_->GetField(filter, nullptr);
      if (filterField) {
        c = fields_->GetQuery(filterField, {}, {}, nullptr, 0, 0, env).ResultSize();
      }
    }
    if (countDummies && participants_ != nullptr) {
      const gen::PartIDList d = participants_->GetDummyPIDs(ownPID);
      if (filter.empty()) {
        c += static_cast<int64_t>(d.size());
      } else if (filterField && !d.empty()) {
        c += static_cast<int64_t>(filterField->Filter(d, env).size());
      }
    }
    return c;
  }

  fields::Fields* fields_;              // resolves the filter, runs the query
  engine::Participants* participants_;  // count and dummy copies
};

class FuncDCountValue : public NamedFunction {
 public:
  explicit FuncDCountValue(const Services& s)
      : NamedFunction("DCountValue"),
        fields_(s.Fields),
        indexes_(s.Indexes),
        participants_(s.Participants) {}

  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    d.InterRecordDependency = true;
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::IntList out(n);
    if (params.GetParams().size() < 2 || fields_ == nullptr || indexes_ == nullptr) return out;
    const std::vector<variant::RList> vals = params.EvalParams(pids, env);
    const variant::StringList fieldTexts = vals[0].ToString();
    const variant::VariantList values = vals[1].ToVariant();
    const variant::StringList filterTexts = textParam(vals, 2, n);
    const variant::BoolList dummies = vals.size() > 3 ? vals[3].ToBool() : variant::BoolList(n);

    fields::FieldPtr field;
    std::shared_ptr<engine::Index> index;
    // The dummy copies by filter text and by the dummy that looks (a dummy
    // sees only the dummies up to itself; every stored participant sees all).
    std::map<std::pair<std::string, gen::PartID>, gen::PartIDList> dummyLists;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0 && fieldTexts[i] == fieldTexts[i - 1] &&
          variant::Equals(values[i], values[i - 1], false) && dummies[i] == dummies[i - 1] &&
          filterTexts[i] == filterTexts[i - 1] &&
          (!dummies[i] || viewer(pids[i]) == viewer(pids[i - 1]))) {
        out[i] = out[i - 1];
        continue;
      }
      if (i == 0 || fieldTexts[i] != fieldTexts[i - 1]) {
        field = fields_->GetField(fieldTexts[i], nullptr);
        index = field ? indexes_->GetIndex(field) : nullptr;
      }
      if (!field || !index) continue;
      fields::FieldPtr filterField;
      if (!filterTexts[i].empty()) filterField = fields_->GetField(filterTexts[i], nullptr);
      int64_t c = 0;
      if (filterField) {
        const gen::PartIDList equal = index->GetEqualArray(values[i]);
        if (!equal.empty()) c = static_cast<int64_t>(filterField->Filter(equal, env).size());
      } else if (filterTexts[i].empty()) {
        c = index->GetEqualCount(values[i]);
      }
      if (dummies[i] && participants_ != nullptr) {
        auto key = std::make_pair(filterTexts[i], viewer(pids[i]));
        auto it = dummyLists.find(key);
        if (it == dummyLists.end()) {
          gen::PartIDList d = participants_->GetDummyPIDs(pids[i]);
          if (filterField && !d.empty()) d = filterField->Filter(d, env);
          it = dummyLists.emplace(std::move(key), std::move(d)).first;
        }
        if (!it->second.empty()) {
          const variant::RList dv = field->GetValueMulti(it->second, env);
          for (int64_t k = 0; k < dv.Len(); ++k) {
            if (variant::Equals(dv.Item(k), values[i], false)) ++c;
          }
        }
      }
      out[i] = c;
    }
    return out;
  }

 private:
  // Whose view of the dummy copies a row takes: a dummy's own, else all.
  static gen::PartID viewer(gen::PartID pid) { return pid < 0 ? pid : 0; }

  fields::Fields* fields_;              // resolves field and filter
  engine::Indexes* indexes_;            // the value index of the field
  engine::Participants* participants_;  // dummy copies
};

}  // namespace

FuncDQuantile::FuncDQuantile(const Services& services)
    : NamedFunction("DQuantile"), fields_(services.Fields) {}

void FuncDQuantile::AddDependency(dependency::Dependency& d,
                                  std::span<const fields::FieldPtr>) const {
  d.InterRecordDependency = true;
}

variant::RList FuncDQuantile::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                            gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const size_t count = params.GetParams().size();
  variant::VariantList out(n);
  if (count == 0 || count >= 4) return out;
  const std::vector<variant::RList> vals = params.EvalParams(pids, env);
  const variant::StringList fieldTexts = vals[0].ToString();
  const variant::StringList filterTexts = textParam(vals, 1, n);
  variant::IntList qs(n);
  if (count >= 3) {
    qs = vals[2].ToInt();
  } else {
    for (size_t i = 0; i < n; ++i) qs[i] = 50;
  }
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && fieldTexts[i] == fieldTexts[i - 1] && filterTexts[i] == filterTexts[i - 1] &&
        qs[i] == qs[i - 1]) {
      out[i] = out[i - 1];
      continue;
    }
    out[i] = dQuantile(fieldTexts[i], filterTexts[i], qs[i], 0, env);
  }
  return out;
}

variant::Variant FuncDQuantile::dQuantile(const std::string& field, const std::string& filter,
                                          int64_t q, int64_t minQty, gen::GetValueEnv* env) const {
  // Positions outside the sorted list have no participant.
  if (fields_ == nullptr || q < 0 || q > 100) return {};
  fields::FieldPtr f = fields_->GetField(field, nullptr);
  if (!f) return {};
  fields::FieldPtr filterField;
  if (!filter.empty()) {
    filterField = fields_->GetField(filter, nullptr);
    if (!filterField) return {};
  }
  fields::Query query = fields_->GetQuery(filterField, {f}, {}, nullptr, 0, 0, env);
  const int64_t n = query.ResultSize();
  if (n == 0 || n < minQty) return {};
  int64_t i = q * n / 100;
  if (i >= n) i = n - 1;
  return f->GetValue(query.ResultIndex(i), env);
}

FunctionPtr NewFuncDAvg(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("dAvg", s, Aggregate::kAvg);
}
FunctionPtr NewFuncDConcat(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("dConcat", s, Aggregate::kConcat);
}
FunctionPtr NewFuncDCount(const Services& s) { return std::make_shared<FuncDCount>(s); }
FunctionPtr NewFuncDCountDistinct(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("dCountDistinct", s, Aggregate::kCountDistinct);
}
FunctionPtr NewFuncDCountValue(const Services& s) { return std::make_shared<FuncDCountValue>(s); }
FunctionPtr NewFuncDFirst(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("DFirst", s, Aggregate::kFirst);
}
FunctionPtr NewFuncDLast(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("DLast", s, Aggregate::kLast);
}
FunctionPtr NewFuncDMax(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("DMax", s, Aggregate::kMax);
}
FunctionPtr NewFuncDMin(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("DMin", s, Aggregate::kMin);
}
FunctionPtr NewFuncDQuantile(const Services& s) { return std::make_shared<FuncDQuantile>(s); }
FunctionPtr NewFuncDSum(const Services& s) {
  return std::make_shared<FuncDFieldFilter>("dSum", s, Aggregate::kSum);
}

}  // namespace omnix::functions
