#include "omnixserver/pkg/events/command/statistics.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::command {

namespace {

// All participants, those the filter passes (when given), then those of
// the contest (when not 0), in participant-number order.
gen::PartIDList selection(engine::Engine& e, const std::string& filter, int64_t contestID,
                          gen::GetValueEnv* env) {
  gen::PartIDList pids = e.PartIDs()->AllPIDs();
  auto narrow = [&](const std::string& formula) {
    fields::FieldPtr f = e.Fields->GetField(formula, nullptr);
    pids = f ? f->Filter(pids, env) : gen::PartIDList{};
  };
  if (!filter.empty()) narrow(filter);
  if (contestID != 0 && !pids.empty()) narrow("[Contest]=" + std::to_string(contestID));
  return pids;
}

// The values of a field for the participants; empty values when the field
// does not resolve.
variant::RList column(engine::Engine& e, std::string_view name, const gen::PartIDList& pids,
                      gen::GetValueEnv* env) {
  fields::FieldPtr f = e.Fields->GetField(name, nullptr);
  if (!f) return variant::RList(variant::VariantList(pids.size()));
  return f->GetValueMulti(pids, env);
}

template <class T>
json::RawJSON raw(const T& v) {
  return json::RawJSON::From(v).value;
}

}  // namespace

std::string ResultCounts::MarshalJSON() const {
  std::string out = "{";
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out += ',';
    out += json::Marshal(Items[i].first).value;
    out += ':';
    out += std::to_string(Items[i].second);
  }
  return out + "}";
}

errors::Result<std::vector<model::ContestStatistics>> Statistics::ContestStatistic(
    int64_t contestID, int64_t resultID, const std::string& filter) {
  std::vector<int64_t> resultIDs;
  if (resultID == -1) {
    auto [ids, err] = e_.Results->GetIDs(false);
    if (err) return {{}, err};
    resultIDs = std::move(ids);
  } else {
    resultIDs.push_back(resultID);
  }
  std::vector<model::ContestStatistics> entries;
  auto newEntry = [&](int64_t id, std::string name) {
    model::ContestStatistics s;
    s.ID = id;
    s.Name = std::move(name);
    s.Results.resize(resultIDs.size());
    entries.push_back(std::move(s));
  };
  if (contestID != 0) {
    auto [c, err] = e_.Contests->GetByID(contestID);
    if (err) return {{}, err};
    newEntry(c->ID(), c->Name());
  } else {
    auto [all, err] = e_.Contests->Get();
    if (err) return {{}, err};
    for (const auto& c : all) newEntry(c->ID(), c->Name());
  }
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  gen::PartIDList pids = selection(e_, filter, contestID, env.get());
  variant::RList contest = column(e_, "Contest", pids, env.get());
  variant::RList sex = column(e_, "Sex", pids, env.get());
  variant::RList age = column(e_, "Age", pids, env.get());
  variant::RList finished = column(e_, "Finished", pids, env.get());
  std::vector<variant::RList> timeSet;
  for (int64_t id : resultIDs)
    timeSet.push_back(column(e_, "TimeSet" + std::to_string(id), pids, env.get()));
  for (size_t i = 0; i < pids.size(); ++i) {
    const auto k = static_cast<int64_t>(i);
    const int64_t cid = variant::ToInt(contest.Item(k));
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const model::ContestStatistics& s) { return s.ID == cid; });
    if (it == entries.end()) {
      newEntry(cid, "");
      it = entries.end() - 1;
    }
    const bool female = variant::ToString(sex.Item(k)) == "f";
    (female ? it->Female : it->Male) += 1;
    const int64_t a = variant::ToInt(age.Item(k));
    it->MeanAge += static_cast<double>(a);
    (a < 18 ? it->Children : it->Adults) += 1;
    const bool fin = variant::ToBool(finished.Item(k));
    if (fin) it->Finished += 1;
    for (size_t r = 0; r < resultIDs.size(); ++r) {
      const bool counts = resultIDs[r] == 0 ? fin : variant::ToBool(timeSet[r].Item(k));
      if (counts) (female ? it->Results[r].Female : it->Results[r].Male) += 1;
    }
  }
  std::vector<bool> isFormula(resultIDs.size(), false);
  for (size_t r = 0; r < resultIDs.size(); ++r) {
    if (auto [def, err] = e_.Results->GetByID(resultIDs[r]); !err && def)
      isFormula[r] = !def->Formula.empty();
  }
  for (model::ContestStatistics& s : entries) {
    for (size_t r = 0; r < resultIDs.size(); ++r) {
      s.Results[r].ID = resultIDs[r];
      s.Results[r].IsFormula = isFormula[r];
    }
    const int64_t n = s.Female + s.Male;
    if (n > 0) s.MeanAge /= static_cast<double>(n);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.ID < b.ID; });
  return {std::move(entries), nullptr};
}

errors::Result<ResultCounts> Statistics::ResultStatistic(int64_t contestID,
                                                         const std::string& filter) {
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  gen::PartIDList pids = selection(e_, filter, contestID, env.get());
  auto [ids, err] = e_.Results->GetIDs(true);
  if (err) return {{}, err};
  std::vector<calculator::TimeList> times = e_.Results->GetTimesExt(pids, ids, false, env.get());
  ResultCounts out;
  for (size_t r = 0; r < ids.size(); ++r) {
    int64_t n = 0;
    if (r < times.size()) {
      for (const auto& t : times[r]) n += t ? 1 : 0;
    }
    out.Items.emplace_back("R" + std::to_string(ids[r]), n);
  }
  return {std::move(out), nullptr};
}

errors::Result<std::vector<std::vector<json::RawJSON>>> Statistics::EntryFeeStatistic(
    const std::string& colField, const std::string& filter, int64_t mode) {
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  gen::PartIDList pids = selection(e_, filter, 0, env.get());
  variant::RList values = column(e_, colField, pids, env.get());
  std::vector<variant::Variant> cols;
  for (int64_t i = 0; i < values.Len(); ++i) cols.push_back(values.Item(i));
  {
    variant::Collator coll = e_.Settings->GetCollator();
    std::stable_sort(cols.begin(), cols.end(),
                     [&](const auto& a, const auto& b) { return variant::Less(a, b, &coll); });
    std::vector<variant::Variant> distinct;
    for (const variant::Variant& v : cols) {
      if (distinct.empty() || !variant::Equals(v, distinct.back(), false)) distinct.push_back(v);
    }
    cols = std::move(distinct);
  }
  // One row per fee name: a cell per column value, then the total.
  struct feeRow {
    std::string name;
    std::vector<int64_t> counts;
    std::vector<decimal::Decimal> values;
  };
  std::vector<feeRow> rows;
  const size_t total = cols.size();
  for (size_t i = 0; i < pids.size(); ++i) {
    auto [lines, err] = e_.EntryFees->EntryFeeDetailed(pids[i], env.get());
    if (err) return {{}, err};
    const variant::Variant own = values.Item(static_cast<int64_t>(i));
    // The columns come from these values, so one always matches.
    size_t col = total;
    for (size_t c = 0; c < cols.size(); ++c) {
      if (variant::Equals(cols[c], own, false)) {
        col = c;
        break;
      }
    }
    for (const model::EntryFeeItem& line : lines) {
      auto row = std::find_if(rows.begin(), rows.end(),
                              [&](const feeRow& r) { return r.name == line.Name; });
      if (row == rows.end()) {
        rows.push_back({line.Name, std::vector<int64_t>(total + 1, 0),
                        std::vector<decimal::Decimal>(total + 1)});
        row = rows.end() - 1;
      }
      std::vector<size_t> cells{total};
      if (col < total) cells.insert(cells.begin(), col);
      for (size_t cell : cells) {
        decimal::Decimal& v = row->values[cell];
        const bool first = row->counts[cell] == 0;
        switch (mode) {
          case kFeeStatMinimum:
            if (first || line.Fee < v) v = line.Fee;
            break;
          case kFeeStatMaximum:
            if (first || line.Fee > v) v = line.Fee;
            break;
          case kFeeStatAverage:
          case kFeeStatSum:
            v += line.Fee;
            break;
          default:
            break;
        }
        row->counts[cell] += 1;
      }
    }
  }
  if (mode == kFeeStatAverage) {
    for (feeRow& r : rows) {
      for (size_t c = 0; c <= total; ++c) {
        if (r.counts[c] > 0) r.values[c] = decimal::Decimal(r.values[c].raw / r.counts[c]);
      }
    }
  }
  std::vector<std::vector<json::RawJSON>> out;
  std::vector<json::RawJSON> header{raw(std::string("1"))};
  for (const feeRow& r : rows) header.push_back(raw(r.name));
  out.push_back(std::move(header));
  for (size_t c = 0; c <= total; ++c) {
    std::vector<json::RawJSON> line{c < total ? raw(cols[c]) : raw(std::string())};
    for (const feeRow& r : rows)
      line.push_back(mode == kFeeStatCount ? raw(r.counts[c]) : raw(r.values[c]));
    out.push_back(std::move(line));
  }
  return {std::move(out), nullptr};
}

errors::Result<std::string> Statistics::ResultsStatistic(const std::string& filter) {
  auto [ids, err] = e_.Results->GetIDs(false);
  if (err) return {"", err};
  if (ids.empty()) return {"", nullptr};
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  gen::PartIDList pids = selection(e_, filter, 0, env.get());
  variant::RList contest = column(e_, "Contest", pids, env.get());
  std::vector<calculator::TimeList> times = e_.Results->GetTimesExt(pids, ids, false, env.get());
  std::string out;
  for (size_t r = 0; r < ids.size(); ++r) {
    std::map<int64_t, int64_t> perContest;  // ascending contest IDs
    for (size_t i = 0; r < times.size() && i < times[r].size() && i < pids.size(); ++i) {
      const std::optional<times::Time>& t = times[r][i];
      if (!t || t->DecimalTime <= decimal::Decimal()) continue;
      const int64_t cid = variant::ToInt(contest.Item(static_cast<int64_t>(i)));
      if (cid < 0) continue;
      perContest[cid] += 1;
    }
    out += std::to_string(ids[r]) + "|";
    bool first = true;
    for (const auto& [cid, n] : perContest) {
      if (!first) out += ';';
      first = false;
      out += std::to_string(cid) + ":" + std::to_string(n);
    }
    out += "\r\n";
  }
  return {std::move(out), nullptr};
}

namespace {

gen::PartIDList splitParticipants(engine::Engine& e, const std::string& filter) {
  if (filter.empty()) return e.PartIDs()->AllPIDs();
  fields::FieldPtr f = e.Fields->GetField(filter, nullptr);
  if (!f) return {};
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  return e.Fields->GetQuery(f, {}, {}, nullptr, 0, 0, env.get()).ResultArray();
}

}  // namespace

std::vector<splits::ReadRateContest> Statistics::SplitsReadRates(const std::string& filter) {
  return e_.Splits->ReadRates(splitParticipants(e_, filter));
}

std::vector<splits::MinMaxContest> Statistics::SplitsMinMax(const std::string& filter) {
  return e_.Splits->MinMaxTimes(splitParticipants(e_, filter));
}

}  // namespace omnix::command
