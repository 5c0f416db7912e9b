#pragma once
// The values an automation call passes and returns: empty, wide text, a 32-bit integer,
// or another automation object.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "text/exception.h"

namespace automation {

class DispatchObject;

using Variant =
    std::variant<std::monostate, std::u16string, std::int32_t, std::shared_ptr<DispatchObject>>;

// A failure of the object layer: unknown class, unknown member, wrong arguments.
class AutomationError : public text::Exception {
 public:
  explicit AutomationError(const std::string& message) : text::Exception(text::ErrorKind::Internal, message) {}
};

}  // namespace automation
