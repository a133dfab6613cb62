#include "omnixbase/omnixclient/invoices.h"

#include "model/records/codec.h"
#include "omnixbase/omnixclient/area.h"

namespace omnix::omnixclient {

namespace {

// Runs the builder's route with the value's JSON as body; an encoding error
// before anything is sent.
template <class T>
omnixconn::ExecResult execJSON(const omnixconn::Request& req, const T& body) {
  auto [text, err] = json::Marshal(body);
  if (err) return {0, nullptr, std::move(err)};
  return req.Exec(std::move(text));
}

}  // namespace

std::string JoinIDs(const std::vector<int64_t>& ids) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(ids[i]);
  }
  return out;
}

errors::Result<std::vector<invoice::WithSum>> Invoices::Get(const invoice::Filter* filter) {
  omnixconn::Request req = omnix_->Request("invoices/get");
  if (!filter) return DecodeAnswer<std::vector<invoice::WithSum>>(req.Exec(""));
  return DecodeAnswer<std::vector<invoice::WithSum>>(execJSON(req, *filter));
}

errors::Result<std::vector<invoice::WithDetails>> Invoices::Preview(const std::string& filter,
                                                                    const invoice::Settings& opts) {
  return DecodeAnswer<std::vector<invoice::WithDetails>>(
      execJSON(omnix_->Request("invoices/preview").String("filter", filter), opts));
}

errors::Error Invoices::Create(const std::string& filter, const invoice::Settings& opts) {
  return CheckAnswer(execJSON(omnix_->Request("invoices/create").String("filter", filter), opts));
}

errors::Result<invoice::WithDetails> Invoices::Details(int64_t id,
                                                       const std::vector<std::string>& fields) {
  return DecodeAnswer<invoice::WithDetails>(
      execJSON(omnix_->Request("invoices/details").Int("id", id), fields));
}

errors::Error Invoices::Reverse(const std::vector<int64_t>& ids, const invoice::Settings& opts) {
  return CheckAnswer(
      execJSON(omnix_->Request("invoices/reverse").String("id", JoinIDs(ids)), opts));
}

errors::Error Invoices::Delete(const std::vector<int64_t>& ids) {
  return CheckAnswer(omnix_->Request("invoices/delete").String("id", JoinIDs(ids)).Exec(""));
}

errors::Error Invoices::Sent(const std::vector<int64_t>& ids) {
  return CheckAnswer(omnix_->Request("invoices/sent").String("id", JoinIDs(ids)).Exec(""));
}

errors::Result<model::RegistrationRequestResponse> Registration::Request(
    const std::string& regID, const model::RegistrationRequest& request, bool save) {
  return DecodeAnswer<model::RegistrationRequestResponse>(
      execJSON(omnix_->Request("registration/request2")
                   .String("regID", regID)
                   .String("save", save ? "1" : "0"),
               request));
}

errors::Result<int64_t> Registration::Count(int64_t contest, bool countDummies,
                                            const std::string& stopAtRegID) {
  return DecodeAnswer<int64_t>(omnix_->Request("registration/count")
                                   .Int("contest", contest)
                                   .String("countDummies", countDummies ? "1" : "0")
                                   .String("stopAtRegID", stopAtRegID)
                                   .Exec(""));
}

}  // namespace omnix::omnixclient
