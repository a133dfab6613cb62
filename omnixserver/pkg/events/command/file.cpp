#include "omnixserver/pkg/events/command/file.h"

#include <map>

#include "lib/helpers/general/general.h"
#include "lib/helpers/unicode.h"
#include "model/variant/convert.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/command/settings.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::command {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

std::vector<std::string> splitComma(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    size_t at = s.find(',');
    out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// A copy of each held record of a table read, for the JSON writer.
template <class Item>
auto copies(const std::vector<Item>& items) {
  std::vector<std::decay_t<decltype(*items[0])>> out;
  out.reserve(items.size());
  for (const auto& it : items) out.push_back(*it);
  return out;
}

}  // namespace

std::pair<int64_t, int64_t> File::ModJobIDs() {
  return {e_.ModJobIDs->GetMIDGeneral(), e_.ModJobIDs->GetMIDSettings()};
}

errors::Error File::Rescore(const job::OmnixJob& jb) {
  return sync_.WriteJob(false, jb, [&]() -> errors::Error {
    e_.Ranks->Rescore();
    if (errors::Error err = e_.Results->Rescore()) return err;
    e_.TeamScores->Rescore();
    e_.Splits->Rescore();
    return nullptr;
  });
}

date::Time File::ServerTime() { return date::Now().In(e_.Settings->TimeZone()); }

errors::Result<TimeInfo> File::GetTimeInfo() {
  TimeInfo ti;
  date::Location tz = e_.Settings->TimeZone();
  const date::Time now = date::Now();
  const date::Time local = now.In(tz);
  const date::Date today = date::NewAt(local);

  auto [ed, err] = e_.Settings->GetValueExt(engine::kSettingEventDate, 0, 0);
  if (err) return {ti, err};
  ti.EventDate = ed.IsEmpty() ? date::ZeroDateVB : variant::ToDate(ed);

  auto [first, ferr] = e_.RawData->FirstReceived();
  if (ferr) return {ti, ferr};
  if (!first.IsZero()) ti.TimingStartDate = date::NewAt(first.In(tz));

  auto [latest, lerr] = e_.RawData->LatestByTime();
  if (lerr) return {ti, lerr};
  if (latest) {
    ti.EventDay = latest->Time.ToInt() / kSecondsPerDay;
    if (!latest->Passing.Received.IsZero()) {
      int64_t days = today.Sub(date::NewAt(latest->Passing.Received.In(tz)));
      if (days > 0) ti.EventDay += days;
    }
  }
  ti.ServerTime = now.Local();
  ti.ServerTimeETZ = local;
  ti.EventTimeZone = std::string(tz.String());
  ti.EventElapsed =
      local.Hour() * 3600 + local.Minute() * 60 + local.Second() + ti.EventDay * kSecondsPerDay;
  return {ti, nullptr};
}

errors::Error File::CompactRepair() { return e_.CompactRepair(); }

std::string File::CheckExpression(std::string_view expression, bool returnTree) {
  fields::GetFieldEnv env;
  env.NoSimplification = true;
  fields::FieldPtr f = e_.Fields->GetField(expression, &env);
  if (!f) return std::string();
  return f->ToString(returnTree, 0);
}

errors::Result<std::string> File::Info(const std::vector<std::string>& addSettings) {
  return e_.FileListItem(addSettings);
}

void File::SetDecoderTime(decimal::Decimal decoderTime, const job::OmnixJob& jb) {
  const auto now = std::chrono::system_clock::now();
  // One Decimal unit is 100 µs.
  const auto offset = std::chrono::microseconds(decoderTime.raw * 100);
  {
    std::lock_guard lock(decoderMu_);
    decoderTimeOffset_ = now - offset;
    decoderTimeOffsetSet_ = now;
  }
  if (forwarding_) forwarding_->ForwardJob(jb);
}

std::string File::DecoderTime() {
  const auto now = std::chrono::system_clock::now();
  std::lock_guard lock(decoderMu_);
  if (!decoderTimeOffsetSet_ || !decoderTimeOffset_ ||
      now - *decoderTimeOffsetSet_ > kDecoderTimeValidity) {
    return std::string();
  }
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - *decoderTimeOffset_).count();
  return decimal::Decimal(ns / 100000).ToString();
}

void File::SetCheckedOut(bool out) { e_.CheckedOutSet(out); }

errors::Result<helpers::MapSlice> File::MultiRequest(const std::vector<std::string>& requests) {
  // Later requests with the same key replace earlier ones; the object is
  // written with its keys sorted so that answers do not depend on the order
  // of the requests.
  std::map<std::string, helpers::JSONValue> m;
  Settings settings(e_, sync_);
  auto fail = [](errors::Error err) -> errors::Result<helpers::MapSlice> {
    return {helpers::MapSlice{}, std::move(err)};
  };
  for (const std::string& r : requests) {
    const std::string lc = helpers::ToLower(r);
#define OMNIX_LIST(word, expr)            \
  if (lc == word) {                       \
    auto [v, err] = expr;                 \
    if (err) return fail(err);            \
    m[r] = helpers::JSONValue(copies(v)); \
    continue;                             \
  }
    OMNIX_LIST("ranks", e_.Ranks->Get())
    OMNIX_LIST("fields", e_.CustomFields->Get())
    OMNIX_LIST("splits", e_.Splits->Get())
    OMNIX_LIST("results", e_.Results->Get())
    OMNIX_LIST("contests", e_.Contests->Get())
    OMNIX_LIST("agegroups", e_.AgeGroups->Get(0, 0, "", true))
    OMNIX_LIST("bibranges", e_.BibRanges->Get())
    OMNIX_LIST("entryfees", e_.EntryFees->Get())
    OMNIX_LIST("teamscores", e_.TeamScores->Get())
    OMNIX_LIST("timingpoints", e_.TimingPoints->Get())
#undef OMNIX_LIST
    if (lc == "webhooks") {
      if (e_.WebHooks) {
        m[r] = helpers::JSONValue(copies(e_.WebHooks->Get()));
      } else {
        m[r] = helpers::JSONValue(std::vector<int64_t>{});
      }
      continue;
    }
    if (lc == "userdefinedfields") {
      m[r] = helpers::JSONValue(e_.UserFields->Get());
      continue;
    }
    if (lc.starts_with("settings:")) {
      auto [v, err] = settings.SettingsJSON(splitComma(std::string_view(r).substr(9)));
      if (err) return fail(err);
      m["Settings"] = helpers::JSONValue(std::move(v));
      continue;
    }
    if (lc.starts_with("csettings:")) {
      auto [v, err] = settings.ContestSettingsJSON(splitComma(std::string_view(r).substr(10)));
      if (err) return fail(err);
      m["CSettings"] = helpers::JSONValue(std::move(v));
      continue;
    }
    if (lc.starts_with("snp:")) {
      auto [v, err] = e_.Settings->NamesByPrefix(std::string_view(r).substr(4));
      if (err) return fail(err);
      m[lc.substr(4)] = helpers::JSONValue(std::move(v));
      continue;
    }
    // "grouptimes:" waits for the group times reads; until then it answers
    // null like any request this server does not know.
    m[r] = helpers::JSONValue();
  }
  helpers::MapSlice out = helpers::NewMapSlice(m.size());
  for (auto& [k, v] : m) out.Append(k, std::move(v));
  return {std::move(out), nullptr};
}

}  // namespace omnix::command
