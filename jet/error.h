#pragma once
// Failures of the storage and SQL engines. Messages are English or Russian UTF-8,
// say what is wrong and never contain a password.
#include <string>

#include "text/exception.h"

namespace jet {

class Error : public text::Exception {
 public:
  using text::Exception::Exception;
};

// The file is not a Jet 4 database (other version, damaged header, not a database).
class FormatError : public Error {
 public:
  using Error::Error;
};

// Wrong or missing database password.
class PasswordError : public Error {
 public:
  using Error::Error;
};

// A change refused by a rule of the schema: unique or primary key, required value,
// type or size, foreign key.
class ConstraintError : public Error {
 public:
  using Error::Error;
};

// A change on a database opened read-only.
class ReadOnlyError : public Error {
 public:
  using Error::Error;
};

// Another process holds the file longer than the wait allows: a writer in the middle
// of its commit, or readers a commit waits for.
class BusyError : public Error {
 public:
  using Error::Error;
};

// A change interrupted by a killed writer must be rolled back before the file can be
// read, and this process may not write the file to do it.
class RecoveryNeededError : public Error {
 public:
  using Error::Error;
};

}  // namespace jet
