// The command that fills a freshly created event with its default
// configuration. It keeps no data of its own, only the client and the
// feature commands through which the defaults are stored; the per-event
// session builds one on every connect.
#pragma once

#include <memory>
#include <utility>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/certificatesets/certificatesets.h"
#include "hxws/pkg/event/emailtemplates/emailtemplates.h"
#include "hxws/pkg/event/lists/lists.h"
#include "hxws/pkg/event/registrations/registrations.h"
#include "hxws/pkg/event/websites/websites.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::newfile {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses, std::shared_ptr<lists::Command> lists,
          std::shared_ptr<certificates::Command> certificates,
          std::shared_ptr<certificatesets::Command> certificatesets,
          std::shared_ptr<registrations::Command> registrations,
          std::shared_ptr<emailtemplates::Command> emailTemplates,
          std::shared_ptr<websites::Command> websites)
      : ses_(std::move(ses)),
        lists_(std::move(lists)),
        certificates_(std::move(certificates)),
        certificatesets_(std::move(certificatesets)),
        registrations_(std::move(registrations)),
        emailTemplates_(std::move(emailTemplates)),
        websites_(std::move(websites)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;        // the per-event session's client
  std::shared_ptr<lists::Command> lists_;                // the event's list command
  std::shared_ptr<certificates::Command> certificates_;  // the event's certificates command
  std::shared_ptr<certificatesets::Command>
      certificatesets_;                                    // the event's certificate-set command
  std::shared_ptr<registrations::Command> registrations_;  // the event's registration-form command
  std::shared_ptr<emailtemplates::Command> emailTemplates_;  // the event's e-mail template command
  std::shared_ptr<websites::Command> websites_;              // the event's website command
};

}  // namespace omnix::newfile
