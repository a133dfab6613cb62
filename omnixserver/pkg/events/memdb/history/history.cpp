#include "omnixserver/pkg/events/memdb/history/history.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "model/date/time.h"
#include "model/records/history.h"
#include "omnixserver/pkg/database/dbmodel/history_options.h"

namespace omnix::history {

namespace {

// The columns a load may be ordered by, spelled as the history table names
// them: the order text becomes part of the statement, so nothing else may
// pass.
constexpr std::array<std::string_view, 8> kOrderColumns = {
    "ID", "PID", "User", "Field", "NewValue", "OldValue", "Timestamp", "Application"};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

errors::Error invalidOrderBy() { return errors::New("invalid order by", errors::ErrNo(-400)); }

}  // namespace

std::vector<dbmodel::HistoryOption> getHistoryOptionsFromFilter(const Filter* filter) {
  std::vector<dbmodel::HistoryOption> opts;
  if (filter == nullptr) return opts;
  const Filter& f = *filter;
  if (!f.ID.empty()) opts.push_back(dbmodel::HistoryOptionWithID(f.ID));
  if (!f.PID.empty()) opts.push_back(dbmodel::HistoryOptionWithPID(f.PID));
  if (!f.Field.empty()) opts.push_back(dbmodel::HistoryOptionWithField(f.Field));
  if (!f.OldValue.empty()) opts.push_back(dbmodel::HistoryOptionWithOldValues(f.OldValue));
  if (!f.NewValue.empty()) opts.push_back(dbmodel::HistoryOptionWithNewValues(f.NewValue));
  if (!f.Application.empty()) {
    opts.push_back(dbmodel::HistoryOptionWithApplications(f.Application));
  }
  if (!f.User.empty()) opts.push_back(dbmodel::HistoryOptionWithUsers(f.User));
  if (!f.From.IsZero()) opts.push_back(dbmodel::HistoryOptionWithFrom(f.From.ToTime()));
  if (!f.To.IsZero()) opts.push_back(dbmodel::HistoryOptionWithTo(f.To.ToTime()));
  return opts;
}

bool validOrderBy(std::string_view orderBy) {
  // Split at every single blank: two blanks in a row give an empty part and
  // so too many parts.
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t blank = orderBy.find(' ', start);
    if (blank == std::string_view::npos) {
      parts.push_back(orderBy.substr(start));
      break;
    }
    parts.push_back(orderBy.substr(start, blank - start));
    start = blank + 1;
  }
  if (parts.size() > 2) return false;
  if (parts.size() == 2) {
    const std::string dir = upper(parts[1]);
    if (dir != "ASC" && dir != "DESC") return false;
  }
  return std::find(kOrderColumns.begin(), kOrderColumns.end(), parts[0]) != kOrderColumns.end();
}

History::History(std::shared_ptr<database::Connection> db) : db_(std::move(db)) {}

errors::Error History::Add(int64_t pid, int64_t fieldNo, const variant::Variant& oldValue,
                           const variant::Variant& newValue, std::string_view user,
                           std::string_view application) {
  dbmodel::History entry;
  entry.PID = pid;
  entry.Timestamp = date::Now();
  entry.Field = fieldNo;
  entry.OldValue = variant::ToString(oldValue);
  entry.NewValue = variant::ToString(newValue);
  entry.User = std::string(user);
  entry.Application = std::string(application);
  return db_->HistoryCreate(entry);
}

errors::Result<Entries> History::GetByPID(int64_t partID) { return db_->HistoryLoadByPID(partID); }

errors::Result<Entries> History::Get(const Filter* filter, int64_t limit, int64_t offset,
                                     std::string_view orderBy) {
  std::vector<dbmodel::HistoryOption> opts = getHistoryOptionsFromFilter(filter);
  if (offset > 0) opts.push_back(dbmodel::HistoryOptionWithOffset(offset));
  if (limit > 0) opts.push_back(dbmodel::HistoryOptionWithLimit(limit));
  if (!orderBy.empty()) {
    if (!validOrderBy(orderBy)) return {{}, invalidOrderBy()};
    opts.push_back(dbmodel::HistoryOptionWithOrderBy(std::string(orderBy)));
  }
  return db_->HistoryLoadWithOptions(opts);
}

errors::Result<int64_t> History::Count(const Filter* filter) {
  auto [counts, err] = db_->HistoryCount(getHistoryOptionsFromFilter(filter));
  if (err) return {0, err};
  int64_t sum = 0;
  for (const auto& c : counts) sum += c.Count;
  return {sum, nullptr};
}

errors::Error History::Delete(const Filter* filter) {
  std::vector<dbmodel::HistoryOption> opts = getHistoryOptionsFromFilter(filter);
  if (opts.empty()) return db_->HistoryDeleteAll();
  return db_->HistoryDeleteWithOptions(opts);
}

errors::Error History::ClearBankInformation(int64_t pid, int64_t contest) {
  std::vector<dbmodel::HistoryOption> restrictions;
  if (pid != 0) restrictions.push_back(dbmodel::HistoryOptionWithPID({pid}));
  if (contest != 0) restrictions.push_back(dbmodel::HistoryOptionWithContest(contest));
  for (int64_t field : kBankFields) {
    std::vector<dbmodel::HistoryOption> opts{dbmodel::HistoryOptionWithField({field})};
    opts.insert(opts.end(), restrictions.begin(), restrictions.end());
    if (errors::Error err = db_->HistoryDeleteWithOptions(opts)) return err;
  }
  return nullptr;
}

}  // namespace omnix::history
