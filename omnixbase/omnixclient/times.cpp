#include "omnixbase/omnixclient/times.h"

#include "model/records/codec.h"

namespace omnix::omnixclient {

errors::Result<std::vector<model::Time>> Times::Get(const Identifier& id, int64_t resultID) const {
  return DecodeAnswer<std::vector<model::Time>>(
      conn_->Request("times/get").Int(id.Name, id.Value).Int("result", resultID).Exec(""));
}

errors::Result<std::vector<model::TimesAddResponseItem>> Times::Add(
    const std::vector<model::PassingToProcess>& data, const std::vector<std::string>& returnFields,
    int64_t contestFilter) const {
  auto [body, err] = json::Marshal(data);
  if (err) return {{}, std::move(err)};
  omnixconn::Request req = conn_->Request("times/add");
  req.Int("contestFilter", contestFilter);
  if (!returnFields.empty()) req.JSON("returnfields", returnFields);
  return DecodeAnswer<std::vector<model::TimesAddResponseItem>>(req.Exec(std::move(body)));
}

}  // namespace omnix::omnixclient
