// The routes of the area "invoices": preview, create, recreate, read,
// reverse, delete and mark the event's invoices.
#include "omnixserver/pkg/events/command/invoices.h"

#include <string>
#include <vector>

#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

namespace {

command::Invoices invoicesOf(Commands& cmd) {
  return command::Invoices(*cmd.engine, cmd.hub->Sync());
}

// The defaults with the body's members applied.
errors::Error settingsOf(const job::OmnixJob& j, invoice::Settings& s) {
  s = command::DefaultInvoiceSettings();
  if (j.DataBytes.empty()) return nullptr;
  return Decode(j.DataBytes, s);
}

errors::Error filterOf(const job::OmnixJob& j, invoice::Filter& f) {
  if (j.DataBytes.empty()) return nullptr;
  return Decode(j.DataBytes, f);
}

// The "id" list (IDList); "no id given" when the value is empty.
errors::Error idsOf(const helpers::HTTPParams* p, std::vector<int64_t>& ids) {
  const std::string text = Str(p, "id");
  if (text.empty()) return BadRequest("no id given");
  ids = IDList(text);
  return nullptr;
}

// A read by the body's filter: read(invoices, filter) gives what is answered.
template <class Read>
std::unique_ptr<job::JobResult> readByFilter(Commands& cmd, const job::OmnixJob& j, Read read) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  invoice::Filter f;
  if (errors::Error err = filterOf(j, f)) return j.RespondError(err);
  command::Invoices inv = invoicesOf(cmd);
  auto [value, err] = read(inv, f);
  return JSON(j, value, err);
}

}  // namespace

std::unique_ptr<job::JobResult> InvoicesPreview(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  invoice::Settings s;
  if (errors::Error err = settingsOf(j, s)) return j.RespondError(err);
  auto [list, err] = invoicesOf(cmd).Preview(Str(p, "filter"), s);
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> InvoicesCreate(Commands& cmd, const helpers::HTTPParams* p,
                                               const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  invoice::Settings s;
  if (errors::Error err = settingsOf(j, s)) return j.RespondError(err);
  return Done(j, invoicesOf(cmd).Create(Str(p, "filter"), s, j));
}

std::unique_ptr<job::JobResult> InvoicesRecreate(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<int64_t> ids;
  if (errors::Error err = idsOf(p, ids)) return j.RespondError(err);
  invoice::Settings s;
  if (errors::Error err = settingsOf(j, s)) return j.RespondError(err);
  return Done(j, invoicesOf(cmd).Recreate(ids, s, j));
}

std::unique_ptr<job::JobResult> InvoicesGet(Commands& cmd, const helpers::HTTPParams*,
                                            const job::OmnixJob& j) {
  return readByFilter(cmd, j,
                      [](command::Invoices& inv, const invoice::Filter& f) { return inv.Get(f); });
}

std::unique_ptr<job::JobResult> InvoicesGetWithDetails(Commands& cmd, const helpers::HTTPParams*,
                                                       const job::OmnixJob& j) {
  return readByFilter(cmd, j, [](command::Invoices& inv, const invoice::Filter& f) {
    return inv.GetWithDetails(f);
  });
}

std::unique_ptr<job::JobResult> InvoicesPayRefMap(Commands& cmd, const helpers::HTTPParams*,
                                                  const job::OmnixJob& j) {
  return readByFilter(
      cmd, j, [](command::Invoices& inv, const invoice::Filter& f) { return inv.PayRefMap(f); });
}

std::unique_ptr<job::JobResult> InvoicesDetails(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(BadRequest("no id given"));
  std::vector<std::string> fields;
  if (!j.DataBytes.empty()) fields = helpers::SplitFieldList(j.DataBytes);
  auto [d, err] = invoicesOf(cmd).Details(id, fields);
  return JSON(j, d, err);
}

std::unique_ptr<job::JobResult> InvoicesReverse(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<int64_t> ids;
  if (errors::Error err = idsOf(p, ids)) return j.RespondError(err);
  invoice::Settings s;
  if (errors::Error err = settingsOf(j, s)) return j.RespondError(err);
  return Done(j, invoicesOf(cmd).Reverse(ids, s));
}

std::unique_ptr<job::JobResult> InvoicesDelete(Commands& cmd, const helpers::HTTPParams* p,
                                               const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<int64_t> ids;
  if (errors::Error err = idsOf(p, ids)) return j.RespondError(err);
  return Done(j, invoicesOf(cmd).Delete(ids));
}

std::unique_ptr<job::JobResult> InvoicesSent(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<int64_t> ids;
  if (errors::Error err = idsOf(p, ids)) return j.RespondError(err);
  return Done(j, invoicesOf(cmd).Sent(ids));
}

}  // namespace omnix::api
