#pragma once
// A failure raised inside a callback of a C library that passes on only a message
// (SQLite's functions and virtual tables): the callback keeps it, the caller of the
// library raises it again once the library returns, with its kind and details intact.
// Kept per thread, as such callbacks run on the caller's thread.
#include <exception>

namespace text {

void KeepFailure(std::exception_ptr failure);
// Inside a catch block: keeps the exception being handled.
void KeepCurrentFailure();
void ForgetKeptFailure();
// Raises the kept failure, if there is one (and forgets it); else returns.
void RethrowKeptFailure();

}  // namespace text
