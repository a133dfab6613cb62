#include "omnixserver/pkg/events/command/vouchers.h"

#include <string>
#include <utility>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::command {

namespace {

errors::Error noWebHooks() { return errors::New("webhook not found", errors::ErrNo(-404)); }

}  // namespace

errors::Result<std::vector<model::Voucher>> Vouchers::Get(std::string_view code) {
  auto [items, err] = e_.Vouchers->Get();
  if (err) return {{}, err};
  std::vector<model::Voucher> out;
  if (code.empty()) {
    out.reserve(items.size());
    for (const auto& v : items) out.push_back(*v);
    return {std::move(out), nullptr};
  }
  const std::string upper = helpers::ToUpper(code);
  for (const auto& v : items) {
    if (helpers::ToUpper(v->Code) == upper) {
      out.push_back(*v);
      break;
    }
  }
  return {std::move(out), nullptr};
}

errors::Error Vouchers::Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Vouchers->Delete(ids); });
}

errors::Result<std::vector<int64_t>> Vouchers::Save(const std::vector<model::Voucher>& list,
                                                    const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.Vouchers->InsertChange(list);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

std::vector<model::WebHook> WebHooks::Get() {
  std::vector<model::WebHook> out;
  if (!e_.WebHooks) return out;
  for (const auto& wh : e_.WebHooks->Get()) out.push_back(*wh);
  return out;
}

errors::Error WebHooks::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&]() -> errors::Error {
    if (!e_.WebHooks) return noWebHooks();
    return e_.WebHooks->Delete(id);
  });
}

errors::Result<std::vector<int64_t>> WebHooks::Save(const std::vector<model::WebHook>& list,
                                                    const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&]() -> errors::Error {
    if (!e_.WebHooks) {
      return errors::New("the event has no web hooks", errors::ErrNo(-500));
    }
    auto r = e_.WebHooks->InsertChange(list);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

}  // namespace omnix::command
