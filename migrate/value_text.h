#pragma once
// Jet values in the text forms both targets read.
#include <string>

#include "jet/value.h"

namespace migrate {

// xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, lower case, as uuid columns take it.
std::string UuidText(const jet::Guid& guid);

// A Single or Double as text that reads back to the same number (NaN, Infinity, -Infinity).
std::string FloatText(double value);
std::string FloatText(float value);

}  // namespace migrate
