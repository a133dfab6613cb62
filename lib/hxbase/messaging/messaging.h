// The client of the maker's messaging service: e-mails (optionally through
// an SMTP server the event names) and text messages, and a check of an SMTP
// configuration. Every call goes through the generic client, so a refused
// request carries the service's message with the HTTP status as error number;
// nothing is retried.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/hxbase/genapi/genapi.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"

namespace omnix::messaging {

// One file attached to an e-mail.
struct EmailAttachment {
  std::string Name;              // file name
  std::vector<uint8_t> Content;  // the file's bytes; Base64 in JSON

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Name", &EmailAttachment::Name),
                      json::Field("Content", &EmailAttachment::Content)};
  }
};

// An e-mail to send.
struct Email {
  std::string Sender;                        // sender address
  std::string SenderName;                    // sender's display name
  std::string Receiver;                      // receiver addresses, separated by "," or ";"
  std::string ReplyTo;                       // reply address
  std::string CC;                            // copy receivers, same list form
  std::string BCC;                           // blind copy receivers, same list form
  std::string Subject;                       // subject line
  std::string Text;                          // message body
  std::vector<EmailAttachment> Attachments;  // attached files
  std::string EventID;                       // the event the message belongs to
  std::vector<int64_t> PIDs;                 // participants the message belongs to
  std::string SMTPServer;                    // SMTP server to send through; empty: the service's
  int64_t SMTPPort = 0;                      // its port
  std::string SMTPUser;                      // its login
  std::string SMTPPassword;                  // its password; never logged
  std::string Status;                        // sending status, the service's
  int64_t ID = 0;                            // message number, the service's
  int64_t UserID = 0;                        // the sending user's number

  // The first fault, with error number 400, in this order: "no email given",
  // "receiver invalid", "no subject given", "no text given", "no sender
  // given", "sender email invalid", "cc invalid", "bcc invalid", "SMTP Port
  // invalid" (a server without a port above 0). Reply address, attachments
  // and SMTP login are not checked.
  errors::Error CheckValid() const;
  // The addresses of Receiver, CC and BCC: ";" counts as ",", pieces are
  // trimmed of white space and empty ones dropped, in their order.
  std::vector<std::string> ReceiverArray() const;
  std::vector<std::string> CCArray() const;
  std::vector<std::string> BCCArray() const;

  static constexpr auto JsonFields() {
    using T = Email;
    return std::tuple{json::Field("Sender", &T::Sender),
                      json::Field("SenderName", &T::SenderName),
                      json::Field("Receiver", &T::Receiver),
                      json::Field("ReplyTo", &T::ReplyTo),
                      json::Field("CC", &T::CC),
                      json::Field("BCC", &T::BCC),
                      json::Field("Subject", &T::Subject),
                      json::Field("Text", &T::Text),
                      json::Field("Attachments", &T::Attachments),
                      json::Field("EventID", &T::EventID),
                      json::Field("PIDs", &T::PIDs),
                      json::Field("SMTPServer", &T::SMTPServer),
                      json::Field("SMTPPort", &T::SMTPPort),
                      json::Field("SMTPUser", &T::SMTPUser),
                      json::Field("SMTPPassword", &T::SMTPPassword),
                      json::Field("Status", &T::Status),
                      json::Field("ID", &T::ID),
                      json::Field("UserID", &T::UserID)};
  }
};

// A text message to send.
struct SMS {
  std::string EventID;        // the event the message belongs to
  std::string Receiver;       // phone number
  std::string Text;           // message text
  std::string SenderName;     // sender name shown
  std::vector<int64_t> PIDs;  // participants the message belongs to

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("EventID", &SMS::EventID),
                      json::Field("Receiver", &SMS::Receiver), json::Field("Text", &SMS::Text),
                      json::Field("SenderName", &SMS::SenderName), json::Field("PIDs", &SMS::PIDs)};
  }
};

// An SMTP server to check.
struct SMTPConfiguration {
  std::string Server;    // host name
  int64_t Port = 0;      // port
  std::string User;      // login
  std::string Password;  // password; never logged

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Server", &SMTPConfiguration::Server),
                      json::Field("Port", &SMTPConfiguration::Port),
                      json::Field("User", &SMTPConfiguration::User),
                      json::Field("Password", &SMTPConfiguration::Password)};
  }
};

// The outcome of an SMTP check.
struct SMTPConfigurationCheckResult {
  bool Success = false;  // the server accepted the configuration
  std::string Reason;    // why not, the service's text

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Success", &SMTPConfigurationCheckResult::Success),
                      json::Field("Reason", &SMTPConfigurationCheckResult::Reason)};
  }
};

// The base address of the messaging service until SetDefaultServer names
// another; a reserved domain that reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://messaging.omnix.invalid";
std::string DefaultServer();
void SetDefaultServer(std::string server);

// A client of the messaging service; it offers the generic client's calls.
class API : public genapi::API {
 public:
  using genapi::API::API;

  // POST "/sms/send" with "onErrorReportMsg" and the SMS as JSON; the
  // service's message number.
  errors::Result<int64_t> SMSSend(std::string_view onErrorReportMsg, const SMS& sms) const;
  // POST "/emails/send" with "onErrorReportMsg" and "sync", the e-mail as
  // JSON; the service's message number.
  errors::Result<int64_t> EmailsSend(bool sync, std::string_view onErrorReportMsg,
                                     const Email& email) const;
  // POST "/emails/smtpconfigurationcheck" with the configuration as JSON.
  errors::Result<SMTPConfigurationCheckResult> SMTPConfigurationCheck(
      const SMTPConfiguration& cfg) const;
};

// A client at DefaultServer, then the caller's options in order (callers pass
// the user's access token as Token). Never fails.
API NewAPI(const std::vector<genapi::Option>& opts = {});

}  // namespace omnix::messaging
