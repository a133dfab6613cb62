// Test support of the field kinds: a new event file opened in memory, the
// engine's entities over it, and a field registry whose chain holds every
// field kind in the engine's order:
//
//   participant columns, literals, contests, bib ranges, countries, derived
//   values, age groups, the event (container), custom fields (container),
//   test columns, formulas (container), the fallback (container).
//
// Test columns stand for kinds built elsewhere (the result time
// "DecimalTime"): a name set in Columns answers a fixed value per
// participant number. The country reference data is a small sample written
// for the tests (four countries). Never used by the programs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/participant.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/agegroups.h"
#include "omnixserver/pkg/events/engine/bibranges.h"
#include "omnixserver/pkg/events/engine/chipfile.h"
#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/customfields.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"
#include "omnixserver/pkg/events/engine/fields/bibrangefields/bibrange_fields.h"
#include "omnixserver/pkg/events/engine/fields/contestfields/contest_fields.h"
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"
#include "omnixserver/pkg/events/engine/fields/derivedfields/derived_fields.h"
#include "omnixserver/pkg/events/engine/fields/eventfields/event_fields.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/engine/participants.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::kindtesting {

// Participant number to value, for a test column.
using Column = std::map<gen::PartID, variant::Variant>;

// The sample country data, bound for the life of the object.
class Countries {
 public:
  Countries();
  ~Countries();
  Countries(const Countries&) = delete;
  Countries& operator=(const Countries&) = delete;

 private:
  memdbtest::TempDir dir_;
};

// A value with its kind, for comparisons in tests: "int:99", "text:Max",
// "decimal:1.5", "float:0.5", "bool:true", "date:2024-05-01",
// "datetime:...", "empty".
std::string Typed(const variant::Variant& v);

class KindEvent {
 public:
  KindEvent();
  KindEvent(const KindEvent&) = delete;
  KindEvent& operator=(const KindEvent&) = delete;

  // A new participant: the event's defaults with bib and contest, then
  // edit applied to the record. Its number.
  gen::PartID Add(int64_t bib, int64_t contest,
                  const std::function<void(model::Participant&)>& edit = nullptr);
  // Saves a contest record under its ID.
  void Contest(const model::Contest& c);
  // Saves an event-wide setting.
  void Setting(std::string_view name, const variant::Variant& value);
  // Saves a custom field definition; its ID.
  int64_t CustomField(const model::CustomField& def);
  // Saves a participant's value of a custom field.
  void CustomValue(gen::PartID pid, int64_t fieldID, const variant::Variant& value);

  // The field that the registry resolves for the text.
  fields::FieldPtr Get(std::string_view text) { return registry.GetField(text, nullptr); }
  // The text's values for pids.
  variant::RList Eval(std::string_view text, const gen::PartIDList& pids);
  // One participant's value as the text of Item.
  std::string Str(std::string_view text, gen::PartID pid);
  variant::Variant Val(std::string_view text, gen::PartID pid);
  // One participant's value with its kind (Typed).
  std::string Typ(std::string_view text, gen::PartID pid) { return Typed(Val(text, pid)); }

  // Test columns by upper-case name.
  std::map<std::string, Column> Columns;

  fields::Fields registry{nullptr, nullptr, nullptr};
  engine::testing::Event ev{&registry};
  std::shared_ptr<engine::Settings> settings;
  std::shared_ptr<engine::CustomFields> customFields;
  std::shared_ptr<engine::Contests> contests;
  std::shared_ptr<engine::AgeGroups> ageGroups;
  std::shared_ptr<engine::ChipFile> chipFile;
  std::shared_ptr<engine::Participants> participants;
  std::shared_ptr<engine::BibRanges> bibRanges;

  std::shared_ptr<participantfields::ParticipantFields> participantHandler;
  std::shared_ptr<contestfields::ContestFields> contestHandler;
  std::shared_ptr<bibrangefields::BibRangeFields> bibRangeHandler;
  std::shared_ptr<countryfields::CountryFields> countryHandler;
  std::shared_ptr<derivedfields::DerivedFields> derivedHandler;
  std::shared_ptr<agegroupfields::AgeGroupFields> ageGroupHandler;
  std::shared_ptr<eventfields::EventFields> eventHandler;
  std::shared_ptr<customfieldfields::CustomFieldFields> customFieldHandler;
};

}  // namespace omnix::kindtesting
