#include "omnixserver/pkg/events/command/user_fields.h"

#include <string>
#include <string_view>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"
#include "omnixserver/pkg/events/engine/fields/bibrangefields/bibrange_fields.h"
#include "omnixserver/pkg/events/engine/fields/contestfields/contest_fields.h"
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"
#include "omnixserver/pkg/events/engine/fields/derivedfields/derived_fields.h"
#include "omnixserver/pkg/events/engine/fields/eventfields/event_fields.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expression.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::command {

namespace {

errors::Error badRequest(std::string msg) {
  return errors::New(std::move(msg), errors::ErrNo(gen::kErrNoBadRequest));
}

// The name of the built-in field kind of f, or empty when f is of another
// kind (user fields, results, rankings, splits, unknown names, ...).
std::string_view builtInKind(const fields::Field* f) {
  if (f == nullptr) return {};
  if (dynamic_cast<const participantfields::Field*>(f)) return "participant field";
  if (dynamic_cast<const valuefields::Field*>(f)) return "value field";
  if (dynamic_cast<const contestfields::Field*>(f)) return "contest field";
  if (dynamic_cast<const bibrangefields::Field*>(f)) return "bib range field";
  if (dynamic_cast<const countryfields::Field*>(f)) return "country field";
  if (dynamic_cast<const derivedfields::Field*>(f)) return "derived field";
  if (dynamic_cast<const agegroupfields::Field*>(f)) return "age group field";
  if (dynamic_cast<const eventfields::Field*>(f)) return "event field";
  if (dynamic_cast<const customfieldfields::Field*>(f)) return "custom field";
  return {};
}

}  // namespace

std::vector<model::UserDefinedField> UserFields::Get() { return e_.UserFields->Get(); }

errors::Error UserFields::Set(const std::vector<model::UserDefinedField>& list,
                              const job::OmnixJob& jb) {
  std::vector<std::string> seen;
  for (const model::UserDefinedField& u : list) {
    if (u.Name.empty()) return badRequest("no name given");
    std::string upper = helpers::ToUpper(u.Name);
    for (const std::string& s : seen) {
      if (s == upper) return badRequest("name \"" + u.Name + "\" not unique");
    }
    seen.push_back(std::move(upper));
  }
  return sync_.WriteJob(true, jb, [&]() -> errors::Error {
    for (const model::UserDefinedField& u : list) {
      fields::GetFieldEnv env;
      env.NoSimplification = true;
      if (fields::FieldPtr f = e_.Fields->GetField(u.Name, &env)) {
        fields::FieldPtr self = f->Self(&env);
        std::string_view kind = builtInKind(self ? self.get() : f.get());
        if (!kind.empty()) {
          return badRequest("Name \"" + u.Name +
                            "\" not accepted, cannot have duplicate names. This is a field of "
                            "type \"" +
                            std::string(kind) + "\"");
        }
      }
      fields::GetFieldEnv exprEnv;
      exprEnv.NoSimplification = true;
      if (fields::FieldPtr f = e_.Fields->GetField(u.Expression, &exprEnv)) {
        fields::FieldPtr self = f->Self(&exprEnv);
        const expressions::Expression* x = expressions::AsExpression(self ? self : f);
        const std::string names[] = {u.Name};
        if (x != nullptr && x->HasField(names)) return badRequest(u.Name + " has a self reference");
      }
    }
    return e_.UserFields->Set(list);
  });
}

}  // namespace omnix::command
