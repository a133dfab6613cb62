// The routes of the areas "vouchers" and "webhooks".
#include "omnixserver/pkg/events/command/vouchers.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

namespace {

bool carried(const Commands& cmd) {
  return cmd.engine != nullptr && cmd.hub != nullptr && cmd.hub->Vouchers != nullptr;
}

// What a "vouchers/save" element carries beyond a voucher: the single
// contest of the older form, and whether Contests was given at all.
struct voucherOld {
  std::optional<std::vector<int64_t>> Contests;  // absent: key missing or null
  int64_t Contest = 0;                           // the older form's one contest
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Contests", &voucherOld::Contests),
                      json::Field("Contest", &voucherOld::Contest)};
  }
};

}  // namespace

std::vector<int64_t> VoucherIDs(std::string_view body) {
  std::vector<int64_t> ids;
  for (size_t start = 0;;) {
    size_t semi = body.find(';', start);
    std::string_view piece =
        body.substr(start, semi == std::string_view::npos ? semi : semi - start);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (!piece.empty() && ec == std::errc() && end == piece.data() + piece.size()) {
      ids.push_back(v);
    }
    if (semi == std::string_view::npos) return ids;
    start = semi + 1;
  }
}

// ---- vouchers ----

std::unique_ptr<job::JobResult> VouchersGet(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  auto [list, err] = cmd.hub->Vouchers->Get(Str(p, "code"));
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> VouchersDelete(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  return Done(j, cmd.hub->Vouchers->Delete(VoucherIDs(j.DataBytes), j));
}

std::unique_ptr<job::JobResult> VouchersSave(Commands& cmd, const helpers::HTTPParams*,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::Voucher> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  std::vector<voucherOld> old;
  if (errors::Error err = Decode(j.DataBytes, old)) return j.RespondError(err);
  for (size_t i = 0; i < list.size() && i < old.size(); ++i) {
    if (!old[i].Contests.has_value() && old[i].Contest > 0) list[i].Contests = {old[i].Contest};
  }
  auto [ids, err] = cmd.hub->Vouchers->Save(list, j);
  return JSON(j, ids, err);
}

// ---- webhooks ----

std::unique_ptr<job::JobResult> WebHooksGet(Commands& cmd, const helpers::HTTPParams*,
                                            const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  return JSON(j, cmd.hub->WebHooks->Get());
}

std::unique_ptr<job::JobResult> WebHooksDelete(Commands& cmd, const helpers::HTTPParams* p,
                                               const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(BadRequest("no id given"));
  return Done(j, cmd.hub->WebHooks->Delete(id, j));
}

std::unique_ptr<job::JobResult> WebHooksSave(Commands& cmd, const helpers::HTTPParams*,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::WebHook> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->WebHooks->Save(list, j);
  return JSON(j, ids, err);
}

}  // namespace omnix::api
