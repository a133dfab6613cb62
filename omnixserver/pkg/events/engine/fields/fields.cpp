#include "omnixserver/pkg/events/engine/fields/fields.h"

#include <utility>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/fields/field_container.h"

namespace omnix::fields {

Fields::Fields(std::shared_ptr<gen::PartIDs> partIDs, Settings* settings,
               std::shared_ptr<gen::LogAugmentor> logAugmentor, size_t cacheMaxEntries,
               size_t cacheMaxTextBytes)
    : items_(cacheMaxEntries, cacheMaxTextBytes),
      dataItems_(kDataCacheMaxEntries, kDataCacheMaxTextBytes),
      logAugmentor_(std::move(logAugmentor)),
      settings_(settings),
      partIDs_(std::move(partIDs)) {}

void Fields::AddHandler(std::shared_ptr<Handler> handler, IsFieldMode mode, bool containerize) {
  handlers_.push_back(fieldHandler{std::move(handler), mode, containerize});
}

FieldPtr Fields::GetField(std::string_view text, GetFieldEnv* env) {
  // Unsimplified parses never enter the cache, so that it holds only what
  // callers normally get; nor do texts parsed on behalf of participants'
  // data.
  if (env != nullptr && (env->NoSimplification || env->NoCache)) return parse(text, env);
  if (FieldPtr f = items_.Get(text)) return f;
  FieldPtr f = parse(text, env);
  items_.Put(text, f);
  return f;
}

FieldPtr Fields::GetDataField(std::string_view text) {
  if (FieldPtr f = dataItems_.Get(text)) return f;
  GetFieldEnv env;
  env.NoCache = true;
  FieldPtr f = parse(text, &env);
  dataItems_.Put(text, f);
  return f;
}

FieldPtr Fields::GetFieldNil(std::string_view text, GetFieldEnv* env) {
  if (text.empty()) return nullptr;
  return GetField(text, env);
}

void Fields::ClearCache() { parsingVersion_.fetch_add(1); }

FieldPtr Fields::parse(std::string_view text, GetFieldEnv* env) {
  std::string_view t = helpers::TrimSpace(text);
  // [Bib] and Bib resolve alike, while a formula such as [A]+[B] stays whole.
  if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
    const std::string_view inner = t.substr(1, t.size() - 2);
    if (inner.find_first_of("[]") == std::string_view::npos) t = helpers::TrimSpace(inner);
  }
  for (const fieldHandler& h : handlers_) {
    auto [field, accepted] = h.handler->GetField(t, h.mode, env);
    if (!accepted) continue;
    if (!h.containerize) return field;
    return std::make_shared<FieldContainer>(std::string(t), field ? field->Self(env) : nullptr,
                                            this, ParsingVersion(), 0, false);
  }
  return nullptr;
}

gen::PartIDList FilterPartIDs(const gen::PartIDList& pids, const Field& field,
                              gen::GetValueEnv* env) {
  const variant::BoolList truth = field.GetValueMulti(pids, env).ToBool();
  gen::PartIDList out;
  const size_t n = std::min(pids.size(), truth.size());
  for (size_t i = 0; i < n; ++i) {
    if (truth[i]) out.push_back(pids[i]);
  }
  return out;
}

}  // namespace omnix::fields
