#include "omnixserver/pkg/events/command/chat/chat.h"

#include <time.h>

#include <algorithm>
#include <pugixml.hpp>
#include <utility>

#include "lib/json/codec.h"
#include "lib/log/log.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/triggers/triggers.h"

namespace omnix::chat {

namespace {

constexpr std::string_view kSetting = "ChatMessages";

// The messages of the older XML form: "msg" elements with i, u, d and m.
errors::Result<std::vector<model::ChatMessage>> parseXML(const std::string& text) {
  std::string wrapped = "<messages>" + text + "</messages>";
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_buffer(wrapped.data(), wrapped.size());
  if (!r) return {{}, errors::New(std::string("xml: ") + r.description())};
  std::vector<model::ChatMessage> out;
  for (pugi::xml_node n : doc.child("messages").children("msg")) {
    model::ChatMessage m;
    m.ID = n.child("i").text().as_llong();
    m.UserName = n.child("u").text().as_string();
    m.Date = n.child("d").text().as_string();
    m.Message = n.child("m").text().as_string();
    out.push_back(std::move(m));
  }
  return {std::move(out), nullptr};
}

}  // namespace

std::string FormatPostingTime(Chat::Clock::time_point t) {
  time_t secs = Chat::Clock::to_time_t(t);
  struct tm local {};
  localtime_r(&secs, &local);
  char buf[64];
  size_t n = strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  return std::string(buf, n);
}

Chat::Chat(std::shared_ptr<engine::Settings> settings, std::shared_ptr<triggers::Triggers> triggers,
           std::chrono::nanoseconds cacheTime)
    : settings_(std::move(settings)),
      triggers_(std::move(triggers)),
      now_([] { return Clock::now(); }),
      item_([this] { return loader(); }, cacheTime) {}

errors::Result<std::shared_ptr<Chat::data>> Chat::loader() {
  auto [v, err] = settings_->GetValue(kSetting);
  if (err) return {nullptr, err};
  std::string text = variant::ToString(v);
  auto d = std::make_shared<data>();
  if (!text.empty() && text[0] == '[') {
    if (errors::Error perr = json::Unmarshal(text, d->items)) {
      log::Info().Msg("Error loading chat data from JSON");
      d->items.clear();
    }
  } else if (!text.empty() && text[0] == '<') {
    auto [items, xerr] = parseXML(text);
    if (xerr) {
      log::Info().Msg("Error loading chat data from XML");
    } else {
      d->items = std::move(items);
    }
  }
  for (const auto& m : d->items) d->maxID = std::max(d->maxID, m.ID);
  return {d, nullptr};
}

errors::Error Chat::save(const data& d) {
  auto [text, err] = json::Marshal(d.items);
  if (err) return err;
  return settings_->SaveValue(kSetting, variant::RString(text), 0, 0).err;
}

errors::Result<std::vector<model::ChatMessage>> Chat::GetMessages(int64_t minID) {
  std::vector<model::ChatMessage> out;
  errors::Error err = item_.Read([&](const std::shared_ptr<data>& d) -> errors::Error {
    if (!d) return nullptr;
    for (const auto& m : d->items) {
      if (m.ID >= minID) out.push_back(m);
    }
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Error Chat::PostMessage(const std::string& username, std::string m) {
  if (m.size() > kMaxMessageBytes) m.resize(kMaxMessageBytes);
  return item_.Write(
      [&](const std::shared_ptr<data>& held) -> errors::Result<std::shared_ptr<data>> {
        std::shared_ptr<data> d = held ? held : std::make_shared<data>();
        model::ChatMessage msg;
        msg.ID = ++d->maxID;
        msg.UserName = username;
        msg.Date = FormatPostingTime(now_());
        msg.Message = std::move(m);
        d->items.push_back(msg);
        if (d->items.size() > kMaxMessages) d->items.erase(d->items.begin());
        if (triggers_) triggers_->NewChatMessage({msg.ID, msg.UserName, msg.Date, msg.Message});
        return {d, save(*d)};
      });
}

errors::Result<std::vector<std::string>> Chat::GetUsers(const std::string& name) {
  std::vector<std::string> out;
  errors::Error err =
      item_.Write([&](const std::shared_ptr<data>& held) -> errors::Result<std::shared_ptr<data>> {
        std::shared_ptr<data> d = held ? held : std::make_shared<data>();
        const Clock::time_point now = now_();
        d->users[name] = now;
        for (auto it = d->users.begin(); it != d->users.end();) {
          if (now - it->second > kUserPresence) {
            it = d->users.erase(it);
          } else {
            out.push_back(it->first);
            ++it;
          }
        }
        return {d, nullptr};
      });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

}  // namespace omnix::chat
