// An e-mail template: one kind of message an event sends to its participants
// (an e-mail each, one per receiver or registration group, a text message, or
// a call of an outside web service), and the rendered messages (previews) it
// yields. Templates are stored as JSON in the event settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/emailtemplate/attachment.h"

namespace omnix::emailtemplate {

// What a template produces; a number in JSON.
using Type = int64_t;

inline constexpr Type TypeSingle = 0;      // one e-mail per participant
inline constexpr Type TypeGroup = 1;       // one e-mail per receiver address
inline constexpr Type TypeSMS = 2;         // one text message per participant
inline constexpr Type TypeWebService = 3;  // one HTTP request per participant
inline constexpr Type TypeGroupByID = 4;   // one e-mail per registration group

// A header of a web-service call.
struct HTTPHeader {
  std::string Name;   // header name
  std::string Value;  // its value, a text or a formula

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Name", &HTTPHeader::Name),
                      json::Field("Value", &HTTPHeader::Value)};
  }
  friend bool operator==(const HTTPHeader&, const HTTPHeader&) = default;
};

// A template. Its texts may be plain texts or formulas.
struct EmailTemplate {
  std::string Name;                        // name (the setting name without its prefix)
  int64_t Type = 0;                        // what the template produces (a Type)
  std::string Sender;                      // sender address
  std::string SenderName;                  // sender's display name
  std::string ReplyTo;                     // reply-to address
  std::string CC;                          // copy receivers
  std::string BCC;                         // blind-copy receivers
  std::string ReceiverField;               // field or formula giving the receiver
  bool HTML = false;                       // the text is HTML
  std::string Method;                      // "GET" or "POST" for web-service calls
  std::string Subject;                     // subject; the URL of a web-service call
  std::string Text;                        // message text; the body of a web-service call
  std::string Header;                      // text before a group e-mail's participants
  std::string Footer;                      // text after them
  std::string DefaultFilter;               // filter the user interface proposes
  std::string SetCustomFieldAfterSending;  // field set to true once sent
  std::string SaveResultIn;                // field receiving a web service's answer
  // Attachments and headers: absent (null) when never set, which older
  // readers tell from an empty list.
  std::optional<std::vector<Attachment>> Attachments;  // files attached to e-mails
  std::optional<std::vector<HTTPHeader>> HTTPHeaders;  // headers of a web-service call

  static constexpr auto JsonFields() {
    using T = EmailTemplate;
    return std::tuple{json::Field("Name", &T::Name),
                      json::Field("Type", &T::Type),
                      json::Field("Sender", &T::Sender),
                      json::Field("SenderName", &T::SenderName),
                      json::Field("ReplyTo", &T::ReplyTo),
                      json::Field("CC", &T::CC),
                      json::Field("BCC", &T::BCC),
                      json::Field("ReceiverField", &T::ReceiverField),
                      json::Field("HTML", &T::HTML),
                      json::Field("Method", &T::Method),
                      json::Field("Subject", &T::Subject),
                      json::Field("Text", &T::Text),
                      json::Field("Header", &T::Header),
                      json::Field("Footer", &T::Footer),
                      json::Field("DefaultFilter", &T::DefaultFilter),
                      json::Field("SetCustomFieldAfterSending", &T::SetCustomFieldAfterSending),
                      json::Field("SaveResultIn", &T::SaveResultIn),
                      json::Field("Attachments", &T::Attachments),
                      json::Field("HTTPHeaders", &T::HTTPHeaders)};
  }
};

// An attachment of one rendered message.
struct PreviewAttachment {
  AttachmentType Type = 0;  // what is attached
  std::string Name;         // picture, layout, URL, or the invoice ID as text
  std::string Label;        // file name in the participant's language
  int64_t Bib = 0;          // bib of the participant it is for
  int64_t PID = 0;          // internal number of that participant

  static constexpr auto JsonFields() {
    using T = PreviewAttachment;
    return std::tuple{json::Field("Type", &T::Type), json::Field("Name", &T::Name),
                      json::Field("Label", &T::Label), json::Field("Bib", &T::Bib),
                      json::Field("PID", &T::PID)};
  }
  friend bool operator==(const PreviewAttachment&, const PreviewAttachment&) = default;
};

// One rendered message, ready to send.
struct Preview {
  int64_t Type = 0;                            // the template's type (a Type)
  std::vector<int64_t> Bibs;                   // bibs of the message's participants
  std::vector<int64_t> PIDs;                   // their internal numbers, same order
  std::string Sender;                          // sender address; a text message's sender name
  std::string SenderName;                      // sender's display name
  std::string ReplyTo;                         // reply-to address
  std::string CC;                              // copy receivers
  std::string BCC;                             // blind-copy receivers
  std::string CellPhone;                       // mobile numbers, ";"-separated
  std::string Email;                           // receiver addresses
  std::string Subject;                         // subject
  std::string Text;                            // text, or the body of a web-service call
  bool HTML = false;                           // the text is HTML
  std::string URL;                             // address of a web-service call
  std::string Method;                          // "GET" or "POST"
  std::vector<PreviewAttachment> Attachments;  // attachments of an e-mail
  std::vector<HTTPHeader> HTTPHeaders;         // headers of a web-service call
  std::vector<std::string> Errors;             // problems found while rendering

  static constexpr auto JsonFields() {
    using T = Preview;
    constexpr unsigned O = json::OmitEmpty;
    return std::tuple{json::Field("Type", &T::Type),
                      json::Field("Bibs", &T::Bibs),
                      json::Field("PIDs", &T::PIDs),
                      json::Field("Sender", &T::Sender, O),
                      json::Field("SenderName", &T::SenderName, O),
                      json::Field("ReplyTo", &T::ReplyTo, O),
                      json::Field("CC", &T::CC, O),
                      json::Field("BCC", &T::BCC, O),
                      json::Field("CellPhone", &T::CellPhone, O),
                      json::Field("Email", &T::Email, O),
                      json::Field("Subject", &T::Subject, O),
                      json::Field("Text", &T::Text, O),
                      json::Field("HTML", &T::HTML, O),
                      json::Field("URL", &T::URL, O),
                      json::Field("Method", &T::Method, O),
                      json::Field("Attachments", &T::Attachments, O),
                      json::Field("HTTPHeaders", &T::HTTPHeaders, O),
                      json::Field("Errors", &T::Errors, O)};
  }
};

// Reads a stored or posted template over an empty record. A text that is not
// JSON, or a value of the wrong kind, fails with "error parsing email
// template from json" (400).
errors::Result<EmailTemplate> Unmarshal(std::string_view data);

}  // namespace omnix::emailtemplate
