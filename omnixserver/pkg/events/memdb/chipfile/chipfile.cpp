#include "omnixserver/pkg/events/memdb/chipfile/chipfile.h"

#include <tuple>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "model/variant/variant.h"

namespace omnix::chipfile {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

std::pair<std::string, bool> find(const std::unordered_map<std::string, std::string>& m,
                                  std::string_view key) {
  auto it = m.find(helpers::ToUpper(key));
  if (it == m.end()) return {"", false};
  return {it->second, true};
}

// Adds the line if it is one entry: exactly one ";".
void addLine(Data& d, std::string_view line) {
  const size_t sep = line.find(';');
  if (sep == std::string_view::npos || line.find(';', sep + 1) != std::string_view::npos) return;
  model::ChipFileEntry e{std::string(line.substr(0, sep)), std::string(line.substr(sep + 1))};
  d.cacheTtoI[helpers::ToUpper(e.Vodiruvizad)] = e.Identification;
  auto [it, added] = d.cacheItoT.try_emplace(helpers::ToUpper(e.Identification), e.Vodiruvizad);
  if (!added) it->second += ";" + e.Vodiruvizad;
  d.items.push_back(std::move(e));
}

}  // namespace

std::pair<std::string, bool> Data::GetIdentification(std::string_view transponder) const {
  return find(cacheTtoI, transponder);
}

std::pair<std::string, bool> Data::GetTransponder(std::string_view identification) const {
  return find(cacheItoT, identification);
}

DataPtr ParseChipFile(std::string_view text) {
  auto d = std::make_shared<Data>();
  // A line ends at LF; the CR before it, when there is one, belongs to the
  // line break. Splitting at CR LF alone would read a file with LF line ends
  // as one line with many ";", keep nothing of it, and save that empty chip
  // file over the old one.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      addLine(*d, text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    addLine(*d, line);
    start = end + 1;
  }
  return d;
}

std::string FormatChipFile(const Data& data) {
  std::string out;
  for (size_t i = 0; i < data.items.size(); ++i) {
    if (i > 0) out += kLineBreak;
    out += data.items[i].Vodiruvizad;
    out += ';';
    out += data.items[i].Identification;
  }
  return out;
}

ChipFile::ChipFile(std::shared_ptr<settings::Settings> settings,
                   std::shared_ptr<gen::LogAugmentor> la)
    : settings_(std::move(settings)), la_(std::move(la)) {
  item_ = locked::NewItem<DataPtr>([this] { return loader(); }, kCacheTime);
}

errors::Result<DataPtr> ChipFile::loader() {
  log::Msg("Start loading chip file", *la_);
  auto [value, err] = settings_->GetValueExt(kSettingChipFile, 0, 0);
  if (err) return {nullptr, err};
  DataPtr d = ParseChipFile(variant::ToString(value));
  log::Msg(helpers::Sprintf("Chip file loaded [%d]", d->items.size()), *la_);
  return {std::move(d), nullptr};
}

errors::Result<std::string> ChipFile::Get() {
  std::string text;
  errors::Error err = item_->Read([&](const DataPtr& d) {
    text = FormatChipFile(*d);
    return errors::Error();
  });
  return {std::move(text), err};
}

Lookup ChipFile::GetIdentification(std::string_view transponder) {
  Lookup res;
  res.err = item_->Read([&](const DataPtr& d) {
    std::tie(res.value, res.found) = d->GetIdentification(transponder);
    return errors::Error();
  });
  return res;
}

Lookup ChipFile::GetTransponder(std::string_view identification) {
  Lookup res;
  res.err = item_->Read([&](const DataPtr& d) {
    std::tie(res.value, res.found) = d->GetTransponder(identification);
    return errors::Error();
  });
  return res;
}

errors::Error ChipFile::Set(std::string_view bytes) {
  return item_->Write([&](const DataPtr& old) -> errors::Result<DataPtr> {
    DataPtr next = ParseChipFile(bytes);
    auto [changed, err] =
        settings_->SaveValue(kSettingChipFile, variant::RString(FormatChipFile(*next)), 0, 0);
    if (err) return {old, err};
    return {std::move(next), nullptr};
  });
}

errors::Error ChipFile::Clear() { return Set(""); }

bool ChipFile::SearchTransponder() {
  return variant::ToBool(settings_->GetValueNoError(kSettingSearchTransponder));
}

int64_t ChipFile::BibToBibAssign() {
  return variant::ToInt(settings_->GetValueNoError(kSettingBibToBib));
}

}  // namespace omnix::chipfile
