#pragma once
// A database a migration writes into. Everything happens in one transaction: a target
// destroyed without commit() is left as it was before begin().
#include <memory>
#include <string>
#include <vector>

#include "jet/value.h"
#include "migrate/target_schema.h"
#include "text/exception.h"

namespace migrate {

// The target refused a statement or cannot be reached; the message is the target's.
class MigrationError : public text::Exception {
 public:
  using text::Exception::Exception;
};

// Rows of one table on their way in, one at a time (never all held).
class RowWriter {
 public:
  virtual ~RowWriter() = default;
  // Values in the table's column order, as the Jet table holds them.
  virtual void write(const std::vector<jet::Value>& row) = 0;
  virtual void finish() = 0;
};

class Target {
 public:
  virtual ~Target() = default;
  virtual Dialect dialect() const = 0;

  virtual void begin() = 0;
  // Columns, types, NOT NULL, defaults (and what the target can only make here).
  virtual void createTable(const TargetTable& table) = 0;
  virtual std::unique_ptr<RowWriter> rows(const TargetTable& table) = 0;
  // After the table's rows: primary key, indexes, the autonumber's next value.
  virtual void finishTable(const TargetTable& table) = 0;
  // After every table: foreign keys, checked against the rows.
  virtual void addForeignKeys(const std::vector<TargetTable>& tables) = 0;
  // False, with the target's reason, when the target refuses the view; the
  // transaction goes on without it.
  virtual bool createView(const TargetView& view, std::string& reason) = 0;
  virtual void commit() = 0;
};

}  // namespace migrate
