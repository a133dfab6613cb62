// UserFields: the event's user-defined fields and functions.
//
// Users extend the formula language with named formulas of their own, kept
// together in the event setting "UserFields": a user field is a name that
// stands for a formula ("Speed" for [Distance]/[Time]); a user-defined
// function is a name with parameters that stands for a formula over them
// ("Pct(a;b)" for a/b*100). The setting holds a JSON array of records with
// the members Name, Expression, Note and Group; older events hold a sequence
// of <Field Name="..." Note="...">formula</Field> elements, which is read but
// never written. The first character decides: "[" JSON, "<" XML, anything
// else (a blank too) no definitions.
//
// A name with "(" after its first character and a ")" after that "(" is a
// function: its name is the text before "(" as written, its parameters the
// text between "(" and the first ")", cut at ";" and trimmed ("F()" has one
// parameter with an empty name). A later function of the same upper-cased
// name replaces an earlier one; of two user fields of the same upper-cased
// name the first stays. Get lists every definition as stored.
//
// UserFields loads the definitions on first use and starts over when the
// setting changes. It answers the field registry as the handler of user
// field names, hands the function registry its user-defined functions, and
// stands in the dependency registry as the entity "UserFields", which every
// formula that uses a user field or function reads.
//
// Definitions that refer to themselves are stopped: at parse time by the
// names being walked (the parse context's name stack, the dependency
// record's list of user fields), at evaluation by the nesting depth: a user
// field evaluated more than kMaxUserFieldDepth levels deep gives zeros, a
// function called more than kMaxUserFunctionDepth levels deep empty values,
// and either sets the context's loop flag, after which every user field and
// function evaluated with that context (and its copies) gives zeros or
// empty values too.
//
// Ownership: the objects that UserFields hands out stay usable by their
// holders after the definitions were replaced. A formula that refers to its
// own user field or function holds it through its parsed formula; when
// UserFields goes away (with the event) it releases the parsed formulas of
// everything it made, so that such cycles end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::fields {
class Fields;
}  // namespace omnix::fields
namespace omnix::engine {
class Settings;
}  // namespace omnix::engine

namespace omnix::userfields {

// The event setting that holds the definitions.
inline constexpr std::string_view kSettingUserFields = "UserFields";
// Nesting levels of user field evaluation; deeper levels give zeros.
inline constexpr int64_t kMaxUserFieldDepth = 15;
// Nesting levels of user-defined function calls; deeper calls give empty values.
inline constexpr int64_t kMaxUserFunctionDepth = 50;
// Recursion count beyond which the sort form and the possible values of a
// user field are no longer followed into its formula.
inline constexpr int kMaxUserFieldWalk = 10;

// What a user field or function made by UserFields keeps, so that UserFields
// can release the parsed formulas of everything it made.
class Releasable {
 public:
  virtual ~Releasable() = default;
  // Drops the parsed formula; the next use parses the formula again.
  virtual void Release() const = 0;
};

// The objects made for one UserFields, shared with every object so that
// copies are listed too.
class Made {
 public:
  void Add(std::weak_ptr<const Releasable> r);
  // Releases every object still alive and forgets them all.
  void ReleaseAll();

 private:
  std::mutex mu_;                                       // guards items_
  std::vector<std::weak_ptr<const Releasable>> items_;  // everything made so far
};

// The parsed formula of a user field or function, stored once.
class ParsedFormula {
 public:
  fields::FieldPtr Get() const;
  // Stores f unless a formula is stored already; gives the stored one.
  fields::FieldPtr StoreIfEmpty(fields::FieldPtr f);
  void Reset();

 private:
  mutable std::mutex mu_;   // guards field_
  fields::FieldPtr field_;  // null until parsed
};

// A user field: a name standing for a formula.
class UserField final : public fields::Field, public fields::ForwardingField, public Releasable {
 public:
  UserField(std::string name, std::string expression, fields::Fields* fields, int64_t entityID,
            std::shared_ptr<Made> made);

  const std::string Name;        // as written
  const std::string Expression;  // the formula

  // The parsed formula, parsed with env on first use.
  fields::FieldPtr ForwardField(fields::GetFieldEnv* env) const override;
  // The JSON text of the formula.
  std::string MarshalJSON() const;

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override;
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  bool HasFunction(std::span<const std::string> names, fields::GetFieldEnv* env) const override;
  fields::PositionX HasPositionX(fields::GetFieldEnv* env) const override;
  variant::RList PossibleValues(int recursionCount) const override;
  fields::FieldPtr Self(fields::GetFieldEnv* env) const override;
  fields::FieldPtr SelfForSort(int recursionCount) const override;
  fields::Simplified Simplify(const fields::FixedValues* fixed,
                              fields::GetFieldEnv* env) const override;
  std::string ToString(bool returnTree, int offset) const override;

  void Release() const override { parsed_.Reset(); }

 private:
  fields::Fields* fields_;        // parses the formula; owned by the engine
  int64_t entityID_;              // the entity "UserFields"
  std::shared_ptr<Made> made_;    // where copies are listed
  mutable ParsedFormula parsed_;  // the formula, parsed on first use
};

// A user-defined function: a name with parameters standing for a formula.
class UserDefinedFunction final : public functions::UserDefinedFunction, public Releasable {
 public:
  // parsed may be null (parsed on first use).
  UserDefinedFunction(std::string name, std::vector<std::string> params, std::string expression,
                      fields::FieldPtr parsed, int64_t userFieldsEntityID, fields::Fields* fields);

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override;
  std::string_view GetName() const override { return name_; }
  functions::FuncType GetType() const override { return functions::kFuncTypeFunction; }
  variant::RList GetValueMulti(const gen::PartIDList& pids, const functions::FuncParams& params,
                               gen::GetValueEnv* env) const override;
  const std::vector<std::string>& Params() const override { return params_; }
  const std::string& Expression() const override { return expression_; }
  fields::FieldPtr ExpressionField(fields::GetFieldEnv* env) const override;
  bool HasFunction(std::span<const std::string> names, fields::GetFieldEnv* env) const override;

  void Release() const override { parsed_.Reset(); }

 private:
  // The formula evaluated for pids with the arguments bound.
  variant::RList evaluate(const gen::PartIDList& pids, const std::vector<variant::RList>& args,
                          const std::vector<size_t>& rows, gen::GetValueEnv* env) const;

  std::string name_;                                      // as written
  std::vector<std::string> params_;                       // parameter names in order
  std::string expression_;                                // the formula
  int64_t userFieldsEntityID_;                            // the entity "UserFields"
  fields::Fields* fields_;                                // parses the formula; owned by the engine
  mutable ParsedFormula parsed_;                          // the formula, parsed on first use
  mutable std::mutex mux_;                                // held while the formula is parsed
  mutable std::atomic<std::thread::id> parsingThread_{};  // the thread parsing under mux_
  // The dependencies of the formula, per parsing version of the registry.
  struct influentials {
    std::vector<int64_t> ids;    // entity IDs the formula reads
    int64_t parsingVersion = 0;  // registry version they were collected at; 0 = none
    bool interRecord = false;    // the formula reads other participants
  };
  mutable influentials cacheInfluentials_;  // guarded by muxCacheInfluentials_
  mutable helpers::RWLock muxCacheInfluentials_;
};

class UserFields final : public fields::Handler,
                         public functions::UserFunctions,
                         public dependencies::DependencyEntity,
                         public dependencies::ListenerSettingChanged,
                         public std::enable_shared_from_this<UserFields> {
 public:
  // Use NewUserFields.
  UserFields(fields::Fields* fields, std::shared_ptr<gen::LogAugmentor> la,
             dependencies::Dependencies* deps, std::shared_ptr<engine::Settings> settings);
  ~UserFields() override;

  // Loads the definitions unless they are loaded.
  void Load();
  // Every definition as stored, filed or not.
  std::vector<model::UserDefinedField> Get();
  // Replaces every definition: stores them as the JSON array and starts over.
  // An encoding or storing error is returned and nothing else changes.
  errors::Error Set(const std::vector<model::UserDefinedField>& list);

  // The handler of user field names; every mode, no parse context needed.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  // The user-defined function of the name (any letter case); null when none.
  std::shared_ptr<const functions::UserDefinedFunction> GetFunction(std::string_view name) override;
  std::shared_ptr<const functions::UserDefinedFunction> NewUserDefinedFunction(
      std::string name, std::vector<std::string> params, std::string expression,
      fields::FieldPtr parsed) override;

  // ---- The dependency entity ----
  int64_t EntityID() const { return entityID_.load(); }
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}

  // Starts over when the event-wide "USERFIELDS" changed.
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;

 private:
  friend std::shared_ptr<UserFields> NewUserFields(fields::Fields* fields,
                                                   std::shared_ptr<gen::LogAugmentor> la,
                                                   dependencies::Dependencies* deps,
                                                   std::shared_ptr<engine::Settings> settings);
  // Registers "UserFields" and listens for setting changes.
  void registerDependencies();
  // The load itself; localMux_ held exclusively.
  void load();
  // Files one definition (list, and the map of its kind).
  void file(model::UserDefinedField def);
  // Not loaded any more; readers of user fields are marked and formulas
  // parsed anew.
  void startOver();

  fields::Fields* fields_;                           // the event's field registry
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;  // the event's log fields
  dependencies::Dependencies* dependencies_;         // may be null (tests)
  std::shared_ptr<engine::Settings> settings_;       // holds the definitions
  std::vector<model::UserDefinedField> list_;        // as loaded, in stored order
  std::unordered_map<std::string, std::shared_ptr<UserField>> userfields_;  // by upper name
  std::unordered_map<std::string, std::shared_ptr<UserDefinedFunction>> userfuncs_;  // same
  std::atomic<int64_t> entityID_{-1};                      // the entity "UserFields"
  std::atomic<bool> isLoaded_{false};                      // list and maps reflect the setting
  std::atomic<uint64_t> generation_{0};                    // changes heard so far
  helpers::RWLock localMux_;                               // guards list, maps and loading
  std::shared_ptr<Made> made_ = std::make_shared<Made>();  // everything made, to release
};

// The user fields of the event, registered with the registry (when given).
std::shared_ptr<UserFields> NewUserFields(fields::Fields* fields,
                                          std::shared_ptr<gen::LogAugmentor> la,
                                          dependencies::Dependencies* deps,
                                          std::shared_ptr<engine::Settings> settings);

}  // namespace omnix::userfields
