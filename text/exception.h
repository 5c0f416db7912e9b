#pragma once
// The base of every failure the platform layers raise (storage engine, SQL engine,
// data access, dBASE driver, clipboard, files). Handlers catch this class; anything
// else is a programming error. The message is kept in UTF-8 (what() prints it as is)
// and handed to the window in Windows-1251 through Message().
//
// A failure also carries its kind and, where it has one, its subject (the file, table or
// column it concerns, UTF-8): the window words its message from them in Russian, while
// tabulon-cli prints what() as it is.
#include <stdexcept>
#include <string>

#include "text/ansi_string.h"

namespace text {

enum class ErrorKind {
  General,           // no kind of its own: the message is shown as it is
  NotADatabase,      // not a Jet 4 database (another version, not a database at all)
  PasswordRequired,  // the database has a password and none was given
  WrongPassword,
  ReadOnly,          // a change to a database opened read-only
  Constraint,        // a change refused by a rule of the schema (type, size, others)
  DuplicateKey,      // a change that would repeat a value of a unique index (subject: table)
  RequiredValue,     // a required column left empty (subject: column)
  Damaged,           // the file's structures contradict one another
  SqlStatement,      // a statement the SQL engine cannot run
  SqlSyntax,         // a statement it cannot parse (subject: the text near the error)
  UnknownTable,      // a statement names no table or query of the database (subject: name)
  UnknownColumn,     // a statement names no column of its tables (subject: name)
  DbaseStatement,    // a statement or value the dBASE driver refuses
  FileNotFound,
  FolderNotFound,
  FileExists,        // a file the user asked for exists already and is not replaced
  FileWrite,         // a file cannot be created or written
};
// One past the last kind, for walking them all.
inline constexpr int kErrorKindCount = static_cast<int>(ErrorKind::FileWrite) + 1;

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& utf8Message) : std::runtime_error(utf8Message) {}
  Exception(ErrorKind kind, const std::string& utf8Message, std::string subject = {})
      : std::runtime_error(utf8Message), kind_(kind), subject_(std::move(subject)) {}
  // The message in Windows-1251, as the window shows it.
  AnsiString Message() const;
  ErrorKind kind() const { return kind_; }
  const std::string& subject() const { return subject_; }

 private:
  ErrorKind kind_ = ErrorKind::General;
  std::string subject_;
};

}  // namespace text
