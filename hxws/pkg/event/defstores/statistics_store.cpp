#include "hxws/pkg/event/defstores/statistics_store.h"

#include "model/records/codec.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/settings.h"

namespace omnix::statistics {

namespace {

// The country code under which an event takes Letter pages.
constexpr int64_t kCountryUSA = 840;

std::string Existing(std::string_view name) {
  return "statistics " + std::string(name) + " already existing";
}

defstores::Kind StatisticKind() {
  return {"Statistic_", "StatisticsOrder",
          [](std::string_view name) { return "statistics " + std::string(name) + " not found"; },
          Existing};
}

}  // namespace

StatisticStore::StatisticStore(std::shared_ptr<omnixclient::Settings> settings)
    : settings_(settings), store_(std::move(settings), StatisticKind()) {}

errors::Result<statistic::Statistics> StatisticStore::Get(std::string_view name) const {
  auto [text, err] = store_.Read(name);
  if (err) return {{}, err};
  return statistic::Unmarshal(text);
}

errors::Result<statistic::Statistics> StatisticStore::New(std::string_view name) const {
  if (name.empty()) return {{}, defstores::NoName()};
  if (Exists(name)) return {{}, errors::New(Existing(name), errors::ErrNo(400))};
  statistic::Statistics s;
  s.Name = std::string(name);
  // Without the country the event's statistics are simply A4.
  if (auto [country, err] = settings_->Get({"EventCountry"}); !err) {
    const auto it = country.find("EventCountry");
    if (it != country.end() && it->second.toInt() == kCountryUSA) s.PageSize = page::SizeLetter;
  }
  if (errors::Error err = Save(s)) return {{}, err};
  return {std::move(s), nullptr};
}

errors::Error StatisticStore::Save(const statistic::Statistics& s) const {
  auto [text, err] = json::Marshal(s);
  if (err) return err;
  return store_.Write(s.Name, text);
}

errors::Error StatisticStore::Rename(std::string_view name, std::string_view newName) const {
  if (errors::Error err = store_.CheckNewName(name, newName, false)) return err;
  auto [text, err] = store_.Read(name);
  if (err) return err;
  auto [s, perr] = statistic::Unmarshal(text);
  if (perr) return perr;
  s.Name = std::string(newName);
  auto [newText, merr] = json::Marshal(s);
  if (merr) return merr;
  return store_.Move(name, newName, text, newText);
}

errors::Error StatisticStore::Copy(std::string_view name, std::string_view newName) const {
  if (errors::Error err = store_.CheckNewName(name, newName, true)) return err;
  auto [s, err] = Get(name);
  if (err) return err;
  s.Name = std::string(newName);
  return Save(s);
}

}  // namespace omnix::statistics
