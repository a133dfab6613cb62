#include "omnixserver/pkg/events/engine/fields/functions/choice.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

namespace {

// Writes the values of vals into out at the positions where (in input order).
void scatter(variant::VariantList& out, const std::vector<size_t>& where,
             const variant::RList& vals) {
  const size_t n = std::min(where.size(), vals.size());
  for (size_t k = 0; k < n; ++k) out[where[k]] = vals.Item(static_cast<int64_t>(k));
}

// Participants and their positions in the caller's list.
struct Subset {
  gen::PartIDList pids;       // the participants
  std::vector<size_t> where;  // their positions in the caller's list

  static Subset All(const gen::PartIDList& pids) {
    Subset s{pids, std::vector<size_t>(pids.size())};
    for (size_t i = 0; i < pids.size(); ++i) s.where[i] = i;
    return s;
  }
  void Add(gen::PartID pid, size_t pos) {
    pids.push_back(pid);
    where.push_back(pos);
  }
  bool Empty() const { return pids.empty(); }
};

// Whether first and last take the value: the empty value and the empty text
// count as not filled.
bool filled(const variant::Variant& v) {
  if (v.IsEmpty()) return false;
  return !(v.getType() == variant::TypeRString && v.AsText().empty());
}

variant::RList oneEmpty() { return variant::VariantList{variant::Variant()}; }

// Appends the list's elements to out.
void appendAll(std::vector<variant::Variant>& out, const variant::RList& l) {
  for (int64_t i = 0; i < l.Len(); ++i) out.push_back(l.Item(i));
}

}  // namespace

// ---- if ------------------------------------------------------------------

FunctionPtr NewFuncIf(const Services&) { return SharedFunction<FuncIf>(); }

variant::RList FuncIf::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                     gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::VariantList out(n);
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 2) return out;
  const variant::BoolList cond = p[0]->GetValueMulti(pids, env).ToBool();
  gen::PartIDList yes, no;
  for (size_t i = 0; i < n && i < cond.size(); ++i) (cond[i] ? yes : no).push_back(pids[i]);
  variant::RList thenValues, elseValues;
  if (!yes.empty()) thenValues = p[1]->GetValueMulti(yes, env);
  if (!no.empty() && p.size() >= 3) elseValues = p[2]->GetValueMulti(no, env);
  int64_t k = 0, m = 0;
  for (size_t i = 0; i < n && i < cond.size(); ++i) {
    if (cond[i]) {
      if (k < thenValues.Len()) out[i] = thenValues.Item(k);
      ++k;
    } else {
      if (m < elseValues.Len()) out[i] = elseValues.Item(m);
      ++m;
    }
  }
  return out;
}

fields::Simplified FuncIf::Simplify(std::span<const fields::FieldPtr> params,
                                    fields::GetFieldEnv*) const {
  if (params.size() < 2) return {};
  const valuefields::Field* cond = valuefields::AsLiteral(params[0]);
  if (cond == nullptr) return {};
  if (!cond->Value.IsEmpty() && cond->Value.toBool()) return {params[1], true};
  if (params.size() >= 3) return {params[2], true};
  return {};
}

variant::RList FuncIf::PossibleValues(const FuncParams& params) const {
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 3) return {};
  const variant::RList a = p[1]->PossibleValues(0);
  const variant::RList b = p[2]->PossibleValues(0);
  if (a.IsAbsent() || b.IsAbsent()) return {};
  std::vector<variant::Variant> out;
  appendAll(out, a);
  appendAll(out, b);
  return variant::VariantList(std::move(out));
}

// ---- switch ----------------------------------------------------------------

FunctionPtr NewFuncSwitch(const Services&) { return SharedFunction<FuncSwitch>(); }

variant::RList FuncSwitch::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                         gen::GetValueEnv* env) const {
  variant::VariantList out(pids.size());
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 2 || pids.empty()) return out;
  Subset remaining = Subset::All(pids);
  for (size_t k = 0; k + 1 < p.size(); k += 2) {
    const variant::BoolList cond = EvalField(p[k], remaining.pids, env).ToBool();
    Subset taken, rest;
    for (size_t j = 0; j < remaining.pids.size(); ++j) {
      const bool holds = j < cond.size() && cond[j];
      (holds ? taken : rest).Add(remaining.pids[j], remaining.where[j]);
    }
    if (!taken.Empty()) scatter(out, taken.where, EvalField(p[k + 1], taken.pids, env));
    remaining = std::move(rest);
    if (remaining.Empty()) break;
  }
  return out;
}

fields::Simplified FuncSwitch::Simplify(std::span<const fields::FieldPtr> params,
                                        fields::GetFieldEnv*) const {
  for (size_t k = 0; k + 1 < params.size(); k += 2) {
    const valuefields::Field* cond = valuefields::AsLiteral(params[k]);
    if (cond == nullptr) return {};
    if (cond->Value.toBool()) return {params[k + 1], true};
  }
  return {};
}

variant::RList FuncSwitch::PossibleValues(const FuncParams& params) const {
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 2) return oneEmpty();
  std::vector<variant::Variant> out;
  for (size_t k = 0; k + 1 < p.size(); k += 2) {
    bool certain = false;
    if (p[k]) {
      const variant::RList conds = p[k]->PossibleValues(0);
      if (!conds.IsAbsent()) {
        bool anyTrue = false;
        for (int64_t i = 0; i < conds.Len() && !anyTrue; ++i) anyTrue = conds.Item(i).toBool();
        if (!anyTrue) continue;  // the pair is never taken
        certain = conds.Len() == 1;
      }
    }
    if (!p[k + 1]) return {};
    const variant::RList values = p[k + 1]->PossibleValues(0);
    if (values.IsAbsent()) return {};
    appendAll(out, values);
    if (certain) return variant::VariantList(std::move(out));
  }
  out.emplace_back();  // no condition may hold
  return variant::VariantList(std::move(out));
}

// ---- choose ----------------------------------------------------------------

FunctionPtr NewFuncChoose(const Services&) { return SharedFunction<FuncChoose>(); }

variant::RList FuncChoose::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                         gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 2) return variant::NewVariantList(n);
  const int64_t last = static_cast<int64_t>(p.size()) - 1;  // the last value parameter's index
  if (const valuefields::Field* index = valuefields::AsLiteral(p[0])) {
    const int64_t k = index->Value.toInt();
    if (k < 1 || k > last) return variant::NewVariantList(n);
    return EvalField(p[static_cast<size_t>(k)], pids, env);
  }
  const variant::IntList index = EvalField(p[0], pids, env).ToInt();
  variant::VariantList out(n);
  size_t open = n;  // participants still to be served
  for (int64_t k = 1; k <= last && open > 0; ++k) {
    Subset picked;
    for (size_t i = 0; i < n && i < index.size(); ++i) {
      if (index[i] == k) picked.Add(pids[i], i);
    }
    if (picked.Empty()) continue;
    scatter(out, picked.where, EvalField(p[static_cast<size_t>(k)], picked.pids, env));
    open -= picked.pids.size();
  }
  return out;
}

fields::Simplified FuncChoose::Simplify(std::span<const fields::FieldPtr> params,
                                        fields::GetFieldEnv*) const {
  if (params.size() < 2) return {};
  const valuefields::Field* index = valuefields::AsLiteral(params[0]);
  if (index == nullptr) return {};
  const int64_t k = index->Value.toInt();
  if (k < 1 || k > static_cast<int64_t>(params.size()) - 1) {
    return {valuefields::NewField(variant::Variant()), true};
  }
  return {params[static_cast<size_t>(k)], true};
}

variant::RList FuncChoose::PossibleValues(const FuncParams& params) const {
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 2) return oneEmpty();
  std::vector<int64_t> candidates;
  const variant::RList indexes = p[0] ? p[0]->PossibleValues(0) : variant::RList();
  if (!indexes.IsAbsent()) {
    const variant::IntList ints = indexes.ToInt();
    candidates.assign(ints.begin(), ints.end());
  } else {
    for (size_t k = 0; k < p.size(); ++k) candidates.push_back(static_cast<int64_t>(k));
  }
  std::vector<variant::Variant> out;
  for (int64_t k : candidates) {
    if (k <= 0 || k >= static_cast<int64_t>(p.size())) {
      out.emplace_back();
      continue;
    }
    const fields::FieldPtr& f = p[static_cast<size_t>(k)];
    const variant::RList values = f ? f->PossibleValues(0) : variant::RList();
    if (values.IsAbsent()) return {};
    appendAll(out, values);
  }
  return variant::VariantList(std::move(out));
}

// ---- first, last -------------------------------------------------------------

FunctionPtr NewFuncFirst(const Services&) { return SharedFunction<FuncFirst>(); }

FunctionPtr NewFuncLast(const Services&) {
  static const FunctionPtr shared = std::make_shared<FuncFirst>(true);
  return shared;
}

variant::RList FuncFirst::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                        gen::GetValueEnv* env) const {
  variant::VariantList out(pids.size());
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  Subset remaining = Subset::All(pids);
  for (size_t k = 0; k < p.size() && !remaining.Empty(); ++k) {
    const fields::FieldPtr& f = p[fromLast_ ? p.size() - 1 - k : k];
    const variant::RList vals = EvalField(f, remaining.pids, env);
    Subset rest;
    for (size_t j = 0; j < remaining.pids.size(); ++j) {
      variant::Variant v =
          j < vals.size() ? vals.Item(static_cast<int64_t>(j)) : variant::Variant();
      if (filled(v)) {
        out[remaining.where[j]] = std::move(v);
      } else {
        rest.Add(remaining.pids[j], remaining.where[j]);
      }
    }
    remaining = std::move(rest);
  }
  return out;
}

// ---- nz --------------------------------------------------------------------

FunctionPtr NewFuncNz(const Services&) { return SharedFunction<FuncNz>(); }

variant::RList FuncNz::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                     gen::GetValueEnv* env) const {
  if (params.GetParams().empty()) return variant::NewVariantList(pids.size());
  std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::VariantList* generic = v[0].Get<variant::VariantList>();
  // A typed list holds no empty values: an empty text stays an empty text.
  if (generic == nullptr) return v[0].IsAbsent() ? variant::NewVariantList(pids.size()) : v[0];
  // The list belongs to this call, so it is changed in place.
  for (variant::Variant& x : *generic) {
    if (x.IsEmpty()) x = variant::RInt(0);
  }
  return v[0];
}

// ---- Eval ------------------------------------------------------------------

namespace {

// Eval levels running on this thread. An evaluated text is evaluated for one
// participant at a time, which never fans out to other tasks, so the nesting
// of Eval inside evaluated texts stays on the thread that started it.
thread_local int evalNesting = 0;

// Bytes of a refused text that the warning shows.
constexpr size_t kEvalLoggedTextBytes = 200;

}  // namespace

FunctionPtr NewFuncEval(const Services& services) {
  return std::make_shared<FuncEval>(services.Fields);
}

FuncEval::FuncEval(fields::Fields* registry) : NamedFunction("Eval"), registry_(registry) {}

fields::FieldPtr FuncEval::Resolve(const std::string& text) const {
  if (registry_ == nullptr) return nullptr;
  const size_t before = registry_->DataCache().Size();
  const fields::FieldPtr f = registry_->GetDataField(text);
  if (!f) return nullptr;
  // Tested at every use: a user-defined function or field that the text
  // names may have been redefined since the text was parsed.
  static const std::vector<std::string> refused(std::begin(kEvalRefusedFunctions),
                                                std::end(kEvalRefusedFunctions));
  if (!f->HasFunction(refused, nullptr)) return f;
  // Warned when the text is new to the cache, not at every evaluation.
  if (registry_->DataCache().Size() > before) {
    log::Warn()
        .String("text", text.substr(0, kEvalLoggedTextBytes))
        .Msg("Eval refuses a text that calls setting, openURL or ChangeLink");
  }
  return valuefields::NewField(variant::Variant());
}

variant::RList FuncEval::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                       gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::VariantList out(n);
  if (params.GetParams().empty() || evalNesting >= kMaxEvalNesting) return out;
  const variant::StringList texts = params.EvalParams(pids, env)[0].ToString();
  ++evalNesting;
  struct Leave {
    ~Leave() { --evalNesting; }
  } leave;
  // Each distinct text is resolved once per call; the views point into
  // texts, which outlives the map.
  std::unordered_map<std::string_view, fields::FieldPtr> resolved;
  for (size_t i = 0; i < n && i < texts.size(); ++i) {
    auto [it, fresh] = resolved.try_emplace(texts[i]);
    if (fresh) it->second = Resolve(texts[i]);
    if (it->second) out[i] = it->second->GetValue(pids[i], env);
  }
  return out;
}

}  // namespace omnix::functions
