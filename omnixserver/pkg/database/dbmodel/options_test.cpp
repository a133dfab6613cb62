#include "omnixserver/pkg/database/dbmodel/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "omnixserver/pkg/database/dbmodel/history.h"
#include "omnixserver/pkg/database/dbmodel/participant.h"
#include "omnixserver/pkg/database/dbmodel/raw_data.h"
#include "omnixserver/pkg/database/dbmodel/times.h"

namespace omnix::dbmodel {
namespace {

TEST(ApplyOptions, NoOptionsGiveAnEmptyRecord) {
  auto h = ApplyOptions<HistoryOptions>({});
  EXPECT_FALSE(h.IDFilter || h.PIDFilter || h.ContestFilter || h.FromFilter || h.ToFilter ||
               h.FieldFilter || h.OffsetFilter || h.LimitFilter || h.OrderByFilter ||
               h.OldValuesFilter || h.NewValuesFilter || h.ApplicationsFilter || h.UsersFilter);
  EXPECT_TRUE(h.ID.empty() && h.PID.empty() && h.Field.empty() && h.Users.empty());
  EXPECT_TRUE(h.From.IsZero() && h.To.IsZero());

  auto r = ApplyOptions<RawDataOptions>({});
  EXPECT_EQ(r.SortOrder, 0);
  EXPECT_FALSE(r.SortOrderFilter || r.LimitFilter || r.ReceivedSetFilter);

  auto p = ApplyOptions<ParticipantUpdateOptions>({});
  EXPECT_FALSE(p.UpdateBib || p.UpdateState2 || p.UpdateLanguage);
  EXPECT_FALSE(p.DateOfBirth.Equal(date::ZeroDate));  // no date, not the zero date
}

TEST(ApplyOptions, AppliesInListOrderSoTheLaterOptionWins) {
  auto withResult = [](int64_t id) -> TimesOption {
    return [id](TimesOptions& o) {
      o.ResultFilter = true;
      o.Result = id;
    };
  };
  TimesOption withInfo = [](TimesOptions& o) {
    o.InfoTextFilter = true;
    o.InfoText = "DNF";
  };
  std::vector<TimesOption> opts = {withResult(3), withInfo, withResult(4)};
  auto t = ApplyOptions<TimesOptions>(opts);
  EXPECT_TRUE(t.ResultFilter);
  EXPECT_EQ(t.Result, 4);
  EXPECT_TRUE(t.InfoTextFilter);
  EXPECT_EQ(t.InfoText, "DNF");
  EXPECT_FALSE(t.PIDFilter || t.ContestFilter);
}

}  // namespace
}  // namespace omnix::dbmodel
