#include "omnixserver/pkg/events/engine/userfields/userfields.h"

#include <algorithm>
#include <pugixml.hpp>
#include <shared_mutex>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/json/codec.h"
#include "lib/json/json.h"
#include "lib/log/log.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::userfields {
namespace {

// The context to evaluate with: the caller's, or a new one held by own.
gen::GetValueEnv* contextOf(gen::GetValueEnv* env, std::shared_ptr<gen::GetValueEnv>& own) {
  if (env != nullptr) return env;
  own = gen::NewGetValueEnv();
  return own.get();
}

bool loopDetected(const gen::GetValueEnv& env) {
  return env.UDFLoopDetected != nullptr && env.UDFLoopDetected->load();
}

void setLoopDetected(gen::GetValueEnv& env) {
  if (env.UDFLoopDetected == nullptr) env.UDFLoopDetected = std::make_shared<std::atomic<bool>>();
  env.UDFLoopDetected->store(true);
}

// Raises the nesting depth of the context for one evaluation and lowers it
// again on every way out.
class Nesting {
 public:
  explicit Nesting(gen::GetValueEnv& env) : env_(env) { ++env_.UDFRecursionCount; }
  ~Nesting() { --env_.UDFRecursionCount; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  gen::GetValueEnv& env_;
};

// Pushes a name on the parse context's name stack and pops it again.
class NameOnStack {
 public:
  NameOnStack(fields::GetFieldEnv& env, const std::string& name) : env_(env) {
    env_.UDFNameStack.push_back(name);
  }
  ~NameOnStack() { env_.UDFNameStack.pop_back(); }
  NameOnStack(const NameOnStack&) = delete;
  NameOnStack& operator=(const NameOnStack&) = delete;

 private:
  fields::GetFieldEnv& env_;
};

bool onStack(const fields::GetFieldEnv& env, const std::string& name) {
  return std::find(env.UDFNameStack.begin(), env.UDFNameStack.end(), name) !=
         env.UDFNameStack.end();
}

// The character data of an element: its text and CDATA children, joined.
std::string charData(const pugi::xml_node& n) {
  std::string s;
  for (const pugi::xml_node& c : n.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  }
  return s;
}

// Whether the element ended before the parse error at errorOffset of text:
// a later sibling began after it, or its end tag (or the end of its empty
// element tag) lies before the error.
bool completeBefore(const pugi::xml_node& n, std::string_view text, ptrdiff_t errorOffset) {
  if (n.next_sibling()) return true;
  const ptrdiff_t start = n.offset_debug();
  if (start < 0) return false;
  const size_t tagEnd = text.find('>', static_cast<size_t>(start));
  if (tagEnd == std::string_view::npos || static_cast<ptrdiff_t>(tagEnd) >= errorOffset) {
    return false;
  }
  if (tagEnd > 0 && text[tagEnd - 1] == '/') return true;
  const size_t close = text.find("</Field>", tagEnd);
  return close != std::string_view::npos &&
         static_cast<ptrdiff_t>(close + std::string_view("</Field>").size()) <= errorOffset;
}

}  // namespace

// ---- Made, ParsedFormula -------------------------------------------------------

void Made::Add(std::weak_ptr<const Releasable> r) {
  std::lock_guard lock(mu_);
  std::erase_if(items_, [](const auto& w) { return w.expired(); });
  items_.push_back(std::move(r));
}

void Made::ReleaseAll() {
  std::vector<std::shared_ptr<const Releasable>> alive;
  {
    std::lock_guard lock(mu_);
    for (const auto& w : items_) {
      if (auto r = w.lock()) alive.push_back(std::move(r));
    }
  }
  // Outside the lock: releasing may destroy objects whose destruction ends
  // in further objects of this list.
  for (const auto& r : alive) r->Release();
}

fields::FieldPtr ParsedFormula::Get() const {
  std::lock_guard lock(mu_);
  return field_;
}

fields::FieldPtr ParsedFormula::StoreIfEmpty(fields::FieldPtr f) {
  std::lock_guard lock(mu_);
  if (!field_) field_ = std::move(f);
  return field_;
}

void ParsedFormula::Reset() {
  fields::FieldPtr old;
  {
    std::lock_guard lock(mu_);
    old.swap(field_);
  }
  // old goes here, outside the lock: it may hold this very object last.
}

// ---- UserField -------------------------------------------------------------------

UserField::UserField(std::string name, std::string expression, fields::Fields* fields,
                     int64_t entityID, std::shared_ptr<Made> made)
    : Name(std::move(name)),
      Expression(std::move(expression)),
      fields_(fields),
      entityID_(entityID),
      made_(std::move(made)) {}

fields::FieldPtr UserField::ForwardField(fields::GetFieldEnv* env) const {
  if (fields::FieldPtr f = parsed_.Get()) return f;
  if (fields_ == nullptr) return nullptr;
  // Parsed without the lock: two threads may parse at once, the first
  // stored formula is the one used.
  fields::FieldPtr f = fields_->GetField(Expression, env);
  return parsed_.StoreIfEmpty(std::move(f));
}

std::string UserField::MarshalJSON() const {
  std::string out;
  json::AppendString(out, Expression);
  return out;
}

void UserField::AddDependency(dependency::Dependency& d) const {
  if (std::find(d.UDFInvolved.begin(), d.UDFInvolved.end(), Name) != d.UDFInvolved.end()) return;
  d.UDFInvolved.push_back(Name);
  d.AddEntity(entityID_);
  if (fields::FieldPtr f = ForwardField(nullptr)) f->AddDependency(d);
}

fields::FieldPtr UserField::Copy() const {
  auto c = std::make_shared<UserField>(Name, Expression, fields_, entityID_, made_);
  if (made_) made_->Add(c);
  return c;
}

gen::PartIDList UserField::Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  // Guarded like an evaluation: a filter of a user field that names itself
  // (such as "[Self] AND [Bib]>0") would otherwise recurse without end.
  std::shared_ptr<gen::GetValueEnv> own;
  gen::GetValueEnv* e = contextOf(env, own);
  if (e->UDFRecursionCount > kMaxUserFieldDepth || loopDetected(*e)) {
    setLoopDetected(*e);
    return {};
  }
  const fields::FieldPtr f = ForwardField(nullptr);
  if (!f) return {};
  Nesting nesting(*e);
  return f->Filter(pids, e);
}

variant::Variant UserField::GetValue(gen::PartID pid, gen::GetValueEnv* env) const {
  return GetValueMulti(gen::PartIDList{pid}, env).Item(0);
}

variant::RList UserField::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  std::shared_ptr<gen::GetValueEnv> own;
  gen::GetValueEnv* e = contextOf(env, own);
  if (e->UDFRecursionCount > kMaxUserFieldDepth || loopDetected(*e)) {
    setLoopDetected(*e);
    return variant::NewIntList(pids.size());
  }
  const fields::FieldPtr f = ForwardField(nullptr);
  if (!f) return variant::NewIntList(pids.size());
  Nesting nesting(*e);
  return f->GetValueMulti(pids, e);
}

bool UserField::HasFunction(std::span<const std::string> names, fields::GetFieldEnv* env) const {
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  if (onStack(*env, Name)) return false;
  NameOnStack push(*env, Name);
  const fields::FieldPtr f = ForwardField(env);
  return f && f->HasFunction(names, env);
}

fields::PositionX UserField::HasPositionX(fields::GetFieldEnv* env) const {
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  if (onStack(*env, Name)) return {0, false};
  NameOnStack push(*env, Name);
  const fields::FieldPtr f = ForwardField(env);
  return f ? f->HasPositionX(env) : fields::PositionX{};
}

variant::RList UserField::PossibleValues(int recursionCount) const {
  if (recursionCount > kMaxUserFieldWalk) return {};
  const fields::FieldPtr f = ForwardField(nullptr);
  return f ? f->PossibleValues(recursionCount + 1) : variant::RList();
}

fields::FieldPtr UserField::Self(fields::GetFieldEnv*) const { return shared_from_this(); }

fields::FieldPtr UserField::SelfForSort(int recursionCount) const {
  const fields::FieldPtr f = ForwardField(nullptr);
  if (!f) return shared_from_this();
  if (recursionCount > kMaxUserFieldWalk) return f;
  return f->SelfForSort(recursionCount + 1);
}

fields::Simplified UserField::Simplify(const fields::FixedValues* fixed,
                                       fields::GetFieldEnv* env) const {
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  if (onStack(*env, Name)) return {};
  NameOnStack push(*env, Name);
  const fields::FieldPtr f = ForwardField(env);
  return f ? f->Simplify(fixed, env) : fields::Simplified{};
}

std::string UserField::ToString(bool, int) const { return Name; }

// ---- UserDefinedFunction ---------------------------------------------------------

UserDefinedFunction::UserDefinedFunction(std::string name, std::vector<std::string> params,
                                         std::string expression, fields::FieldPtr parsed,
                                         int64_t userFieldsEntityID, fields::Fields* fields)
    : name_(std::move(name)),
      params_(std::move(params)),
      expression_(std::move(expression)),
      userFieldsEntityID_(userFieldsEntityID),
      fields_(fields) {
  if (parsed) parsed_.StoreIfEmpty(std::move(parsed));
}

fields::FieldPtr UserDefinedFunction::ExpressionField(fields::GetFieldEnv* env) const {
  if (fields::FieldPtr f = parsed_.Get()) return f;
  if (fields_ == nullptr) return nullptr;
  // A parse that reaches this function again on its own thread (through a
  // path that lost the name stack) gets no formula instead of waiting for
  // itself.
  if (parsingThread_.load() == std::this_thread::get_id()) return nullptr;
  std::lock_guard lock(mux_);
  if (fields::FieldPtr f = parsed_.Get()) return f;
  struct Parsing {
    std::atomic<std::thread::id>& thread;
    explicit Parsing(std::atomic<std::thread::id>& t) : thread(t) {
      thread.store(std::this_thread::get_id());
    }
    ~Parsing() { thread.store(std::thread::id()); }
  } parsing(parsingThread_);
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  fields::FieldPtr f;
  {
    NameOnStack push(*env, name_);
    f = fields_->GetField(expression_, env);
  }
  return parsed_.StoreIfEmpty(std::move(f));
}

bool UserDefinedFunction::HasFunction(std::span<const std::string> names,
                                      fields::GetFieldEnv* env) const {
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  if (onStack(*env, name_)) return false;
  NameOnStack push(*env, name_);
  const fields::FieldPtr f = ExpressionField(env);
  return f && f->HasFunction(names, env);
}

void UserDefinedFunction::AddDependency(dependency::Dependency& d,
                                        std::span<const fields::FieldPtr>) const {
  d.AddEntity(userFieldsEntityID_);
  const int64_t version = fields_ != nullptr ? fields_->ParsingVersion() : 0;
  {
    std::shared_lock lock(muxCacheInfluentials_);
    if (cacheInfluentials_.parsingVersion != 0 && cacheInfluentials_.parsingVersion == version) {
      d.AddEntities(cacheInfluentials_.ids);
      if (cacheInfluentials_.interRecord) d.InterRecordDependency = true;
      return;
    }
  }
  influentials fresh;
  fresh.parsingVersion = version;
  const std::vector<std::string> own{name_};
  fields::GetFieldEnv env;
  // A formula that calls this function (directly or through other user
  // functions and fields) contributes nothing from its formula.
  if (!HasFunction(own, &env)) {
    dependency::Dependency collected;
    if (const fields::FieldPtr f = ExpressionField(nullptr)) f->AddDependency(collected);
    fresh.ids = collected.GetEntityIDs();
    fresh.interRecord = collected.InterRecordDependency;
  }
  {
    std::unique_lock lock(muxCacheInfluentials_);
    cacheInfluentials_ = fresh;
  }
  d.AddEntities(fresh.ids);
  if (fresh.interRecord) d.InterRecordDependency = true;
}

variant::RList UserDefinedFunction::evaluate(const gen::PartIDList& pids,
                                             const std::vector<variant::RList>& args,
                                             const std::vector<size_t>& rows,
                                             gen::GetValueEnv* env) const {
  gen::PartIDList sub;
  sub.reserve(rows.size());
  gen::PartID maxPID = 0;
  for (size_t r : rows) {
    sub.push_back(pids[r]);
    maxPID = std::max(maxPID, pids[r]);
  }
  auto bound = std::make_shared<gen::UDFParamMap>();
  for (size_t i = 0; i < args.size() && i < params_.size(); ++i) {
    std::vector<gen::UDFParamValue> values;
    if (sub.size() == 1) {
      values.push_back({sub[0], args[i].Item(static_cast<int64_t>(rows[0]))});
    } else {
      values.resize(static_cast<size_t>(maxPID) + 1);
      for (size_t r : rows) {
        values[static_cast<size_t>(pids[r])] = {pids[r], args[i].Item(static_cast<int64_t>(r))};
      }
    }
    (*bound)[helpers::ToUpper(params_[i])] = std::move(values);
  }
  env->UDFParams = std::move(bound);
  const fields::FieldPtr f = ExpressionField(nullptr);
  if (!f) return variant::NewVariantList(sub.size());
  return f->GetValueMulti(sub, env);
}

variant::RList UserDefinedFunction::GetValueMulti(const gen::PartIDList& pids,
                                                  const functions::FuncParams& params,
                                                  gen::GetValueEnv* env) const {
  std::shared_ptr<gen::GetValueEnv> own;
  gen::GetValueEnv* e = contextOf(env, own);
  if (e->UDFRecursionCount > kMaxUserFunctionDepth || loopDetected(*e)) {
    setLoopDetected(*e);
    return variant::NewVariantList(pids.size());
  }
  Nesting nesting(*e);
  // The caller's binding is put back on every way out.
  struct Restore {
    gen::GetValueEnv& env;
    std::shared_ptr<const gen::UDFParamMap> saved;
    ~Restore() { env.UDFParams = std::move(saved); }
  } restore{*e, e->UDFParams};
  // The arguments are evaluated in the caller's binding, so that they may
  // use the caller's own parameters.
  const std::vector<variant::RList> args = params.EvalParams(pids, e);

  // A table of values by participant number has no place for the negative
  // numbers of temporary copies: each copy is evaluated with a binding of
  // its own value; the others share one table.
  std::vector<size_t> table;
  std::vector<size_t> copies;
  for (size_t i = 0; i < pids.size(); ++i)
    (pids[i] < 0 && pids.size() > 1 ? copies : table).push_back(i);
  if (copies.empty()) return evaluate(pids, args, table, e);
  variant::VariantList out(pids.size());
  auto merge = [&](const std::vector<size_t>& rows, const variant::RList& values) {
    for (size_t k = 0; k < rows.size(); ++k) out[rows[k]] = values.Item(static_cast<int64_t>(k));
  };
  if (!table.empty()) merge(table, evaluate(pids, args, table, e));
  for (size_t r : copies) merge({r}, evaluate(pids, args, {r}, e));
  return out;
}

// ---- UserFields ------------------------------------------------------------------

UserFields::UserFields(fields::Fields* fields, std::shared_ptr<gen::LogAugmentor> la,
                       dependencies::Dependencies* deps, std::shared_ptr<engine::Settings> settings)
    : fields_(fields),
      logAugmentor_(la ? std::move(la) : gen::NewLogAugmentor()),
      dependencies_(deps),
      settings_(std::move(settings)) {}

UserFields::~UserFields() { made_->ReleaseAll(); }

void UserFields::registerDependencies() {
  if (dependencies_ == nullptr) {
    log::Info().Msg("Warning, dependencies nil, should only happen in testing.", *logAugmentor_);
    return;
  }
  entityID_.store(dependencies_->RegisterEntity("UserFields", "", shared_from_this()));
  dependencies_->Listeners().AddSettingChangedListener(shared_from_this());
}

void UserFields::Load() {
  if (isLoaded_.load()) return;
  std::unique_lock lock(localMux_);
  if (isLoaded_.load()) return;
  const uint64_t generation = generation_.load();
  load();
  // A change heard during the load leaves the definitions unloaded.
  isLoaded_.store(generation_.load() == generation);
}

void UserFields::file(model::UserDefinedField def) {
  const std::string& name = def.Name;
  const size_t open = name.find('(');
  const size_t close = name.find(')');
  if (open != std::string::npos && open > 0 && close != std::string::npos && close > open) {
    std::string funcName = name.substr(0, open);
    std::vector<std::string> params;
    const std::string_view inner = std::string_view(name).substr(open + 1, close - open - 1);
    size_t start = 0;
    while (true) {
      const size_t semi = inner.find(';', start);
      params.emplace_back(helpers::TrimSpace(inner.substr(start, semi - start)));
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    auto f = std::make_shared<UserDefinedFunction>(funcName, std::move(params), def.Expression,
                                                   nullptr, entityID_.load(), fields_);
    made_->Add(f);
    userfuncs_[helpers::ToUpper(funcName)] = std::move(f);  // a later one replaces
  } else {
    const std::string key = helpers::ToUpper(name);
    if (!userfields_.contains(key)) {
      auto f = std::make_shared<UserField>(name, def.Expression, fields_, entityID_.load(), made_);
      made_->Add(f);
      userfields_.emplace(key, std::move(f));  // the first one stays
    }
  }
  list_.push_back(std::move(def));
}

void UserFields::load() {
  // The objects of the definitions before stay as they are for whoever
  // holds them; their formulas are released when the event closes.
  list_.clear();
  userfields_.clear();
  userfuncs_.clear();
  const std::string text = settings_->GetValueNoError(kSettingUserFields).toString();
  if (text.empty()) return;
  if (text[0] == '[') {
    std::vector<model::UserDefinedField> defs;
    if (errors::Error err = json::Unmarshal(text, defs)) {
      log::Warn().Msg("Warning, parsing UserFields from JSON failed.", *logAugmentor_);
      return;
    }
    for (model::UserDefinedField& d : defs) file(std::move(d));
    return;
  }
  if (text[0] == '<') {
    const std::string wrapped = "<Fields>" + text + "</Fields>";
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(wrapped.data(), wrapped.size());
    if (!result) {
      log::Warn().Msg("Warning, parsing UserFields from XML failed.", *logAugmentor_);
    }
    for (const pugi::xml_node& n : doc.child("Fields").children("Field")) {
      if (!result && !completeBefore(n, wrapped, result.offset)) break;
      model::UserDefinedField d;
      d.Name = n.attribute("Name").value();
      d.Note = n.attribute("Note").value();
      d.Expression = charData(n);
      file(std::move(d));
    }
  }
}

std::vector<model::UserDefinedField> UserFields::Get() {
  Load();
  std::shared_lock lock(localMux_);
  return list_;
}

void UserFields::startOver() {
  generation_.fetch_add(1);
  isLoaded_.store(false);
  if (dependencies_ == nullptr) return;
  dependencies_->EntityDataChanged(entityID_.load(), 0);
  dependencies_->FieldMeaningsChanged();
}

errors::Error UserFields::Set(const std::vector<model::UserDefinedField>& list) {
  auto [text, err] = json::Marshal(list);
  if (err) return err;
  auto [stored, saveErr] = settings_->SaveValue(kSettingUserFields, variant::RString(text), 0, 0);
  // An error of a listener comes after the value was stored: the new
  // definitions are taken all the same.
  if (saveErr && !stored) return saveErr;
  startOver();
  return saveErr;
}

fields::HandlerResult UserFields::GetField(std::string_view name, fields::IsFieldMode,
                                           fields::GetFieldEnv*) {
  Load();
  const std::string key = helpers::ToUpper(name);
  std::shared_lock lock(localMux_);
  auto it = userfields_.find(key);
  if (it == userfields_.end()) return {};
  return {it->second, true};
}

std::shared_ptr<const functions::UserDefinedFunction> UserFields::GetFunction(
    std::string_view name) {
  Load();
  const std::string key = helpers::ToUpper(name);
  std::shared_lock lock(localMux_);
  auto it = userfuncs_.find(key);
  if (it == userfuncs_.end()) return nullptr;
  return it->second;
}

std::shared_ptr<const functions::UserDefinedFunction> UserFields::NewUserDefinedFunction(
    std::string name, std::vector<std::string> params, std::string expression,
    fields::FieldPtr parsed) {
  auto f = std::make_shared<UserDefinedFunction>(std::move(name), std::move(params),
                                                 std::move(expression), std::move(parsed),
                                                 entityID_.load(), fields_);
  made_->Add(f);
  return f;
}

errors::Error UserFields::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID == 0 && nameUpper == "USERFIELDS") startOver();
  return nullptr;
}

std::shared_ptr<UserFields> NewUserFields(fields::Fields* fields,
                                          std::shared_ptr<gen::LogAugmentor> la,
                                          dependencies::Dependencies* deps,
                                          std::shared_ptr<engine::Settings> settings) {
  auto u = std::make_shared<UserFields>(fields, std::move(la), deps, std::move(settings));
  u->registerDependencies();
  return u;
}

}  // namespace omnix::userfields
