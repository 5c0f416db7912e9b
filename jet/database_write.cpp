// Placeholder for the write side of jet::Database: every change is refused until the
// write path lands here.
#include "jet/database.h"

namespace jet {

namespace {
[[noreturn]] void NotYet() { throw ReadOnlyError("writing databases is not available yet"); }
}  // namespace

void Database::Create(const std::filesystem::path&, std::u16string_view) { NotYet(); }
void Database::begin() { NotYet(); }
void Database::commit() { NotYet(); }
void Database::rollback() { NotYet(); }
bool Database::inTransaction() const { return false; }
RowId Database::insert(const std::u16string&, std::vector<Value>) { NotYet(); }
void Database::update(const std::u16string&, RowId, std::vector<Value>) { NotYet(); }
void Database::remove(const std::u16string&, RowId) { NotYet(); }
void Database::createTable(const TableSpec&) { NotYet(); }
void Database::dropTable(std::u16string_view) { NotYet(); }
void Database::addColumn(std::u16string_view, const ColumnSpec&) { NotYet(); }
void Database::dropColumn(std::u16string_view, std::u16string_view) { NotYet(); }
void Database::createIndex(std::u16string_view, const IndexSpec&) { NotYet(); }
void Database::dropIndex(std::u16string_view, std::u16string_view) { NotYet(); }
void Database::addRelationship(const RelationshipSpec&) { NotYet(); }

}  // namespace jet
