#include "omnixbase/omnixclient/synchronization.h"

#include <mutex>
#include <shared_mutex>

#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

errors::Result<bool> Synchronization::IsCheckedOut() {
  {
    std::shared_lock lock(cacheMux_);
    if (cacheTime_ && now_() - *cacheTime_ < kCheckedOutFresh) return {checkedOut_, nullptr};
  }
  auto [answer, err] = DecodeAnswer<bool>(omnix_->Exec("synchronization/ischeckedout", ""));
  if (err) return {false, std::move(err)};
  std::unique_lock lock(cacheMux_);
  cacheTime_ = now_();
  checkedOut_ = answer;
  return {answer, nullptr};
}

errors::Error Synchronization::SetCheckedIn() {
  errors::Error err = CheckAnswer(omnix_->Exec("synchronization/setcheckedin", ""));
  if (err) return err;
  std::unique_lock lock(cacheMux_);
  cacheTime_.reset();
  return nullptr;
}

}  // namespace omnix::omnixclient
