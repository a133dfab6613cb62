#include "omnixserver/pkg/events/command/group_times.h"

#include "model/date/time.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::command {

errors::Error AddToStartTimesHistory(engine::Settings& settings, std::string_view label1,
                                     std::string_view label2, decimal::Decimal oldTime,
                                     decimal::Decimal newTime) {
  auto [cur, err] = settings.GetValue(kSettingContestHistory);
  if (err) return err;
  std::string text = variant::ToString(cur);
  std::string line = date::Now().In(settings.TimeZone()).Format("2006-01-02 15:04:05");
  line += '\t';
  line += label1;
  line += '\t';
  line += label2;
  line += '\t';
  line += oldTime.ToString();
  line += '\t';
  line += newTime.ToString();
  if (!text.empty()) text += "\r\n";
  text += line;
  return settings.SaveValue(kSettingContestHistory, variant::RString(text), 0, 0).err;
}

}  // namespace omnix::command
