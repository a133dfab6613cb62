#include "hxws/pkg/event/defstores/lists_store.h"

#include "hxws/pkg/translator/translator.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/settings.h"

namespace omnix::lists {

namespace {

// The country code under which an event takes Letter pages.
constexpr int64_t kCountryUSA = 840;

defstores::Kind ListKind() {
  return {"List_", "OUT_ListOrder",
          [](std::string_view name) { return "list " + std::string(name) + " not found"; },
          [](std::string_view) { return std::string("newName already existing"); }};
}

}  // namespace

void TranslateFields(list::List& l, const translator::Translation& t, bool toUser) {
  const auto tr = [&](std::string& e) {
    e = toUser ? t.TranslateField(e) : t.TranslateFieldBack(e);
  };
  for (list::Order& o : l.Orders) tr(o.Expression);
  for (list::Filter& f : l.Filters) {
    tr(f.Expression1);
    // A plain value ("M") is a value, never a field name.
    if (f.Expression2.find('[') != std::string::npos) tr(f.Expression2);
  }
  tr(l.LineDynamicFormat);
  tr(l.MultiplierField);
  for (list::Field& f : l.Fields) {
    tr(f.Expression);
    tr(f.DynamicFormat);
    tr(f.Link);
  }
}

ListStore::ListStore(std::shared_ptr<omnixclient::Settings> settings)
    : settings_(settings), store_(std::move(settings), ListKind()) {}

errors::Result<list::List> ListStore::New(std::string_view name) const {
  if (name.empty()) return {{}, defstores::NoName()};
  if (Exists(name)) return {{}, errors::New("list already existing", errors::ErrNo(400))};
  list::List l = list::NewList(name);
  // Without the country the event's lists are simply A4.
  if (auto [country, err] = settings_->Get({"EventCountry"}); !err) {
    const auto it = country.find("EventCountry");
    if (it != country.end() && it->second.toInt() == kCountryUSA) l.PageSize = page::SizeLetter;
  }
  if (errors::Error err = Save(l, nullptr)) return {{}, err};
  return {std::move(l), nullptr};
}

errors::Error ListStore::Save(list::List& l, const translator::Translation* translation) const {
  if (translation) TranslateFields(l, *translation, false);
  list::Check(l);
  auto [text, err] = list::Marshal(l);
  if (err) return err;
  return store_.Write(l.Name, text);
}

errors::Result<list::List> ListStore::Get(std::string_view name,
                                          const translator::Translation* translation) const {
  auto [text, err] = store_.Read(name);
  if (err) return {{}, err};
  auto [l, perr] = list::Unmarshal(text, name);
  if (perr) return {{}, perr};
  if (translation) TranslateFields(l, *translation, true);
  return {std::move(l), nullptr};
}

errors::Error ListStore::Rename(std::string_view name, std::string_view newName) const {
  if (errors::Error err = store_.CheckNewName(name, newName, false)) return err;
  auto [text, err] = store_.Read(name);
  if (err) return err;
  auto [l, perr] = list::Unmarshal(text, name);
  if (perr) return perr;
  l.Name = std::string(newName);
  list::Check(l);
  auto [newText, merr] = list::Marshal(l);
  if (merr) return merr;
  return store_.Move(name, newName, text, newText);
}

errors::Error ListStore::Copy(std::string_view name, std::string_view newName) const {
  if (errors::Error err = store_.CheckNewName(name, newName, true)) return err;
  auto [l, err] = Get(name, nullptr);
  if (err) return err;
  l.Name = std::string(newName);
  return Save(l, nullptr);
}

}  // namespace omnix::lists
