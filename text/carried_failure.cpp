#include "text/carried_failure.h"

#include <utility>

namespace text {
namespace {

thread_local std::exception_ptr gKept;

}  // namespace

void KeepFailure(std::exception_ptr failure) { gKept = std::move(failure); }

void KeepCurrentFailure() { KeepFailure(std::current_exception()); }

void ForgetKeptFailure() { gKept = nullptr; }

void RethrowKeptFailure() {
  if (gKept) std::rethrow_exception(std::exchange(gKept, nullptr));
}

}  // namespace text
