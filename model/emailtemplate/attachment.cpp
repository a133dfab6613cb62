#include "model/emailtemplate/attachment.h"

#include <pugixml.hpp>

#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"

namespace omnix::emailtemplate {

namespace {

// The character data directly inside an element (text and CDATA sections).
std::string charData(const pugi::xml_node& n) {
  std::string s;
  for (const pugi::xml_node& c : n.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  }
  return s;
}

}  // namespace

AttachmentType AttachmentTypeFromXML(std::string_view charData) {
  const std::string kind = helpers::ToLower(charData);
  if (kind == "url") return AttachmentTypeURL;
  if (kind == "file") return AttachmentTypeFile;
  return AttachmentTypeCertificate;
}

errors::Error ReadXML(const pugi::xml_node& node, Attachment& a) {
  Attachment read = a;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    if (name == "type") {
      read.Type = AttachmentTypeFromXML(charData(child));
    } else if (name == "name") {
      read.Name = charData(child);
    } else if (name == "label") {
      read.Label = charData(child);
    } else if (name == "filter") {
      read.Filter = charData(child);
    } else if (name == "sendFor") {
      const std::string text = charData(child);
      if (text.empty()) {
        read.SendFor = 0;
        continue;
      }
      auto [n, err] = helpers::ParseInt(helpers::TrimSpace(text), 10, 64);
      if (err) return errors::WithMsg(err, "XML element sendFor");
      read.SendFor = n;
    }
  }
  a = std::move(read);
  return nullptr;
}

errors::Error UnmarshalXML(std::string_view xml, Attachment& a) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) {
    return errors::Errorf("XML attachment: %s at offset %d", result.description(),
                          static_cast<int64_t>(result.offset));
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) return errors::New("XML attachment: no document element");
  return ReadXML(root, a);
}

}  // namespace omnix::emailtemplate
