// The routes of the area "settings": the event's settings, plain, per
// contest and per result, in Windows-1252 bytes for the older clients, and
// the lists of external settings and of names by prefix.
//
// A setting is addressed by name, contest and result: a result above 0 wins
// over a contest (Settings of the engine). Names must be valid UTF-8; any
// other name is refused before anything is read or written.
#include "omnixserver/pkg/events/command/settings.h"

#include <string>
#include <vector>

#include "lib/helpers/text.h"
#include "lib/helpers/utf8.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

command::Settings* settingsCmd(Commands& cmd) { return cmd.hub ? cmd.hub->Settings() : nullptr; }

// The refusal of a name that is not valid UTF-8; none for a valid one.
errors::Error checkName(std::string_view name) {
  if (ValidUTF8(name)) return nullptr;
  return BadRequest("\"" + std::string(name) + "\" is not a valid utf8 string");
}

std::vector<std::string> splitComma(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    size_t at = s.find(',');
    out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// The addressed setting's value: (value, error).
errors::Result<variant::Variant> readSetting(command::Settings& s, const helpers::HTTPParams* p) {
  return s.GetSetting(Str(p, "name"), Int(p, "contest"), Int(p, "result"));
}

}  // namespace

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    if (r.rune == helpers::utf8::kRuneError && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

std::unique_ptr<job::JobResult> SettingsGetSettings(Commands& cmd, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  std::string name = Str(p, "name");
  std::vector<std::string> names =
      name.empty() ? splitComma(Str(p, "names")) : std::vector<std::string>{name};
  for (const std::string& n : names) {
    if (errors::Error err = checkName(n)) return j.RespondError(err);
  }
  auto [m, err] = s->GetSettings(names, Str(p, "mode"));
  if (err) return j.RespondError(err);
  auto [text, merr] = m.MarshalJSON();
  if (merr) return j.RespondError(merr);
  return j.RespondJSON(std::move(text));
}

std::unique_ptr<job::JobResult> SettingsGetSetting(Commands& cmd, const helpers::HTTPParams* p,
                                                   const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  if (errors::Error err = checkName(Str(p, "name"))) return j.RespondError(err);
  auto [v, err] = readSetting(*s, p);
  if (err) return j.RespondError(err);
  return j.RespondText(variant::ToString(v));
}

std::unique_ptr<job::JobResult> SettingsGetSettingBinary(Commands& cmd,
                                                         const helpers::HTTPParams* p,
                                                         const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  if (errors::Error err = checkName(Str(p, "name"))) return j.RespondError(err);
  auto [v, err] = readSetting(*s, p);
  if (err) return j.RespondError(err);
  if (variant::IsString(v))
    return j.RespondText(helpers::StringToWindows1252(variant::ToString(v)));
  return j.RespondText(variant::ToString(v));
}

std::unique_ptr<job::JobResult> SettingsSaveSettings(Commands& cmd, const helpers::HTTPParams*,
                                                     const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  std::vector<command::SettingToSave> items;
  if (errors::Error err = json::Unmarshal(j.DataBytes, items)) {
    return j.RespondError(BadRequest("invalid parameters"));
  }
  for (const command::SettingToSave& it : items) {
    if (errors::Error err = checkName(it.Name)) return j.RespondError(err);
  }
  return Done(j, s->SaveSettings(items, j));
}

std::unique_ptr<job::JobResult> SettingsSaveSetting(Commands& cmd, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  std::string name = Str(p, "name");
  if (errors::Error err = checkName(name)) return j.RespondError(err);
  std::string value =
      Bool(p, "binary") ? helpers::Windows1252ToString(j.DataBytes) : Str(p, "value") + j.DataBytes;
  return Done(j,
              s->SaveSetting(name, Int(p, "contest"), Int(p, "result"), Str(p, "type"), value, j));
}

std::unique_ptr<job::JobResult> SettingsSaveSettingBinary(Commands& cmd,
                                                          const helpers::HTTPParams* p,
                                                          const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  std::string name = Str(p, "name");
  if (errors::Error err = checkName(name)) return j.RespondError(err);
  std::string value = Str(p, "value") + helpers::Windows1252ToString(j.DataBytes);
  return Done(j,
              s->SaveSetting(name, Int(p, "contest"), Int(p, "result"), Str(p, "type"), value, j));
}

std::unique_ptr<job::JobResult> SettingsDeleteSetting(Commands& cmd, const helpers::HTTPParams* p,
                                                      const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  std::string name = Str(p, "name");
  if (errors::Error err = checkName(name)) return j.RespondError(err);
  return Done(j, s->DeleteSetting(name, Int(p, "contest"), Int(p, "result"), j));
}

std::unique_ptr<job::JobResult> SettingsExternalSettingsVersionIDs(Commands& cmd,
                                                                   const helpers::HTTPParams*,
                                                                   const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  auto [ids, err] = s->ExternalSettingsVersionIDs();
  return JSON(j, ids, err);
}

std::unique_ptr<job::JobResult> SettingsSettingNamesByPrefix(Commands& cmd,
                                                             const helpers::HTTPParams* p,
                                                             const job::OmnixJob& j) {
  command::Settings* s = settingsCmd(cmd);
  if (!s) return NoEngine(j);
  std::string prefix = Str(p, "prefix");
  if (prefix.empty()) return j.RespondJSON("null");
  auto [names, err] = s->SettingNamesByPrefix(prefix);
  return JSON(j, names, err);
}

}  // namespace omnix::api
