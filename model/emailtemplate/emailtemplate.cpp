#include "model/emailtemplate/emailtemplate.h"

namespace omnix::emailtemplate {

errors::Result<EmailTemplate> Unmarshal(std::string_view data) {
  EmailTemplate t;
  // The parser's own message is no business of the user's.
  if (json::Unmarshal(data, t)) {
    return {EmailTemplate(),
            errors::New("error parsing email template from json", errors::ErrNo(400))};
  }
  return {std::move(t), nullptr};
}

}  // namespace omnix::emailtemplate
