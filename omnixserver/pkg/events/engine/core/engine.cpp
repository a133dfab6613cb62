#include "omnixserver/pkg/events/engine/core/engine.h"

#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"
#include "lib/json/json.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"
#include "omnixserver/pkg/events/engine/fields/bibrangefields/bibrange_fields.h"
#include "omnixserver/pkg/events/engine/fields/contestfields/contest_fields.h"
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"
#include "omnixserver/pkg/events/engine/fields/derivedfields/derived_fields.h"
#include "omnixserver/pkg/events/engine/fields/entryfeefields/entryfee_fields.h"
#include "omnixserver/pkg/events/engine/fields/eventfields/event_fields.h"
#include "omnixserver/pkg/events/engine/fields/invoicefields/invoice_fields.h"
#include "omnixserver/pkg/events/engine/fields/onlinepaymentfields/onlinepayment_fields.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/engine/fields/positionfields/position_fields.h"
#include "omnixserver/pkg/events/engine/fields/rankingfields/ranking_fields.h"
#include "omnixserver/pkg/events/engine/fields/rawdatafields/rawdata_fields.h"
#include "omnixserver/pkg/events/engine/fields/resultfields/result_fields.h"
#include "omnixserver/pkg/events/engine/fields/selectorfields/selector_fields.h"
#include "omnixserver/pkg/events/engine/fields/splitfields/split_fields.h"
#include "omnixserver/pkg/events/engine/fields/teamscorefields/team_score_fields.h"
#include "omnixserver/pkg/events/engine/fields/timingpointfields/timingpoint_fields.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/fields/voucherfields/voucher_fields.h"

namespace omnix::engine {

namespace {

std::atomic<int64_t> gVersionMajor{0};     // ProgramVersion::major
std::atomic<int64_t> gVersionMinor{0};     // ProgramVersion::minor
std::atomic<int64_t> gVersionRevision{0};  // ProgramVersion::revision

}  // namespace

void SetProgramVersion(ProgramVersion v) {
  gVersionMajor = v.major;
  gVersionMinor = v.minor;
  gVersionRevision = v.revision;
}

ProgramVersion GetProgramVersion() {
  return {gVersionMajor.load(), gVersionMinor.load(), gVersionRevision.load()};
}

std::vector<int64_t> ParseRequiredVersion(std::string_view text) {
  std::string s(text);
  s += "..";
  std::vector<int64_t> out;
  size_t start = 0;
  while (true) {
    const size_t dot = s.find('.', start);
    const std::string piece =
        s.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    auto [n, err] = helpers::ParseInt(piece, 10, 64);
    out.push_back(err ? 0 : n);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

bool ProgramTooOld(const ProgramVersion& p, const std::vector<int64_t>& r) {
  if (p.major <= 0 || r.size() < 3) return false;
  if (p.major != r[0]) return p.major < r[0];
  if (p.minor != r[1]) return p.minor < r[1];
  return p.revision < r[2];
}

// The registry needs its settings before the settings wrapper can exist (the
// wrapper registers with the dependency registry, which is bound to the field
// registry); this view forwards to the wrapper once it is built.
class Engine::settingsRef final : public fields::Settings {
 public:
  variant::Collator GetCollator() override {
    return target ? target->GetCollator() : variant::Collator("de");
  }
  std::string GoDateFormat() override { return target ? target->GoDateFormat() : std::string(); }
  variant::Variant GetValueNoError(std::string_view name) override {
    return target ? target->GetValueNoError(name) : variant::Variant();
  }
  date::Location TimeZone() override {
    return target ? target->TimeZone() : date::Location::Local();
  }
  int64_t EntityID() override { return target ? target->EntityID() : 0; }

  engine::Settings* target = nullptr;  // the wrapper; null until built
};

Engine::Engine(std::string fileName)
    : filename_(std::move(fileName)), settingsRef_(std::make_unique<settingsRef>()) {}

Engine::~Engine() = default;

errors::Result<std::unique_ptr<Engine>> NewOmnixFile(const std::string& fileName,
                                                     FatalCallback fatal) {
  // 1-2. The tables over the file.
  std::unique_ptr<Engine> e(new Engine(fileName));
  e->memDB = std::make_unique<memdb::MemDB>();
  e->LogAugmentor = gen::NewLogAugmentor();
  if (errors::Error err = e->memDB->Open(fileName, std::move(fatal), e->LogAugmentor)) {
    return {nullptr, err};
  }
  if (errors::Error err = e->build()) {
    e->memDB->Close(false);
    return {nullptr, err};
  }
  return {std::move(e), nullptr};
}

fields::FieldPtr Engine::participantField(std::string_view name) {
  if (!participantHandler_) return nullptr;
  return participantHandler_->GetField(name, fields::kModeAll, nullptr).field;
}

errors::Error Engine::build() {
  memdb::MemDB& db = *memDB;
  std::shared_ptr<gen::PartIDs> partIDs = db.PartIDs();

  // 3-4. The registries.
  Fields = std::make_unique<fields::Fields>(partIDs, settingsRef_.get(), LogAugmentor);
  Dependencies = std::make_unique<dependencies::Dependencies>(Fields.get(), LogAugmentor);
  dependencies::Dependencies& deps = *Dependencies;

  // 5-6. Settings ("Settings") and the modification counters.
  Settings = NewSettings(db.Settings(), deps);
  settingsRef_->target = Settings.get();
  ModJobIDs = NewModJobIDs(LogAugmentor, &deps, Settings);

  // 7. The program must be at least as new as the file requires.
  {
    auto [v, err] = Settings->GetValue(kSettingMinRequiredVersion);
    if (err) return err;
    const std::vector<int64_t> required = ParseRequiredVersion(v.toString());
    if (ProgramTooOld(GetProgramVersion(), required)) {
      std::string text;
      for (size_t i = 0; i < required.size(); ++i) {
        if (i > 0) text += ".";
        text += std::to_string(required[i]);
      }
      return errors::New("Version " + text + " or above required.");
    }
    auto [changed, serr] = Settings->SaveValue(
        kSettingMinRequiredVersion, variant::RString(std::string(kMinRequiredVersion)), 0, 0);
    (void)changed;
    if (serr) return serr;
  }

  // 8. One wait map shared by the calculators (rankings, results, ...).
  auto dlm = std::make_shared<fields::DeadlockMap>();

  // 9-11. User fields ("UserFields"), custom fields, contests.
  UserFields = userfields::NewUserFields(Fields.get(), LogAugmentor, &deps, Settings);
  CustomFields = NewCustomFields(partIDs, db, deps);
  Contests = NewContests(db, deps);
  // 12. Rankings; their calculators register when first created.
  Ranks = std::make_shared<engine::Rankings>(db.Rankings(), Fields.get(), partIDs, LogAugmentor,
                                             &deps, Contests, dlm);
  // 13. Value indexes.
  Indexes = std::make_unique<engine::Indexes>(partIDs, &deps, LogAugmentor);
  // 14-15. Age groups, chip file.
  AgeGroups = NewAgeGroups(db, deps);
  Chipfile = NewChipFile(db.ChipFile(), deps);
  // 16. Raw data.
  RawData = rawdata::NewRawData(Fields.get(), partIDs, db, LogAugmentor, Settings.get(), &deps);
  // 17. Timing points.
  TimingPoints = NewTimingPoints(db, Settings, &deps);
  // 18. Splits ("Splits").
  Splits = NewSplits(Fields.get(), partIDs, db, LogAugmentor, &deps, Settings.get(), RawData, dlm);
  // 19. Participants.
  {
    auto [p, err] = NewParticipants(db, deps);
    if (err) return err;
    Participants = std::move(p);
  }
  // 20. Forbidden bibs.
  ForbiddenBibs = NewForbiddenBibs(Settings, &deps);
  // 21. Chain entry 1: the participant columns.
  participantHandler_ =
      std::make_shared<participantfields::ParticipantFields>(Participants, CustomFields);
  Fields->AddHandler(participantHandler_, fields::kModeAll, false);
  // 22-24. Raw data rules, overwrite values, results (with the special
  //        result calculators).
  RawDataRules = NewRawDataRules(Fields.get(), &deps, db);
  OverwriteValues = NewOverwriteValues(Fields.get(), db, &deps);
  {
    ResultsDeps rd;
    rd.Fields = Fields.get();
    rd.PartIDs = partIDs;
    rd.MemDB = &db;
    rd.LogAugmentor = LogAugmentor;
    rd.Settings = Settings.get();
    rd.Dependencies = &deps;
    rd.TimingPoints = TimingPoints;
    rd.RawData = RawData;
    rd.RawDataRules = RawDataRules;
    rd.OverwriteValues = OverwriteValues;
    rd.Splits = Splits.get();
    rd.DLM = dlm;
    Results = NewResults(rd);
  }
  // 25. Team scores; their calculators register when first created.
  {
    teamscores::calculator::Services ts;
    ts.fields = Fields.get();
    ts.deps = &deps;
    ts.logAugmentor = LogAugmentor;
    ts.results = Results.get();
    ts.timingPoints = TimingPoints.get();
    ts.rawData = RawData.get();
    ts.settings = Settings.get();
    ts.dlm = dlm;
    TeamScores = std::make_shared<engine::TeamScores>(db.TeamScores(), ts);
  }
  // 26-27. Timing point rules, lookup table.
  TimingPointRules = NewTimingPointsRules(db, &deps);
  Table = NewTable(db, deps);
  // 28-30. Vouchers ("Vouchers"), web hooks, entry fees ("EntryFees"; they
  //        read the vouchers, so these come first).
  Vouchers = NewVouchers(db, deps);
  {
    webhooks::Services ws;
    ws.memdb = &db;
    ws.fields = Fields.get();
    ws.logAugmentor = LogAugmentor;
    ws.dependencies = &deps;
    WebHooks = webhooks::NewWebHooks(ws);
  }
  EntryFees = NewEntryFees(Fields.get(), partIDs, db, LogAugmentor, deps, Vouchers, ModJobIDs, dlm);
  // 31. The formula handler with the function registry.
  functions::Services services;
  services.Fields = Fields.get();
  services.PartIDs = partIDs.get();
  services.Settings = Settings.get();
  services.Participants = Participants.get();
  services.Table = Table.get();
  services.EntryFees = EntryFees.get();
  services.RawData = RawData.get();
  services.Contests = Contests.get();
  services.ChipFile = Chipfile.get();
  services.Indexes = Indexes.get();
  services.TimingPoints = TimingPoints.get();
  services.Rankings = Ranks.get();
  services.Splits = Splits.get();
  services.Results = Results.get();
  services.TeamScores = TeamScores.get();
  services.OverwriteValues = OverwriteValues.get();
  Expressions = expressions::NewExpressions(services, UserFields.get(), this);
  // 32. Triggers.
  {
    triggers::Services ts;
    ts.fields = Fields.get();
    ts.participants = &db;
    ts.dependencies = &deps;
    ts.logAugmentor = LogAugmentor;
    ts.memdb = &db;
    Triggers = triggers::NewTriggers(ts);
  }

  // 33. Chain entry 2, the literals; the base fields of later handlers.
  Fields->AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
  const fields::FieldPtr fieldContest = participantField("CONTEST");
  const fields::FieldPtr fieldBib = participantField("BIB");
  // 34. Chain entry 3 (contests); the bib ranges ("BibRanges"); chain entries
  //     4 to 9 (bib ranges, countries, derived values; entry fees, vouchers
  //     and raw data values when they are part of the build).
  auto contestHandler =
      std::make_shared<contestfields::ContestFields>(Contests, fieldContest, Settings);
  Fields->AddHandler(contestHandler, fields::kModeAll, false);
  BibRanges = NewBibRanges(Fields.get(), fieldBib, fieldContest, db, deps);
  Fields->AddHandler(std::make_shared<bibrangefields::BibRangeFields>(BibRanges), fields::kModeAll,
                     false);
  auto countries = std::make_shared<countryfields::CountryFields>(participantField("NATION"),
                                                                  participantField("COUNTRY"));
  Fields->AddHandler(countries, fields::kModeAll, false);
  Fields->AddHandler(
      std::make_shared<derivedfields::DerivedFields>(Fields.get(), Chipfile, Settings, Contests),
      fields::kModeAll, false);
  // Entry fees stand before the vouchers, so that "Voucher.Amount" is
  // answered by the fees; the raw data values follow the vouchers.
  Fields->AddHandler(std::make_shared<entryfeefields::EntryFeeFields>(EntryFees), fields::kModeAll,
                     false);
  Fields->AddHandler(std::make_shared<voucherfields::VoucherFields>(Vouchers, fieldContest,
                                                                    participantField("VOUCHER")),
                     fields::kModeAll, false);
  Fields->AddHandler(std::make_shared<rawdatafields::RawDataFields>(partIDs), fields::kModeAll,
                     false);
  // 35. Chain entry 10 (age groups).
  Fields->AddHandler(std::make_shared<agegroupfields::AgeGroupFields>(
                         AgeGroups, participantField("AGEGROUP1"), participantField("AGEGROUP2"),
                         participantField("AGEGROUP3")),
                     fields::kModeAll, false);
  // 36. Chain entry 11 (event values), after joining the setting-changed
  //     listeners.
  auto event = std::make_shared<eventfields::EventFields>(Settings, countries);
  deps.Listeners().AddSettingChangedListener(event);
  Fields->AddHandler(event, fields::kModeAll, true);

  // 37. The event year decides where user names stand.
  const variant::Variant date = Settings->GetValueNoError(kSettingEventDate);
  const int year = date.IsEmpty() ? date::ZeroDateVB.Year() : date.toDate().Year();
  const bool userNamesFirst = year >= kUserNamesFirstFromYear;
  auto customFieldValues = std::make_shared<customfieldfields::CustomFieldFields>(
      CustomFields, countries, event->parseField("EVENT.CURRENCY", false).field,
      event->parseField("EVENT.DECISEP", false).field);
  auto addUserNames = [&] {
    Fields->AddHandler(customFieldValues, fields::kModeAll, true);
    Fields->AddHandler(UserFields, fields::kModeAll, true);
  };
  // 38.
  if (userNamesFirst) addUserNames();
  // 39. Chain entries 14 to 20 (results, rankings, team scores with fixed
  //     names, splits, then results, rankings, team scores with user names),
  //     then 21 and 22 (timing points, selectors); then the positions. Team
  //     scores and splits stand at their places when they are part of the
  //     build.
  auto resultHandler = std::make_shared<resultfields::ResultFields>(Results, Fields.get());
  auto rankingHandler = std::make_shared<rankingfields::RankingFields>(Ranks, Fields.get());
  auto teamScoreHandler =
      std::make_shared<teamscorefields::TeamScoreFields>(TeamScores, Fields.get());
  Fields->AddHandler(resultHandler, fields::kModeFixedNames, true);
  Fields->AddHandler(rankingHandler, fields::kModeFixedNames, true);
  Fields->AddHandler(teamScoreHandler, fields::kModeFixedNames, true);
  Fields->AddHandler(std::make_shared<splitfields::SplitFields>(Splits.get(), Ranks.get(),
                                                                Settings.get(), Fields.get()),
                     fields::kModeAll, true);
  Fields->AddHandler(resultHandler, fields::kModeUserNames, true);
  Fields->AddHandler(rankingHandler, fields::kModeUserNames, true);
  Fields->AddHandler(teamScoreHandler, fields::kModeUserNames, true);
  {
    auto contestField = [&](std::string_view name) {
      return contestHandler->GetField(name, fields::kModeAll, nullptr).field;
    };
    timingpointfields::BaseFields base;
    base.ContestTimeFormat = contestField("CONTEST.TIMEFORMAT");
    base.ContestTimeRounding = contestField("CONTEST.TIMEROUNDING");
    base.ContestMinLapTime = contestField("CONTEST.MINLAPTIME");
    base.ContestLaps = contestField("CONTEST.LAPS");
    base.T0 = resultHandler->GetField("T0", fields::kModeAll, nullptr).field;
    base.FinishTimeLimit =
        resultHandler->GetField("FINISHTIMELIMIT", fields::kModeAll, nullptr).field;
    base.Bib = fieldBib;
    base.Contest = fieldContest;
    Fields->AddHandler(std::make_shared<timingpointfields::TimingPointFields>(TimingPoints, RawData,
                                                                              std::move(base)),
                       fields::kModeAll, true);
  }
  Fields->AddHandler(std::make_shared<selectorfields::SelectorFields>(Fields.get()),
                     fields::kModeAll, true);
  Fields->AddHandler(std::make_shared<positionfields::PositionFields>(), fields::kModeAll, true);
  // 40.
  if (!userNamesFirst) addUserNames();
  // 41. Chain entries 26 and 27 (invoices, online payments); then the
  //     formulas and the fallback.
  Fields->AddHandler(std::make_shared<invoicefields::InvoiceFields>(
                         event->parseField("EVENT.DECISEP", false).field, countries),
                     fields::kModeAll, true);
  Fields->AddHandler(
      std::make_shared<onlinepaymentfields::OnlinePaymentFields>(
          Settings, participantField("OPJSON"), event->parseField("EVENT.CURRENCY", false).field,
          event->parseField("EVENT.DECISEP", false).field),
      fields::kModeAll, false);
  Fields->AddHandler(Expressions, fields::kModeAll, true);
  Fields->AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
  return nullptr;
}

errors::Error Engine::Close(bool allowCompact) {
  if (ModJobIDs) ModJobIDs->SaveModJobIDs();
  log::Msg("Closing event", *LogAugmentor);
  if (errors::Error err = memDB->Close(allowCompact)) {
    log::Err(err, "error closing database", *LogAugmentor);
  }
  log::Msg("Event closed", *LogAugmentor);
  return nullptr;
}

log::Entry Engine::AugmentLog(log::Entry e) const { return LogAugmentor->AugmentLog(std::move(e)); }

std::string Engine::MarshalJSON() const {
  std::string out = "{\"EventName\":";
  json::AppendString(out, Settings->GetValueNoError("EventName").toString());
  out += ",\"FileID\":";
  json::AppendString(out, Settings->EventID());
  out += ",\"FileName\":";
  json::AppendString(out, filename_);
  out += "}";
  return out;
}

// The rankings, team scores and results answer from their calculators.
std::optional<gen::PartIDList> Engine::RankedPIDs(int64_t rankID, int64_t from, int64_t to,
                                                  gen::GetValueEnv* env) {
  FoundRanking f = Ranks->GetCalculatorWithEnv(rankID, env);
  if (!f.found) return std::nullopt;
  return f.ranking->GetPIDArray(from, to, env);
}

gen::PartIDList Engine::TeamScorePIDs(int64_t tsID, int64_t from, int64_t to, int64_t position,
                                      gen::GetValueEnv* env) {
  return TeamScores->GetPIDArray(tsID, from, to, position, env);
}

std::optional<gen::PartIDList> Engine::TimeSetPIDs(int64_t resultID, gen::GetValueEnv* env) {
  calculator::FoundResult f = Results->GetCalculator(resultID);
  if (!f.found) return std::nullopt;
  return f.calc->GetTimeSetArray(env);
}

}  // namespace omnix::engine
