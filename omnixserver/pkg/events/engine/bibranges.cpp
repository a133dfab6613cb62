#include "omnixserver/pkg/events/engine/bibranges.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

BibRanges::BibRanges(std::shared_ptr<bibranges::BibRanges> table, dependencies::Dependencies& deps,
                     fields::FieldPtr fieldContest, fields::FieldPtr fieldBib,
                     fields::Fields* fields)
    : TableEntity(std::move(table), deps),
      fieldContest_(std::move(fieldContest)),
      fieldBib_(std::move(fieldBib)),
      fields_(fields) {}

errors::Result<std::vector<int64_t>> BibRanges::InsertChange(
    const std::vector<model::BibRange>& ranges) {
  auto [ids, err] = table_->InsertChange(ranges);
  // The ranges saved before a refused one stay saved: their readers must
  // hear of them like of a complete save.
  if (!ids.empty() || !err) {
    deps_.UpdateEntityDependenciesUsingMe(entityID_);
    dataChanged();
  }
  return {std::move(ids), err};
}

errors::Error BibRanges::Delete(int64_t id) {
  if (errors::Error err = table_->Delete(id)) return err;
  dataChanged();
  return nullptr;
}

std::vector<bibranges::BibRangePtr> BibRanges::FindFirstMatch(const gen::PartIDList& pids,
                                                              gen::GetValueEnv* env) {
  // One entry per participant in every case: callers index the answer by
  // the position of the participant.
  std::vector<bibranges::BibRangePtr> out(pids.size());
  std::shared_ptr<gen::GetValueEnv> own;
  if (env == nullptr) env = (own = gen::NewGetValueEnv()).get();
  if (!env->ContextChainAdd(chainKey())) return out;
  struct Leave {
    gen::GetValueEnv* env;
    int64_t key;
    ~Leave() { env->ContextChainRemove(key); }
  } leave{env, chainKey()};

  auto [ranges, err] = table_->Get();
  if (err) {
    log::Warn().Err(err, "error getting bib ranges in getBibRanges");
    return out;
  }
  if (fields_ == nullptr || fieldBib_ == nullptr) return out;
  std::unordered_map<gen::PartID, bibranges::BibRangePtr> match;
  for (const bibranges::BibRangePtr& r : ranges) {
    std::string formula = "[CONTEST]=" + std::to_string(r->Contest);
    const std::string_view filter = helpers::TrimSpace(r->Filter);
    if (!filter.empty()) formula += " AND (" + std::string(filter) + ")";
    const fields::FieldPtr f = fields_->GetField(formula, nullptr);
    if (f == nullptr) continue;
    const gen::PartIDList filtered = f->Filter(pids, env);
    if (filtered.empty()) continue;
    const variant::IntList bibs = fieldBib_->GetValueMulti(filtered, env).ToInt();
    for (size_t i = 0; i < filtered.size() && i < bibs.size(); ++i) {
      if (bibs[i] < r->BibStart || bibs[i] > r->BibEnd) continue;
      match.try_emplace(filtered[i], r);  // the first range in table order wins
    }
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    auto it = match.find(pids[i]);
    if (it != match.end()) out[i] = it->second;
  }
  return out;
}

void BibRanges::AddDependency(dependency::Dependency& d) {
  if (d.HasEntityID(entityID_)) return;
  d.AddEntity(entityID_);  // tests presence through the record's own presence test
  if (fieldContest_) fieldContest_->AddDependency(d);
  if (fieldBib_) fieldBib_->AddDependency(d);
  auto [ranges, err] = table_->Get();
  if (err) log::Warn().Err(err, "error get BibRanges in AddDependency");
  if (fields_ == nullptr) return;
  for (const bibranges::BibRangePtr& r : ranges) {
    const std::string_view filter = helpers::TrimSpace(r->Filter);
    if (filter.empty()) continue;
    if (const fields::FieldPtr f = fields_->GetField(filter, nullptr)) f->AddDependency(d);
  }
}

std::shared_ptr<BibRanges> NewBibRanges(fields::Fields* fields, fields::FieldPtr fieldBib,
                                        fields::FieldPtr fieldContest, memdb::MemDB& db,
                                        dependencies::Dependencies& deps) {
  auto b = std::make_shared<BibRanges>(db.BibRanges(), deps, std::move(fieldContest),
                                       std::move(fieldBib), fields);
  b->registerEntity("BibRanges", b);
  deps.Listeners().AddContestIDChangedListener(b);
  deps.Listeners().AddContestDeletedListener(b);
  return b;
}

}  // namespace omnix::engine
