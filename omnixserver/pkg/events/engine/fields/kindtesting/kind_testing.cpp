#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/helpers/unicode.h"
#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::kindtesting {
namespace {

// A field that answers a test column: fixed values by participant number.
class ColumnField final : public kindframe::KindField {
 public:
  ColumnField(std::string name, const Column* column) : name_(std::move(name)), column_(column) {}
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<ColumnField>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    variant::VariantList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) {
      auto it = column_->find(pids[i]);
      if (it != column_->end()) out[i] = it->second;
    }
    return out;
  }
  std::string ToString(bool, int) const override { return name_; }

 private:
  std::string name_;
  const Column* column_;  // owned by the event fixture
};

class ColumnHandler final : public fields::Handler {
 public:
  explicit ColumnHandler(std::map<std::string, Column>* columns) : columns_(columns) {}
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode,
                                 fields::GetFieldEnv*) override {
    const std::string u = helpers::ToUpper(name);
    auto it = columns_->find(u);
    if (it == columns_->end()) return {};
    return {std::make_shared<ColumnField>(u, &it->second), true};
  }

 private:
  std::map<std::string, Column>* columns_;
};

}  // namespace

std::string Typed(const variant::Variant& v) {
  switch (v.getType()) {
    case variant::TypeEmpty:
      return "empty";
    case variant::TypeRBool:
      return std::string("bool:") + (variant::ToBool(v) ? "true" : "false");
    case variant::TypeRString:
      return "text:" + variant::ToString(v);
    case variant::TypeRInt:
      return "int:" + variant::ToString(v);
    case variant::TypeRFloat:
      return "float:" + variant::ToString(v);
    case variant::TypeRDecimal:
      return "decimal:" + variant::ToString(v);
    case variant::TypeRDate:
      return "date:" + variant::ToDate(v).String();
    case variant::TypeRDateTime:
      return "datetime:" + variant::ToDateTime(v).ToString();
  }
  return "?";
}

Countries::Countries() {
  // A sample written for the tests, not reference data.
  std::ofstream(dir_.File("Countries.csv"))
      << "IsoNo;IsoAlpha2;IsoAlpha3;IOCCode;UCICode;Name;DeciSep;AreaCode;Currency;CurrencyName;"
         "CurrencyFracName;EU;de;en;fr\n"
      << "\"040\";\"AT\";\"AUT\";\"AUT\";\"AUT\";\"Österreich\";\",\";\"43\";\"EUR\";\"Euro\";"
         "\"Cent\";\"1\";\"Österreich\";\"Austria\";\"Autriche\"\n"
      << "\"250\";\"FR\";\"FRA\";\"FRA\";\"FRA\";\"France\";\",\";\"33\";\"EUR\";\"Euro\";"
         "\"Cent\";\"1\";\"Frankreich\";\"France\";\"France\"\n"
      << "\"276\";\"DE\";\"DEU\";\"GER\";\"GER\";\"Deutschland\";\",\";\"49\";\"EUR\";\"Euro\";"
         "\"Cent\";\"1\";\"Deutschland\";\"Germany\";\"Allemagne\"\n"
      << "\"840\";\"US\";\"USA\";\"USA\";\"USA\";\"United States\";\".\";\"1\";\"USD\";"
         "\"Dollar\";\"Cent\";\"0\";\"Vereinigte Staaten\";\"United States\";\"États-Unis\"\n";
  std::ofstream(dir_.File("States.csv")) << "";
  errors::Error err = information::InitWithDir(dir_.path());
  EXPECT_EQ(err, nullptr) << errors::Text(err);
}

Countries::~Countries() { information::ResetForTesting(); }

KindEvent::KindEvent() {
  settings = engine::NewSettings(ev.db->Settings(), ev.deps);
  customFields = engine::NewCustomFields(ev.db->PartIDs(), *ev.db, ev.deps);
  contests = engine::NewContests(*ev.db, ev.deps);
  ageGroups = engine::NewAgeGroups(*ev.db, ev.deps);
  chipFile = engine::NewChipFile(ev.db->ChipFile(), ev.deps);
  participants = engine::NewParticipants(*ev.db, ev.deps).value;

  participantHandler =
      std::make_shared<participantfields::ParticipantFields>(participants, customFields);
  auto column = [&](std::string_view name) {
    return participantHandler->GetField(name, fields::kModeAll, nullptr).field;
  };
  const fields::FieldPtr fContest = column("CONTEST"), fBib = column("BIB");
  bibRanges = engine::NewBibRanges(&registry, fBib, fContest, *ev.db, ev.deps);

  contestHandler = std::make_shared<contestfields::ContestFields>(contests, fContest, settings);
  bibRangeHandler = std::make_shared<bibrangefields::BibRangeFields>(bibRanges);
  countryHandler =
      std::make_shared<countryfields::CountryFields>(column("NATION"), column("COUNTRY"));
  derivedHandler =
      std::make_shared<derivedfields::DerivedFields>(&registry, chipFile, settings, contests);
  ageGroupHandler = std::make_shared<agegroupfields::AgeGroupFields>(
      ageGroups, column("AGEGROUP1"), column("AGEGROUP2"), column("AGEGROUP3"));
  eventHandler = std::make_shared<eventfields::EventFields>(settings, countryHandler);
  ev.deps.Listeners().AddSettingChangedListener(eventHandler);
  customFieldHandler = std::make_shared<customfieldfields::CustomFieldFields>(
      customFields, countryHandler, eventHandler->parseField("EVENT.CURRENCY", false).field,
      eventHandler->parseField("EVENT.DECISEP", false).field);

  functions::Services services;
  services.Fields = &registry;
  services.Settings = settings.get();
  services.Participants = participants.get();
  services.Contests = contests.get();
  services.ChipFile = chipFile.get();
  registry.AddHandler(participantHandler, fields::kModeAll, false);
  registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
  registry.AddHandler(contestHandler, fields::kModeAll, false);
  registry.AddHandler(bibRangeHandler, fields::kModeAll, false);
  registry.AddHandler(countryHandler, fields::kModeAll, false);
  registry.AddHandler(derivedHandler, fields::kModeAll, false);
  registry.AddHandler(ageGroupHandler, fields::kModeAll, false);
  registry.AddHandler(eventHandler, fields::kModeAll, true);
  registry.AddHandler(customFieldHandler, fields::kModeAll, true);
  registry.AddHandler(std::make_shared<ColumnHandler>(&Columns), fields::kModeAll, false);
  registry.AddHandler(expressions::NewExpressions(services, nullptr), fields::kModeAll, true);
  registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
}

gen::PartID KindEvent::Add(int64_t bib, int64_t contest,
                           const std::function<void(model::Participant&)>& edit) {
  auto [rec, err] = participants->NewParticipantModel();
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  if (!rec) return 0;
  rec->Bib = bib;
  rec->Contest = contest;
  if (edit) edit(*rec);
  auto [pid, err2] = participants->AddModel(rec);
  EXPECT_EQ(err2, nullptr) << errors::Text(err2);
  return pid;
}

void KindEvent::Contest(const model::Contest& c) {
  auto [id, err] = contests->InsertChange(0, c);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
}

void KindEvent::Setting(std::string_view name, const variant::Variant& value) {
  auto [changed, err] = settings->SaveValue(name, value, 0, 0);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
}

int64_t KindEvent::CustomField(const model::CustomField& def) {
  auto [ids, err] = customFields->InsertChange({def});
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  registry.ClearCache();
  return ids.empty() ? 0 : ids[0];
}

void KindEvent::CustomValue(gen::PartID pid, int64_t fieldID, const variant::Variant& value) {
  auto [changed, err] = customFields->SaveValue(pid, fieldID, value, true, nullptr);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
}

variant::RList KindEvent::Eval(std::string_view text, const gen::PartIDList& pids) {
  fields::FieldPtr f = Get(text);
  EXPECT_NE(f, nullptr) << text;
  if (!f) return {};
  return f->GetValueMulti(pids, nullptr);
}

variant::Variant KindEvent::Val(std::string_view text, gen::PartID pid) {
  variant::RList l = Eval(text, {pid});
  if (l.Len() != 1) {
    ADD_FAILURE() << text << ": " << l.Len() << " values";
    return {};
  }
  return l.Item(0);
}

std::string KindEvent::Str(std::string_view text, gen::PartID pid) {
  return variant::ToString(Val(text, pid));
}

}  // namespace omnix::kindtesting
