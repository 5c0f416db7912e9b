#pragma once
// Failures of the storage and SQL engines. Messages are English or Russian UTF-8,
// say what is wrong and never contain a password; each class gives its kind.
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
  explicit FormatError(const std::string& message, std::string file = {})
      : Error(text::ErrorKind::NotADatabase, message, std::move(file)) {}
  FormatError(text::ErrorKind kind, const std::string& message, text::ErrorDetails details = {})
      : Error(kind, message, std::move(details)) {}
};

// Wrong or missing database password.
class PasswordError : public Error {
 public:
  PasswordError(text::ErrorKind kind, const std::string& message) : Error(kind, message) {}
};

// A change refused by a rule of the schema: unique or primary key, required value,
// type or size, foreign key.
class ConstraintError : public Error {
 public:
  explicit ConstraintError(const std::string& message, text::ErrorKind kind = text::ErrorKind::Constraint,
                           text::ErrorDetails details = {})
      : Error(kind, message, std::move(details)) {}
};

// A change on a database opened read-only.
class ReadOnlyError : public Error {
 public:
  explicit ReadOnlyError(const std::string& message, text::ErrorKind kind = text::ErrorKind::ReadOnly,
                         text::ErrorDetails details = {})
      : Error(kind, message, std::move(details)) {}
};

// Another process holds the file longer than the wait allows: a writer in the middle
// of its commit, or readers a commit waits for.
class BusyError : public Error {
 public:
  using Error::Error;
  explicit BusyError(const std::string& message) : Error(text::ErrorKind::BusyWriter, message) {}
};

// A change interrupted by a killed writer must be rolled back before the file can be
// read, and this process may not write the file to do it.
class RecoveryNeededError : public Error {
 public:
  using Error::Error;
  explicit RecoveryNeededError(const std::string& message) : Error(text::ErrorKind::RecoveryNeeded, message) {}
};

}  // namespace jet
