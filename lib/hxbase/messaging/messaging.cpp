#include "lib/hxbase/messaging/messaging.h"

#include "lib/helpers/text.h"
#include "lib/hxbase/httpclient/httpclient.h"

namespace omnix::messaging {
namespace {

httpclient::StringSetting& Server() {
  static httpclient::StringSetting s(kDefaultServer);
  return s;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> SplitAddresses(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view piece = list.substr(start, end - start);
    while (!piece.empty() && IsSpace(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && IsSpace(piece.back())) piece.remove_suffix(1);
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

bool AllValid(const std::vector<std::string>& addresses) {
  for (const std::string& a : addresses) {
    if (!helpers::IsEmailValid(a)) return false;
  }
  return true;
}

errors::Error Invalid(std::string msg) { return errors::New(std::move(msg), errors::ErrNo(400)); }

}  // namespace

std::string DefaultServer() { return Server().Get(); }
void SetDefaultServer(std::string server) { Server().Set(std::move(server)); }

std::vector<std::string> Email::ReceiverArray() const { return SplitAddresses(Receiver); }
std::vector<std::string> Email::CCArray() const { return SplitAddresses(CC); }
std::vector<std::string> Email::BCCArray() const { return SplitAddresses(BCC); }

errors::Error Email::CheckValid() const {
  if (Receiver.empty()) return Invalid("no email given");
  if (!AllValid(ReceiverArray())) return Invalid("receiver invalid");
  if (Subject.empty()) return Invalid("no subject given");
  if (Text.empty()) return Invalid("no text given");
  if (Sender.empty()) return Invalid("no sender given");
  if (!helpers::IsEmailValid(Sender)) return Invalid("sender email invalid");
  if (!AllValid(CCArray())) return Invalid("cc invalid");
  if (!AllValid(BCCArray())) return Invalid("bcc invalid");
  if (!SMTPServer.empty() && SMTPPort <= 0) return Invalid("SMTP Port invalid");
  return nullptr;
}

API NewAPI(const std::vector<genapi::Option>& opts) {
  genapi::Options o;
  genapi::WithServer(DefaultServer())(o);
  for (const genapi::Option& opt : opts) {
    if (opt) opt(o);
  }
  return API(std::move(o));
}

errors::Result<int64_t> API::SMSSend(std::string_view onErrorReportMsg, const SMS& sms) const {
  int64_t id = 0;
  errors::Error err =
      RequestObject("POST", "/sms/send", {{"onErrorReportMsg", std::string(onErrorReportMsg)}},
                    genapi::Body::Of(sms), id);
  return {err ? 0 : id, std::move(err)};
}

errors::Result<int64_t> API::EmailsSend(bool sync, std::string_view onErrorReportMsg,
                                        const Email& email) const {
  int64_t id = 0;
  errors::Error err = RequestObject(
      "POST", "/emails/send", {{"onErrorReportMsg", std::string(onErrorReportMsg)}, {"sync", sync}},
      genapi::Body::Of(email), id);
  return {err ? 0 : id, std::move(err)};
}

errors::Result<SMTPConfigurationCheckResult> API::SMTPConfigurationCheck(
    const SMTPConfiguration& cfg) const {
  SMTPConfigurationCheckResult out;
  errors::Error err =
      RequestObject("POST", "/emails/smtpconfigurationcheck", {}, genapi::Body::Of(cfg), out);
  if (err) return {SMTPConfigurationCheckResult(), std::move(err)};
  return {std::move(out), nullptr};
}

}  // namespace omnix::messaging
