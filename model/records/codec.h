// The JSON codec with the rules of the model's value types (see
// model/variant/variant_codec.h); every record header includes this one.
#pragma once

#include "model/variant/variant_codec.h"
