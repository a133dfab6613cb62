// Functions that read the open event's data beyond the participant's own
// fields: the chip file (ChipFileHas, hasChip), the contests' age and sex
// limits (isEligible), the entry fees (entryFeeAmount, entryFeeName,
// hasEntryFee, entryfeematrix), the first-name reference data (getSex, getNameFrequency),
// the participant's password code (encryptPassword) and the event settings
// (setting).
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

FunctionPtr NewFuncChipFileHas(const Services& services);
FunctionPtr NewFuncHasChip(const Services& services);
FunctionPtr NewFuncIsEligible(const Services& services);
FunctionPtr NewFuncEntryFeeAmount(const Services& services);
FunctionPtr NewFuncEntryFeeName(const Services& services);
FunctionPtr NewFuncEntryFeeMatrix(const Services& services);
FunctionPtr NewFuncHasEntryFee(const Services& services);
FunctionPtr NewFuncGetSex(const Services& services);
FunctionPtr NewFuncGetNameFrequency(const Services& services);
FunctionPtr NewFuncEncryptPassword(const Services& services);
FunctionPtr NewFuncSetting(const Services& services);

}  // namespace omnix::functions
