#include "omnixserver/pkg/events/command/data/data.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expression.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/selectorfields/selector_fields.h"
#include "omnixserver/pkg/events/engine/fields/splitfields/split_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/userfields/userfields.h"

namespace omnix::data {

namespace {

// Upper-cased ASCII letters; the suffixes and selector names are ASCII.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool hasSuffixFold(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && upper(s.substr(s.size() - suffix.size())) == suffix;
}

std::string join(std::span<const std::string> items, std::string_view glue) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(glue);
    out.append(items[i]);
  }
  return out;
}

// A user field's name on the parsing context's stack for one walk, so that a
// definition that refers to itself ends.
class nameOnStack {
 public:
  nameOnStack(fields::GetFieldEnv& env, std::string name) : env_(env) {
    env_.UDFNameStack.push_back(std::move(name));
  }
  ~nameOnStack() { env_.UDFNameStack.pop_back(); }
  nameOnStack(const nameOnStack&) = delete;
  nameOnStack& operator=(const nameOnStack&) = delete;

 private:
  fields::GetFieldEnv& env_;
};

bool onStack(const fields::GetFieldEnv& env, const std::string& name) {
  for (const std::string& n : env.UDFNameStack) {
    if (n == name) return true;
  }
  return false;
}

const userfields::UserField* asUserField(const fields::FieldPtr& f) {
  return dynamic_cast<const userfields::UserField*>(f.get());
}

}  // namespace

namespace {

int64_t TemplateBytes(std::span<const std::string> fields) {
  int64_t templateBytes = 0;
  for (const std::string& f : fields) {
    if (!f.empty() && f[0] == '#') templateBytes += static_cast<int64_t>(f.size());
  }
  return templateBytes;
}

}  // namespace

errors::Error CheckListSize(int64_t rows, std::span<const std::string> fields) {
  const int64_t templateBytes = TemplateBytes(fields);
  // Both factors are far below 2^31 in any real list, but a client controls
  // them: compare without overflowing.
  if (templateBytes > 0 && rows > kMaxTemplateBytes / templateBytes) {
    const __int128 total = static_cast<__int128>(rows) * templateBytes;
    return errors::New(helpers::Sprintf("Canceled list, would create about %d MB of data.",
                                        static_cast<int64_t>(total / 1048576)));
  }
  return nullptr;
}

SortEntry ParseSortEntry(std::string_view entry) {
  if (hasSuffixFold(entry, " CASE")) {
    return {std::string(entry.substr(0, entry.size() - 5)), fields::kSortAscendingCaseSensitive};
  }
  if (hasSuffixFold(entry, " DESC")) {
    return {std::string(entry.substr(0, entry.size() - 5)), fields::kSortDescending};
  }
  return {std::string(entry), fields::kSortAscending};
}

// ---- Count and Eval ------------------------------------------------------------------

int64_t Data::Count(std::string_view filter) {
  fields::FieldPtr f = filter.empty() ? nullptr : engine_->Fields->GetField(filter, nullptr);
  gen::GetValueEnv env;
  return engine_->Fields->GetQuery(f, {}, {}, nullptr, 0, 0, &env).ResultSize();
}

std::vector<variant::Variant> Data::Eval(std::span<const std::string> expressions) {
  gen::GetValueEnv env;
  std::vector<variant::Variant> out;
  out.reserve(expressions.size());
  for (const std::string& e : expressions) {
    out.push_back(engine_->Fields->GetField(e, nullptr)->GetValue(0, &env));
  }
  return out;
}

// ---- List ------------------------------------------------------------------------------

errors::Error Data::checkMultipliedSize(const fields::FieldPtr& filter,
                                        const fields::FieldPtr& multiplier, const ListRequest& r,
                                        gen::GetValueEnv* env) {
  fields::Fields& reg = *engine_->Fields;
  const gen::PartIDList rows = reg.GetQuery(filter, {}, {}, nullptr, 0, 0, env).ResultArray();
  if (rows.empty()) return nullptr;
  const variant::RList v = multiplier->GetValueMulti(rows, env);
  if (v.IsAbsent()) return nullptr;
  const variant::IntList counts = v.Val().ToInt();
  // A client chooses the counts: the sum saturates instead of overflowing.
  int64_t total = 0;
  for (size_t i = 0; i < rows.size() && i < counts.size(); ++i) {
    const int64_t c = std::max<int64_t>(counts[i], 0);
    total = c > std::numeric_limits<int64_t>::max() - total ? std::numeric_limits<int64_t>::max()
                                                            : total + c;
  }
  // The rows the limits keep are what the guard weighs; every copy is made
  // before the limits cut, so those are bounded too.
  int64_t kept = r.limitTo > 0 ? std::min(total, r.limitTo) : total;
  if (r.limitFrom > 0) kept = kept < r.limitFrom ? 0 : kept - (r.limitFrom - 1);
  if (errors::Error err = CheckListSize(kept, r.fields)) return err;
  if (total > kMaxListRows) {
    return errors::New(helpers::Sprintf("Canceled list, would create %d rows.", total),
                       errors::ErrNo{400});
  }
  return nullptr;
}

errors::Result<Output> Data::List(const ListRequest& r) {
  fields::Fields& reg = *engine_->Fields;
  fields::FieldPtr multiplier =
      r.multiplierField.empty() ? nullptr : reg.GetField(r.multiplierField, nullptr);

  gen::GetValueEnv env;
  const auto start = std::chrono::steady_clock::now();
  log::Msg("LIST: " + join(r.fields, ",") + " // " + r.filter + " // " + join(r.sort, ","),
           *engine_->LogAugmentor, env);
  env.DepthInc();

  std::vector<fields::FieldPtr> sortFields;
  std::vector<fields::SortMode> sortModes;
  for (const std::string& s : r.sort) {
    SortEntry e = ParseSortEntry(s);
    sortFields.push_back(reg.GetField(e.name, nullptr)->SelfForSort(0));
    sortModes.push_back(e.mode);
  }

  const int kind = selectorKind(r.filter, r.fields, r.sort);
  env.Selector = (kind == kSelector || kind == kSelectorSplits) && r.selectorResult.empty()
                     ? std::string(kLastSplitSelector)
                     : r.selectorResult;
  env.AutoRankID =
      getAutoRankID(r.fields, r.filter, r.sort, r.groups, env.Selector, kind > 0, &env);

  std::vector<variant::RList> columns;
  errors::Error err;
  bool finished = false;
  sync_->ReadJobConsistent([&] {
    fields::FieldPtr filter = r.filter.empty() ? nullptr : reg.GetField(r.filter, nullptr);
    // The size of a multiplied list is known from the multiplier's values
    // before any copy is made: the guard and the bound of rows come first,
    // as the copies cost memory and time before any value is computed.
    if (multiplier && (err = checkMultipliedSize(filter, multiplier, r, &env))) {
      finished = true;
      return;
    }
    fields::Query q =
        reg.GetQuery(filter, sortFields, sortModes, multiplier, r.limitFrom, r.limitTo, &env);
    if ((err = CheckListSize(q.ResultSize(), r.fields))) {
      finished = true;
      return;
    }
    std::vector<int64_t> ns;
    if (multiplier) {
      const auto* constant =
          dynamic_cast<const valuefields::Field*>(multiplier->Self(nullptr).get());
      const bool number =
          constant != nullptr &&
          (variant::IsInt(constant->Value) || constant->Value.getType() == variant::TypeRDecimal ||
           constant->Value.getType() == variant::TypeRFloat);
      const std::vector<int64_t>& all = q.MultiplierFieldArray();
      const bool uncut = static_cast<int64_t>(all.size()) == q.ResultSize();
      if (number && uncut) {
        // Every participant fills k consecutive rows: each field is
        // evaluated once per participant and copy number.
        if (!all.empty()) ns = {all.back()};
      } else {
        // The repetition numbers run over the multiplied list before the
        // limits; the rows kept are the ones from limitFrom on. A cut may
        // split a participant's copies, so a constant multiplier then gets
        // the numbers row by row as well.
        const size_t from = r.limitFrom > 1 ? static_cast<size_t>(r.limitFrom - 1) : 0;
        for (size_t i = 0; i < static_cast<size_t>(q.ResultSize()) && from + i < all.size(); ++i) {
          ns.push_back(all[from + i]);
        }
      }
    }
    columns = reg.MultiEvalArray(q.ResultArray(), r.fields, ns, &env);
    finished = true;
  });

  Output out;
  if (!finished) {
    // The job lock's guard has logged the failure; the client learns that
    // the list could not be read instead of receiving an empty one.
    err = errors::New("list could not be read");
  } else if (!err) {
    out = FormatOutput(columns, r.listFormat, r.fields, static_cast<int64_t>(r.groups.size()),
                       r.dateFormat);
  }
  env.DepthDec();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  log::Msg(helpers::Sprintf("List in %d ms", static_cast<int64_t>(ms)), *engine_->LogAugmentor,
           env);
  if (err) return {Output{}, err};
  return {std::move(out), nullptr};
}

int Data::selectorKind(std::string_view filter, std::span<const std::string> a,
                       std::span<const std::string> b) const {
  fields::Fields& reg = *engine_->Fields;
  if (!filter.empty()) {
    if (int k = fieldHasSplitSelector(reg.GetField(filter, nullptr), nullptr); k > 0) return k;
  }
  for (std::span<const std::string> list : {a, b}) {
    for (const std::string& s : list) {
      if (int k = fieldHasSplitSelector(reg.GetField(s, nullptr), nullptr); k > 0) return k;
    }
  }
  return kSelectorNone;
}

// ---- Auto rank ---------------------------------------------------------------------

int64_t Data::getAutoRankID(std::span<const std::string> fields, std::string_view filter,
                            std::span<const std::string> sort, std::span<const std::string> groups,
                            std::string_view selector, bool splitSelector, gen::GetValueEnv* env) {
  fields::Fields& reg = *engine_->Fields;
  auto uses = [&](std::string_view text) {
    fields::GetFieldEnv penv;
    return fieldHasAutoRank(reg.GetField(text, nullptr), &penv);
  };
  bool needed = !filter.empty() && uses(filter);
  for (size_t i = 0; !needed && i < fields.size(); ++i) needed = uses(fields[i]);
  for (size_t i = 0; !needed && i < sort.size(); ++i) needed = uses(sort[i]);
  if (!needed) return 0;

  std::vector<std::string> groupFields;
  for (const std::string& g : groups) groupFields.push_back(replaceSelector(g, env));

  std::vector<std::string> sortFields;
  std::vector<bool> sortDesc;
  size_t first = 0;
  if (!groups.empty()) {
    first = sort.size();
    const std::string last = upper(groups.back());
    for (size_t i = 0; i < sort.size(); ++i) {
      std::string entry = upper(sort[i]);
      if (size_t p = entry.find(" DESC"); p != std::string::npos) entry.resize(p);
      if (entry == last) {
        first = i + 1;
        break;
      }
    }
  }
  for (size_t i = first; i < sort.size(); ++i) {
    if (uses(sort[i])) break;
    std::string name = sort[i];
    const bool desc = hasSuffixFold(name, " DESC");
    if (desc) name.resize(name.size() - 5);
    sortFields.push_back(replaceSelector(name, env));
    sortDesc.push_back(desc);
  }

  std::string rankFilter;
  if (!selector.empty()) {
    const std::string sel(selector);
    const bool lastSplit = lower(selector) == "{lastsplit}";
    if (splitSelector) {
      if (lastSplit) {
        sortFields.push_back(sel + ".OrderPos");
        sortDesc.push_back(true);
      }
      sortFields.push_back(sel + ".Decimal");
      sortDesc.push_back(false);
      rankFilter = "[" + sel + ".TimeSet]=1";
    } else if (!lastSplit) {
      sortFields.push_back(replaceSelector("SelectorProgress", env));
      sortDesc.push_back(true);
      sortFields.push_back(replaceSelector("SelectorTime", env));
      sortDesc.push_back(false);
      rankFilter = replaceSelector("[SelectorID]>0", env);
    }
  }
  if (!filter.empty() && !uses(filter)) {
    const std::string f = replaceSelector(filter, env);
    rankFilter = rankFilter.empty() ? f : rankFilter + " AND (" + f + ")";
  }
  engine::RankingPtr rank =
      engine_->Ranks->GetAutoRank(groupFields, sortFields, sortDesc, rankFilter, true);
  return rank ? rank->ID() : 0;
}

bool Data::fieldHasAutoRank(const fields::FieldPtr& f, fields::GetFieldEnv* env) const {
  if (!f) return false;
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  fields::FieldPtr self = f->Self(env);
  if (!self) return false;
  if (const userfields::UserField* u = asUserField(self)) {
    if (onStack(*env, u->Name)) return false;
    nameOnStack push(*env, u->Name);
    return fieldHasAutoRank(u->ForwardField(env), env);
  }
  if (const expressions::Expression* e = expressions::AsExpression(self)) {
    for (const fields::FieldPtr& p : e->GetParams()) {
      if (fieldHasAutoRank(p, env)) return true;
    }
    return false;
  }
  // A split's rank in the list's own ranking.
  if (const auto* split = dynamic_cast<const splitfields::Field*>(self.get())) {
    return split->SubField == splitfields::kAutoRank;
  }
  // A ranking field of the list's own ranking (-1).
  const fields::FilterTerm t = fields::FilterTermOf(self);
  return t.kind == fields::FilterTermKind::kRanking && t.id == -1;
}

int Data::fieldHasSplitSelector(const fields::FieldPtr& f, fields::GetFieldEnv* env) const {
  if (!f) return kSelectorNone;
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  fields::FieldPtr self = f->Self(env);
  if (!self) return kSelectorNone;
  if (const userfields::UserField* u = asUserField(self)) {
    if (onStack(*env, u->Name)) return kSelectorNone;
    nameOnStack push(*env, u->Name);
    return fieldHasSplitSelector(u->ForwardField(env), env);
  }
  if (const expressions::Expression* e = expressions::AsExpression(self)) {
    for (const fields::FieldPtr& p : e->GetParams()) {
      if (int k = fieldHasSplitSelector(p, env); k > 0) return k;
    }
  }
  if (const auto* split = dynamic_cast<const splitfields::Field*>(self.get())) {
    const std::string name = lower(split->SplitName);
    if (name == "{selector}") return kSelector;
    if (name == "{selector.splits}") return kSelectorSplits;
    if (name == "{selector.legs}") return kSelectorLegs;
  }
  return kSelectorNone;
}

std::string Data::replaceSelector(std::string_view text, gen::GetValueEnv* env) const {
  // Parsed afresh without simplification, so that no cached, shared field
  // object is changed.
  fields::GetFieldEnv penv;
  penv.NoSimplification = true;
  fields::FieldPtr f = engine_->Fields->GetField(text, &penv);
  if (!f) return std::string(text);
  fields::FieldPtr r = replaceField(f, &penv, env);
  return r ? r->ToString(false, 0) : std::string(text);
}

fields::FieldPtr Data::replaceField(const fields::FieldPtr& f, fields::GetFieldEnv* penv,
                                    gen::GetValueEnv* env) const {
  if (!f) return f;
  fields::FieldPtr self = f->Self(penv);
  if (!self) return f;
  if (const userfields::UserField* u = asUserField(self)) {
    if (onStack(*penv, u->Name)) return f;
    nameOnStack push(*penv, u->Name);
    fields::FieldPtr fwd = u->ForwardField(penv);
    return fwd ? replaceField(fwd, penv, env) : f;
  }
  if (const expressions::Expression* e = expressions::AsExpression(self)) {
    std::vector<fields::FieldPtr> params;
    params.reserve(e->GetParams().size());
    for (const fields::FieldPtr& p : e->GetParams()) params.push_back(replaceField(p, penv, env));
    return std::make_shared<expressions::Expression>(e->References(), e->Function(),
                                                     std::move(params));
  }
  // A selector field stands for its substitute under the list's selector.
  if (const auto* sel = dynamic_cast<const selectorfields::Field*>(self.get())) {
    fields::FieldPtr sub = sel->GetSubstitute(env);
    return sub ? sub : f;
  }
  // A split field on a selector placeholder: the same name under the
  // list's selector ("{Selector}.Decimal" becomes "{LastSplit}.Decimal").
  if (const auto* split = dynamic_cast<const splitfields::Field*>(self.get())) {
    const std::string name = lower(split->SplitName);
    if (env != nullptr &&
        (name == "{selector}" || name == "{selector.legs}" || name == "{selector.splits}")) {
      const std::string text = split->ToString(false, 0);
      fields::FieldPtr r =
          engine_->Fields->GetField(env->Selector + text.substr(split->SplitName.size()), penv);
      return r ? r : f;
    }
  }
  return f;
}

}  // namespace omnix::data
