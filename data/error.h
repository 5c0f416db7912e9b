#pragma once
#include "text/exception.h"

namespace data {

// A failure of the data layer (connection, dataset, field) with the engine's message.
class EDatabaseError : public text::Exception {
 public:
  using text::Exception::Exception;
};

}  // namespace data
