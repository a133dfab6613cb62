#include "omnixserver/pkg/events/command/group_times.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

#include "lib/json/codec.h"
#include "model/date/time.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/results/calculator/result.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::command {

namespace {

constexpr GroupTimeKind kStartTimes = {"TimeDifferenceMode", "WaveStartField", "WaveStartTable",
                                       true};
constexpr GroupTimeKind kFinishTimeLimits = {"FinishTimeLimitMode", "WaveFinishTimeLimitField",
                                             "WaveFinishTimeLimitTable", false};

errors::Result<GroupTimeKind> kindOf(std::string_view typ) {
  std::string t(typ);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "starttimes") return {kStartTimes, nullptr};
  if (t == "finishtimelimits") return {kFinishTimeLimits, nullptr};
  return {{}, errors::New("unsupported type", errors::ErrNo{-400})};
}

errors::Result<std::string> settingText(engine::Engine& e, std::string_view name) {
  auto [v, err] = e.Settings->GetValueExt(name, 0, 0);
  if (err) return {"", err};
  return {variant::ToString(v), nullptr};
}

errors::Error saveText(engine::Engine& e, std::string_view name, const std::string& text) {
  return e.Settings->SaveValue(name, variant::RString(text), 0, 0).err;
}

std::optional<int64_t> wholeNumber(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A group ID as text: a JSON text unquoted, anything else as written.
std::string idText(const json::RawJSON& id) {
  std::string s;
  if (!id.Bytes().empty() && id.Bytes()[0] == '"' && !id.To(s)) return s;
  return id.IsAbsent() ? "" : id.Bytes();
}

// A group ID as a whole number (0 when it is none).
int64_t idNumber(const json::RawJSON& id) { return wholeNumber(idText(id)).value_or(0); }

// Participants counted by the whole-number value of the field.
std::map<int64_t, int64_t> countBy(engine::Engine& e, std::string_view field) {
  std::map<int64_t, int64_t> out;
  fields::FieldPtr f = e.Fields->GetField(field, nullptr);
  if (!f) return out;
  gen::PartIDList pids = e.PartIDs()->AllPIDs();
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  variant::RList values = f->GetValueMulti(pids, env.get());
  for (int64_t i = 0; i < values.Len(); ++i) out[variant::ToInt(values.Item(i))] += 1;
  return out;
}

std::string contestLabel(const contests::ContestPtr& c) {
  return std::to_string(c->ID()) + ": " + c->Name();
}

}  // namespace

errors::Result<model::GroupTimes> GroupTimes::Get(std::string_view typ) {
  auto [kind, kerr] = kindOf(typ);
  if (kerr) return {{}, kerr};
  model::GroupTimes out;
  auto [mode, merr] = settingText(e_, kind.modeSetting);
  if (merr) return {{}, merr};
  auto [waveField, werr] = settingText(e_, kind.waveFieldSetting);
  if (werr) return {{}, werr};
  out.Mode = mode;
  out.WaveField = waveField;
  if (mode == "Wave") {
    auto [tableText, terr] = settingText(e_, kind.waveTableSetting);
    if (terr) return {{}, terr};
    std::map<std::string, decimal::Decimal> table = calculator::CreateWaveTimeTable(tableText);
    std::map<std::string, int64_t> counts;
    if (fields::FieldPtr f = e_.Fields->GetField(waveField, nullptr)) {
      gen::PartIDList pids = e_.PartIDs()->AllPIDs();
      std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
      variant::RList values = f->GetValueMulti(pids, env.get());
      for (int64_t i = 0; i < values.Len(); ++i) {
        std::string key = variant::ToString(values.Item(i));
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        table.emplace(key, decimal::Decimal());
        counts[key] += 1;
      }
    }
    std::vector<std::string> keys;
    for (const auto& [key, t] : table) keys.push_back(key);
    variant::Collator coll = e_.Settings->GetCollator();
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
      auto na = wholeNumber(a);
      auto nb = wholeNumber(b);
      if (na && nb) return *na < *nb;
      return coll.Compare(a, b) < 0;
    });
    for (const std::string& key : keys) {
      model::GroupTime g;
      g.ID = json::RawJSON::From(key).value;
      g.Time = table[key];
      g.Count = counts[key];
      out.Items.push_back(std::move(g));
    }
  } else if (mode == "BibRange") {
    std::map<int64_t, int64_t> counts = countBy(e_, "BIBRANGE.ID");
    auto [ranges, err] = e_.BibRanges->Get();
    if (err) return {{}, err};
    for (const auto& r : ranges) {
      model::GroupTime g;
      g.ID = json::RawJSON::From(r->ID).value;
      g.Time = kind.startTimes ? r->TimeDifference : r->FinishTimeLimit;
      g.Item = json::RawJSON::From(*r).value;
      g.Count = counts[r->ID];
      out.Items.push_back(std::move(g));
    }
  } else {
    std::map<int64_t, int64_t> counts = countBy(e_, "CONTEST");
    auto [all, err] = e_.Contests->Get();
    if (err) return {{}, err};
    for (const auto& c : all) {
      model::GroupTime g;
      g.ID = json::RawJSON::From(c->ID()).value;
      g.Time = kind.startTimes ? c->TimeDifference() : c->FinishTimeLimit();
      g.Item = json::RawJSON::From(c->Model()).value;
      g.Count = counts[c->ID()];
      out.Items.push_back(std::move(g));
    }
  }
  return {std::move(out), nullptr};
}

errors::Error GroupTimes::Save(const model::GroupTimes& items, std::string_view typ,
                               const job::OmnixJob& jb) {
  auto [kind, kerr] = kindOf(typ);
  if (kerr) return kerr;
  return sync_.WriteJob(true, jb, [&]() -> errors::Error {
    std::string mode = items.Mode;
    if (!mode.empty()) {
      if (errors::Error err = saveText(e_, kind.modeSetting, mode)) return err;
    } else {
      auto [stored, err] = settingText(e_, kind.modeSetting);
      if (err) return err;
      mode = stored;
    }
    if (!items.WaveField.empty()) {
      if (errors::Error err = saveText(e_, kind.waveFieldSetting, items.WaveField)) return err;
    }
    if (mode == "Wave") {
      if (items.Items.empty()) return nullptr;
      auto [text, err] = settingText(e_, kind.waveTableSetting);
      if (err) return err;
      std::map<std::string, decimal::Decimal> table = calculator::CreateWaveTimeTable(text);
      for (const model::GroupTime& g : items.Items) {
        // The stored table keeps one line per upper-cased key, so a key sent
        // in another case updates that line.
        std::string key = idText(g.ID);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto it = table.find(key);
        const decimal::Decimal old = it == table.end() ? decimal::Decimal() : it->second;
        if (kind.startTimes && g.Time != old) {
          if (errors::Error herr =
                  AddToStartTimesHistory(*e_.Settings, idText(g.ID), "", old, g.Time)) {
            return herr;
          }
        }
        table[key] = g.Time;
      }
      return saveText(e_, kind.waveTableSetting, calculator::EncodeWaveTimeTable(table));
    }
    if (mode == "BibRange") {
      for (const model::GroupTime& g : items.Items) {
        auto [r, err] = e_.BibRanges->GetByID(idNumber(g.ID));
        if (err) return err;
        model::BibRange copy = *r;
        if (kind.startTimes) {
          if (g.Time == r->TimeDifference) continue;
          copy.TimeDifference = g.Time;
        } else {
          copy.FinishTimeLimit = g.Time;
        }
        if (errors::Error serr = e_.BibRanges->InsertChange({copy}).err) return serr;
        if (!kind.startTimes) continue;
        auto [c, cerr] = e_.Contests->GetByID(r->Contest);
        if (cerr || !c) continue;  // no contest, no history line
        if (errors::Error herr = AddToStartTimesHistory(
                *e_.Settings, contestLabel(c),
                std::to_string(r->BibStart) + "-" + std::to_string(r->BibEnd), r->TimeDifference,
                g.Time)) {
          return herr;
        }
      }
      return nullptr;
    }
    for (const model::GroupTime& g : items.Items) {
      auto [c, err] = e_.Contests->GetByID(idNumber(g.ID));
      if (err) return err;
      model::Contest copy = c->Model();
      if (kind.startTimes) {
        if (g.Time == copy.TimeDifference) continue;
        copy.TimeDifference = g.Time;
      } else {
        copy.FinishTimeLimit = g.Time;
      }
      if (errors::Error serr = e_.Contests->InsertChange(copy.ID, copy).err) return serr;
      if (kind.startTimes) {
        if (errors::Error herr = AddToStartTimesHistory(*e_.Settings, contestLabel(c), "",
                                                        c->TimeDifference(), g.Time)) {
          return herr;
        }
      }
    }
    return nullptr;
  });
}

errors::Error AddToStartTimesHistory(engine::Settings& settings, std::string_view label1,
                                     std::string_view label2, decimal::Decimal oldTime,
                                     decimal::Decimal newTime) {
  auto [cur, err] = settings.GetValue(kSettingContestHistory);
  if (err) return err;
  std::string text;
  for (char c : variant::ToString(cur)) {
    if (c != '\r') text += c;
  }
  // Lines were separated by LF once CRs are gone; an empty history is one
  // empty line, which the new line follows.
  std::string line = date::Now().In(settings.TimeZone()).Format("2006-01-02 15:04:05");
  line += '\t';
  line += label1;
  line += '\t';
  line += label2;
  line += '\t';
  line += oldTime.ToString();
  line += '\t';
  line += newTime.ToString();
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  out += "\r\n";
  out += line;
  return settings.SaveValue(kSettingContestHistory, variant::RString(out), 0, 0).err;
}

}  // namespace omnix::command
