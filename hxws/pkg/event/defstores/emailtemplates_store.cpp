#include "hxws/pkg/event/defstores/emailtemplates_store.h"

namespace omnix::emailtemplates {

namespace {

std::string Existing(std::string_view name) {
  return "email template " + std::string(name) + " already existing";
}

defstores::Kind TemplateKind() {
  return {
      "EmailTemplate_", "EmailTemplatesOrder",
      [](std::string_view name) { return "email template " + std::string(name) + " not found"; },
      Existing};
}

}  // namespace

TemplateStore::TemplateStore(std::shared_ptr<omnixclient::Settings> settings)
    : store_(std::move(settings), TemplateKind()) {}

errors::Result<emailtemplate::EmailTemplate> TemplateStore::Get(std::string_view name,
                                                                std::string_view) const {
  auto [text, err] = store_.Read(name);
  if (err) return {{}, err};
  return emailtemplate::Unmarshal(text);
}

errors::Result<emailtemplate::EmailTemplate> TemplateStore::New(std::string_view name) const {
  if (name.empty()) return {{}, defstores::NoName()};
  if (Exists(name)) return {{}, errors::New(Existing(name), errors::ErrNo(400))};
  emailtemplate::EmailTemplate t;
  t.Name = std::string(name);
  t.Type = emailtemplate::TypeSingle;
  t.Attachments.emplace();
  if (errors::Error err = Save(t)) return {{}, err};
  return {std::move(t), nullptr};
}

errors::Error TemplateStore::Save(const emailtemplate::EmailTemplate& t) const {
  auto [text, err] = json::Marshal(t);
  if (err) return err;
  return store_.Write(t.Name, text);
}

errors::Error TemplateStore::Rename(std::string_view name, std::string_view newName) const {
  if (errors::Error err = store_.CheckNewName(name, newName, false)) return err;
  auto [text, err] = store_.Read(name);
  if (err) return err;
  auto [t, perr] = emailtemplate::Unmarshal(text);
  if (perr) return perr;
  t.Name = std::string(newName);
  auto [newText, merr] = json::Marshal(t);
  if (merr) return merr;
  return store_.Move(name, newName, text, newText);
}

errors::Error TemplateStore::Copy(std::string_view name, std::string_view newName) const {
  if (errors::Error err = store_.CheckNewName(name, newName, true)) return err;
  auto [t, err] = Get(name, "");
  if (err) return err;
  t.Name = std::string(newName);
  return Save(t);
}

}  // namespace omnix::emailtemplates
