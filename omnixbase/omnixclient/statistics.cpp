#include "omnixbase/omnixclient/statistics.h"

#include "lib/helpers/query.h"
#include "model/records/codec.h"
#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

namespace {

errors::Result<Rows> transposedAnswer(omnixconn::ExecResult r) {
  auto [columns, err] = DecodeAnswer<Rows>(std::move(r));
  if (err) return {{}, std::move(err)};
  return {Transpose(columns), nullptr};
}

}  // namespace

Rows Transpose(const Rows& columns) {
  Rows rows;
  if (columns.empty()) return rows;
  rows.resize(columns.front().size());
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].resize(columns.size());
    for (size_t j = 0; j < columns.size(); ++j) {
      if (i < columns[j].size()) rows[i][j] = columns[j][i];
    }
  }
  return rows;
}

std::vector<std::string> SplitCRLF(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      out.push_back(text.substr(pos));
      return out;
    }
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
}

errors::Result<Rows> Statistic::LoadStatistics(const std::string& colField,
                                                const std::string& rowField,
                                                const std::string& filter, const std::string& field,
                                                int64_t aggregation, bool sortByValue,
                                                bool sortDesc) {
  std::string route =
      "data/transformation?colfield=" + helpers::QueryEscape(colField) +
      "&rowfield=" + helpers::QueryEscape(rowField) + "&filter=" + helpers::QueryEscape(filter) +
      "&field=" + helpers::QueryEscape(field) + "&mode=" + std::to_string(aggregation);
  if (sortByValue) route += "&SortByValue=1";
  if (sortDesc) route += "&sortDesc=1";
  return transposedAnswer(omnix_->Exec(route, ""));
}

errors::Result<Rows> Statistic::EntryFeeStatistic(const std::string& colField,
                                                   const std::string& filter, int64_t aggregation) {
  return transposedAnswer(omnix_->Exec(
      "statistics/entryfeeStatistic?colfield=" + helpers::QueryEscape(colField) +
          "&filter=" + helpers::QueryEscape(filter) + "&mode=" + std::to_string(aggregation),
      ""));
}

errors::Result<std::vector<std::string>> Statistic::TimeStatistics(const std::string& filter) {
  auto [text, err] = ReadAnswerText(
      omnix_->Exec("statistics/resultsStatistic?filter=" + helpers::QueryEscape(filter), ""));
  if (err) return {{}, std::move(err)};
  if (text.empty()) return {{}, nullptr};
  return {SplitCRLF(text), nullptr};
}

errors::Result<std::vector<model::ContestStatistics>> Statistic::ContestStatistics(
    int64_t contest, int64_t result, const std::string& filter) {
  return DecodeAnswer<std::vector<model::ContestStatistics>>(omnix_->Exec(
      "statistics/conteststatistic?contest=" + std::to_string(contest) +
          "&result=" + std::to_string(result) + "&filter=" + helpers::QueryEscape(filter),
      ""));
}

}  // namespace omnix::omnixclient
