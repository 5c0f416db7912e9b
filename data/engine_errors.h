#pragma once
// The engines' failures (jet::Error and every text::Exception below the data layer)
// reach the callers of the data layer as EDatabaseError with the same message, kind
// and subject.
#include "data/error.h"
#include "text/exception.h"

namespace data {

template <typename Action>
auto WithDatabaseErrors(Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const EDatabaseError&) {
    throw;
  } catch (const text::Exception& e) {
    throw EDatabaseError(e);
  }
}

}  // namespace data
