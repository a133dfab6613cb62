// The attachments of an e-mail template: what each one is (a file, a
// certificate, a link, an unsent invoice) and for which of a participant's
// records it is sent. Templates are stored as JSON; older ones as XML, whose
// attachment kinds are words rather than numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"

namespace pugi {
class xml_node;
}

namespace omnix::emailtemplate {

// What an attachment is; a number in JSON.
using AttachmentType = int64_t;

inline constexpr AttachmentType AttachmentTypeFile = 0;
inline constexpr AttachmentType AttachmentTypeCertificate = 1;
inline constexpr AttachmentType AttachmentTypeURL = 2;
inline constexpr AttachmentType AttachmentTypeUnsentInvoice = 3;

// The kind an older stored template names in XML: lower-cased, "url" and
// "file" are theirs, every other text (the empty one too) a certificate.
AttachmentType AttachmentTypeFromXML(std::string_view charData);

// For which of the records an attachment is sent.
using AttachmentSendForType = int64_t;

inline constexpr AttachmentSendForType AttachmentSendForLast = 0;
inline constexpr AttachmentSendForType AttachmentSendForFirst = 1;
inline constexpr AttachmentSendForType AttachmentSendForAll = 2;
inline constexpr AttachmentSendForType AttachmentSendForAny = 3;

// One attachment of an e-mail template.
struct Attachment {
  AttachmentType Type = 0;            // what the attachment is
  std::string Name;                   // file, certificate or link named
  std::string Label;                  // name the recipient sees
  std::string Filter;                 // sent only for records matching this filter
  AttachmentSendForType SendFor = 0;  // which records it is sent for

  static constexpr auto JsonFields() {
    using T = Attachment;
    return std::tuple{json::Field("Type", &T::Type), json::Field("Name", &T::Name),
                      json::Field("Label", &T::Label), json::Field("Filter", &T::Filter),
                      json::Field("SendFor", &T::SendFor)};
  }
};

// Reads an attachment of an older stored template from its XML element
// (children "type", "name", "label", "filter", "sendFor"; others skipped). A
// text that is no XML, or a "sendFor" that is no integer, fails and assigns
// nothing.
errors::Error UnmarshalXML(std::string_view xml, Attachment& a);
errors::Error ReadXML(const pugi::xml_node& node, Attachment& a);

}  // namespace omnix::emailtemplate
