#pragma once
#include "text/exception.h"

namespace data {

// A failure of the data layer (connection, dataset, field) with the engine's message.
class EDatabaseError : public text::Exception {
 public:
  using text::Exception::Exception;
  // An engine's failure as the data layer raises it: message, kind and details kept.
  explicit EDatabaseError(const text::Exception& cause) : text::Exception(cause) {}
};

}  // namespace data
