#include "hxws/pkg/event/defstores/def_store.h"

#include "hxws/pkg/event/defstores/sort_items.h"
#include "lib/helpers/unicode.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/settings.h"

namespace omnix::defstores {

errors::Error NoName() { return errors::New("no name given", errors::ErrNo(400)); }

DefStore::DefStore(std::shared_ptr<omnixclient::Settings> settings, Kind kind)
    : settings_(std::move(settings)), kind_(std::move(kind)) {}

errors::Result<std::vector<std::string>> DefStore::Names() const {
  auto [names, err] = settings_->NamesByPrefix(kind_.prefix);
  if (err) return {{}, err};
  return Sort(names ? *names : std::vector<std::string>{});
}

errors::Result<std::vector<std::string>> DefStore::Sort(std::vector<std::string> names) const {
  auto [order, err] = settings_->Get({kind_.orderSetting});
  if (err) return {{}, err};
  const auto it = order.find(kind_.orderSetting);
  const std::string text = it == order.end() ? std::string() : it->second.toString();
  return {gen::SortItems(std::move(names), text), nullptr};
}

bool DefStore::Exists(std::string_view name) const {
  auto [names, err] = Names();
  if (err) return false;
  for (const std::string& n : names) {
    if (helpers::EqualFold(n, name)) return true;
  }
  return false;
}

errors::Result<std::string> DefStore::Read(std::string_view name) const {
  if (name.empty()) return {"", NoName()};
  const std::string setting = kind_.prefix + std::string(name);
  auto [values, err] = settings_->Get({setting});
  if (err) return {"", err};
  const auto it = values.find(setting);
  std::string text = it == values.end() ? std::string() : it->second.toString();
  if (text.empty()) return {"", errors::New(kind_.notFound(name), errors::ErrNo(404))};
  return {std::move(text), nullptr};
}

errors::Error DefStore::Write(std::string_view name, const std::string& text) const {
  variant::VariantMap values;
  values.emplace(kind_.prefix + std::string(name), variant::RString(text));
  return settings_->Save(values);
}

errors::Error DefStore::Delete(std::string_view name) const {
  if (name.empty()) return NoName();
  return settings_->Delete(kind_.prefix + std::string(name));
}

errors::Error DefStore::CheckNewName(std::string_view name, std::string_view newName,
                                     bool copy) const {
  if (name.empty()) return NoName();
  if (newName.empty()) return errors::New("no newname given", errors::ErrNo(400));
  if ((copy || !helpers::EqualFold(name, newName)) && Exists(newName)) {
    return errors::New(kind_.existing(newName), errors::ErrNo(400));
  }
  return nullptr;
}

errors::Error DefStore::Move(std::string_view name, std::string_view newName,
                             const std::string& oldText, const std::string& newText) const {
  if (!helpers::EqualFold(name, newName)) {
    // The new one first: a failed store must not cost the definition.
    if (errors::Error err = Write(newName, newText)) return err;
    return Delete(name);
  }
  // The server matches setting names without case and keeps the spelling of
  // the first writer, so a change of case needs the old setting gone first.
  if (errors::Error err = Delete(name)) return err;
  errors::Error err = Write(newName, newText);
  if (err) (void)Write(name, oldText);
  return err;
}

}  // namespace omnix::defstores
