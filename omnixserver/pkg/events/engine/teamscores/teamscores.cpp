#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"

#include <mutex>
#include <shared_mutex>

namespace omnix::engine {

using teamscores::calculator::DefinitionPtr;
using teamscores::calculator::NewTeamScoreFromModel;

TeamScores::TeamScores(std::shared_ptr<teamscores::TeamScores> table,
                       teamscores::calculator::Services services)
    : TableOps<teamscores::TeamScores>(std::move(table)), services_(std::move(services)) {
  if (!services_.logAugmentor) services_.logAugmentor = gen::NewLogAugmentor();
  // One wait map for every guard of the event.
  if (!services_.dlm) services_.dlm = std::make_shared<fields::DeadlockMap>();
}

FoundTeamScore TeamScores::GetCalculator(int64_t id) {
  {
    std::shared_lock lock(calculatorsMux_);
    auto [c, ok] = calculators_.Get(id);
    if (ok) return {c, true};
  }
  auto [def, err] = table_->GetByID(id);
  if (err || !def) return {};
  std::unique_lock lock(calculatorsMux_);
  if (auto [c, ok] = calculators_.Get(id); ok) return {c, true};
  TeamScorePtr c = NewTeamScoreFromModel(def, services_);
  calculators_.Set(id, c);
  return {c, true};
}

void TeamScores::fieldMeaningsChanged() {
  if (services_.deps != nullptr) {
    services_.deps->FieldMeaningsChanged();
  } else if (services_.fields != nullptr) {
    services_.fields->ClearCache();
  }
}

errors::Result<int64_t> TeamScores::InsertChange(const model::TeamScore& def) {
  auto copy = std::make_shared<model::TeamScore>(def);
  DefinitionPtr stored;
  TeamScorePtr calc;
  if (copy->ID != 0) {
    auto [old, err] = table_->GetByID(copy->ID);
    if (err && errors::No(err) != -404) return {0, err};
    if (!err) {
      stored = old;
      calc = GetCalculator(copy->ID).calc;
    }
  }
  auto [id, err] = table_->InsertChange(*copy);
  if (err) return {0, err};
  copy->ID = id;
  bool meaningsChanged = false;
  if (calc) {
    meaningsChanged = stored && stored->Name != copy->Name;
    calc->UpdateModel(copy);
  } else {
    std::unique_lock lock(calculatorsMux_);
    if (auto [c, ok] = calculators_.Get(id); ok) {
      c->UpdateModel(copy);
    } else {
      calculators_.Set(id, NewTeamScoreFromModel(copy, services_));
    }
    meaningsChanged = true;
  }
  if (meaningsChanged) fieldMeaningsChanged();
  return {id, nullptr};
}

errors::Error TeamScores::Delete(int64_t id) {
  auto [calc, ok] = GetCalculator(id);
  if (!ok) return errors::New("cannot delete team score, ID not existing", errors::ErrNo(-400));
  if (errors::Error err = table_->Delete(id)) return err;
  {
    std::unique_lock lock(calculatorsMux_);
    calculators_.Remove(id);
  }
  calc->Destroy();
  fieldMeaningsChanged();
  return nullptr;
}

void TeamScores::Rescore() {
  std::shared_lock lock(calculatorsMux_);
  for (auto r = calculators_.Range(); r.Next();) r.Item()->Rescore();
}

gen::PartIDList TeamScores::GetPIDArray(int64_t id, int64_t rankFrom, int64_t rankTo,
                                        int64_t position, gen::GetValueEnv* env) {
  auto [calc, ok] = GetCalculator(id);
  if (!ok) return {};
  return calc->GetPIDArray(rankFrom, rankTo, position, env);
}

std::vector<int64_t> TeamScores::EntityIDs(const std::vector<int64_t>& ids) {
  std::vector<int64_t> out;
  std::shared_lock lock(calculatorsMux_);
  for (int64_t id : ids) {
    if (auto [c, ok] = calculators_.Get(id); ok) out.push_back(c->EntityID());
  }
  return out;
}

std::vector<int64_t> TeamScores::EntityIDsAllTeamScores() {
  std::vector<int64_t> out;
  std::shared_lock lock(calculatorsMux_);
  for (auto r = calculators_.Range(); r.Next();) out.push_back(r.Item()->EntityID());
  return out;
}

}  // namespace omnix::engine
