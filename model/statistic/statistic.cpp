#include "model/statistic/statistic.h"

#include "lib/helpers/unicode.h"
#include "model/records/codec.h"

namespace omnix::statistic {

errors::Result<Statistics> Unmarshal(std::string_view data) {
  Statistics s;
  // A stored null would otherwise read as a definition nobody wrote.
  const std::string_view trimmed = helpers::TrimSpace(data);
  if (trimmed.empty() || trimmed.front() != '{' || json::Unmarshal(data, s)) {
    return {Statistics(), errors::New("error parsing statistic from json", errors::ErrNo(400))};
  }
  if (s.Type == "LVN") {
    s.Type.clear();
    s.Col = "translate([Sex];\"weiblich\";\"männlich\")";
    s.Filter = "Finished";
    s.Aggregation = SACount;
    s.TopLeftHeader = "Jahrgänge (Lauf-Wettbew.)";
    s.Row = std::string(kLVNRow);
  }
  if (s.PageSize != page::SizeUserDefined) {
    const page::MM mm = page::ToMM(s.PageSize, false);
    s.PageWidth = mm.Width;
    s.PageHeight = mm.Height;
  }
  return {std::move(s), nullptr};
}

}  // namespace omnix::statistic
