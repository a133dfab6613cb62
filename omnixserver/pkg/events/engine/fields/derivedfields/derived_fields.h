// Derived participant fields: values no table stores but that follow from a
// participant's data, its contest and the event.
//
//   Age, AgeOnDec31, Year, Year2          from DateOfBirth and the contest's
//                                         or event's date
//   LFName ("Last, First"), FLName ("First Last")
//   MultiStarter, Certificate, EntryFeePaid, FalseBankAccount, Online,
//   CertificatePrinted, FLAG_NAMEOK       single bits of Booleans
//   IBANX, AccountNoX                     masked bank data
//   StatusText (Status.Text)              OOC, DSQ, DNF, DNS, n/a
//   TransponderInChipFile, State          chip file and city data
//   Speed, Pace                           from DecimalTime and the contest's
//                                         length, metric or imperial
//   Eligible                              the contest's age and sex rules
//   Now, Date, ComputerTime, CR, LF, CRLF, Random
//
// Every input is a field of the registry, asked for by name at evaluation
// (participant columns, contest fields, the country field, the result time),
// and evaluated once for the whole list.
//
// The engine registers this handler right after the country handler and
// before the entry-fee handler, with mode 0 and without the registry's
// container.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/chipfile.h"
#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::derivedfields {

inline constexpr size_t kMaxNameLen = 30;

enum subFieldDerivedField : int {
  sdAge = 0,
  sdAgeOnDec31,
  sdYear,
  sdYear2,
  sdNow,
  sdDate,
  sdCR,
  sdLF,
  sdCRLF,
  sdLFName,
  sdFLName,
  sdRandom,
  sdComputerTime,
  sdBit,
  sdIBANX,
  sdAccountNoX,
  sdStatusText,
  sdTransponderInChipFile,
  sdState,
  sdSpeed,
  sdPace,
  sdEligible,
};

class DerivedFields;

class Field final : public kindframe::KindField {
 public:
  Field(subFieldDerivedField subField, int bitIndex, const DerivedFields* derivedFields,
        std::string fieldName)
      : SubField(subField),
        BitIndex(bitIndex),
        derivedFields_(derivedFields),
        fieldName_(std::move(fieldName)) {}

  const subFieldDerivedField SubField;  // the value kind
  const int BitIndex;                   // the bit of the flag kinds; 0 otherwise

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

 private:
  const DerivedFields* derivedFields_;  // the owning handler; outlives its fields
  std::string fieldName_;               // the canonical name
};

// The speed or pace text of a time (seconds) over a length in the unit
// ("km", "miles", anything else metres, any case); imperial selects mph and
// minutes per mile.
std::string SpeedText(decimal::Decimal time, decimal::Decimal length, std::string_view unit,
                      bool imperial);
std::string PaceText(decimal::Decimal time, decimal::Decimal length, std::string_view unit,
                     bool imperial);

class DerivedFields final : public fields::Handler {
 public:
  // fields: the event's registry, through which every input is resolved.
  DerivedFields(fields::Fields* fields, std::shared_ptr<engine::ChipFile> chipfile,
                std::shared_ptr<engine::Settings> settings,
                std::shared_ptr<engine::Contests> contests)
      : fields_(fields),
        chipfile_(std::move(chipfile)),
        settings_(std::move(settings)),
        contests_(std::move(contests)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  fields::FieldPtr newField(subFieldDerivedField kind, int bitIndex) const;

  // ---- For the fields ----
  // The input field of the name evaluated over pids; empty values when no
  // field answers the name.
  variant::RList input(std::string_view name, const gen::PartIDList& pids,
                       gen::GetValueEnv* env) const;
  // Lets the input field of the name add its dependencies.
  void addInput(std::string_view name, dependency::Dependency& d) const;
  engine::ChipFile* chipfile() const { return chipfile_.get(); }
  engine::Settings* settings() const { return settings_.get(); }
  engine::Contests* contests() const { return contests_.get(); }

 private:
  fields::Fields* fields_;
  std::shared_ptr<engine::ChipFile> chipfile_;
  std::shared_ptr<engine::Settings> settings_;
  std::shared_ptr<engine::Contests> contests_;
};

}  // namespace omnix::derivedfields
