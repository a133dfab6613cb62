#include "omnixbase/omnixclient/grouptimes.h"

#include "model/records/codec.h"
#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

errors::Result<std::shared_ptr<const model::GroupTimes>> GroupTimes::Get(
    const std::string& timesType, bool cacheViaMIDSettings) {
  const int64_t mid = cache_->ModJobIDSettings();
  if (cacheViaMIDSettings) {
    if (auto hit = cache_->Get<model::GroupTimes>("GROUPTIMES", timesType, mid)) {
      return {std::move(hit), nullptr};
    }
  }
  auto [value, err] =
      DecodeAnswer<model::GroupTimes>(omnix_->Request("grouptimes/get?type=" + timesType).Exec(""));
  if (err) return {nullptr, std::move(err)};
  auto shared = std::make_shared<const model::GroupTimes>(std::move(value));
  cache_->Add<model::GroupTimes>("GROUPTIMES", timesType, shared, mid);
  return {std::move(shared), nullptr};
}

}  // namespace omnix::omnixclient
