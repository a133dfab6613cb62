// The routes of the area "information": the reference data every event of
// the server shares (first names and their sex, ZIP codes and cities, banks,
// countries). They do not touch the event. Learning a first name changes
// what every event and client sees, so that route needs the server's API
// key (access.h).
#include "lib/information/information.h"

#include <string>
#include <vector>

#include "omnixserver/pkg/events/api/access.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

// A list as a JSON array; an empty one as [] rather than null.
std::unique_ptr<job::JobResult> list(const job::OmnixJob& j, const std::vector<std::string>& v,
                                     const errors::Error& err) {
  if (err) return j.RespondError(err);
  if (v.empty()) return j.RespondJSON("[]");
  return JSON(j, v);
}

}  // namespace

std::unique_ptr<job::JobResult> InformationGetSex(Commands&, const helpers::HTTPParams* p,
                                                  const job::OmnixJob& j) {
  auto [sex, err] = information::GetSex(Str(p, "name"), true);
  if (err) return j.RespondError(err);
  return j.RespondText(sex);
}

std::unique_ptr<job::JobResult> InformationAddFirstName(Commands&, const helpers::HTTPParams* p,
                                                        const job::OmnixJob& j) {
  if (errors::Error err = RequireAPIKey(j)) return j.RespondError(err);
  return Done(j, information::SetSex(Str(p, "name"), Str(p, "sex")));
}

std::unique_ptr<job::JobResult> InformationFrequentNames(Commands&, const helpers::HTTPParams* p,
                                                         const job::OmnixJob& j) {
  std::string prefix = Str(p, "prefix");
  if (prefix.empty()) return j.RespondJSON("[]");
  auto [names, err] = information::FrequentNames(prefix, Int(p, "maxno"));
  return list(j, names, err);
}

std::unique_ptr<job::JobResult> InformationGetZIP(Commands&, const helpers::HTTPParams* p,
                                                  const job::OmnixJob& j) {
  std::string city = Str(p, "city");
  if (city.empty()) return j.RespondText("");
  auto [zip, err] = information::GetZIP(city, Int(p, "country"));
  if (err) return j.RespondError(err);
  return j.RespondText(zip);
}

std::unique_ptr<job::JobResult> InformationGetCity(Commands&, const helpers::HTTPParams* p,
                                                   const job::OmnixJob& j) {
  std::string zip = Str(p, "zip");
  if (zip.empty()) return j.RespondText("");
  auto [city, err] = information::GetCity(zip, Int(p, "country"));
  if (err) return j.RespondError(err);
  return j.RespondText(city);
}

std::unique_ptr<job::JobResult> InformationGetCities(Commands&, const helpers::HTTPParams* p,
                                                     const job::OmnixJob& j) {
  std::string zip = Str(p, "zip");
  if (zip.empty()) return j.RespondJSON("null");
  auto [cities, err] = information::GetCities(zip, Int(p, "country"));
  return list(j, cities, err);
}

std::unique_ptr<job::JobResult> InformationGetBanks(Commands&, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  auto [banks, err] = information::GetBanks(Str(p, "branchno"), Int(p, "country"));
  return list(j, banks, err);
}

std::unique_ptr<job::JobResult> InformationCountries(Commands&, const helpers::HTTPParams*,
                                                     const job::OmnixJob& j) {
  std::vector<information::Country> all = information::GetCountries();
  std::vector<information::Country> out;
  out.reserve(all.size());
  for (information::Country& c : all) {
    if (c.IsoNo != 0 || !c.Name.empty()) out.push_back(std::move(c));
  }
  if (out.empty()) return j.RespondJSON("[]");
  return JSON(j, out);
}

}  // namespace omnix::api
