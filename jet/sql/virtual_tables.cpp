#include "jet/sql/virtual_tables.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "jet/general_text_key.h"
#include "jet/sql/binder.h"
#include "jet/sql/sql_error.h"
#include "jet/sql/text_compare.h"
#include "jet/sql/types.h"
#include "jet/sql/value_bridge.h"

namespace jet::sql {

std::int64_t EncodeRowId(RowId id) { return (static_cast<std::int64_t>(id.page) << 16) | id.slot; }
RowId DecodeRowId(std::int64_t v) {
  return {static_cast<std::uint32_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

struct VirtualTables::Context {
  Database& database;
  std::vector<std::u16string> tables;  // by the number given to CREATE VIRTUAL TABLE
};

namespace {

struct Table : sqlite3_vtab {
  VirtualTables::Context* context = nullptr;
  std::u16string name;
};

struct Cursor : sqlite3_vtab_cursor {
  std::shared_ptr<const TableDef> def;
  std::unique_ptr<TableCursor> scan;
  std::vector<RowId> ids;
  std::size_t next = 0;
  std::optional<std::vector<Value>> seeked;
  const std::vector<Value>* row = nullptr;
  RowId id;
  bool eof = true;
};

// Plan bits of idxNum: index position + 1 (0 = full scan), equality columns, bounds.
constexpr int kIndexBits = 0xFFF;
constexpr int kEqShift = 12, kLowerShift = 20, kUpperShift = 24;
enum Bound { kNone = 0, kInclusive = 1, kExclusive = 2 };

Database& DatabaseOf(sqlite3_vtab* vtab) { return static_cast<Table*>(vtab)->context->database; }

std::shared_ptr<const TableDef> DefOf(sqlite3_vtab* vtab) {
  auto* t = static_cast<Table*>(vtab);
  return t->context->database.table(t->name);
}

const char* DeclaredType(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean: case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long: return "INTEGER";
    case ColumnType::Currency: case ColumnType::Single: case ColumnType::Double: case ColumnType::DateTime:
    case ColumnType::Numeric: case ColumnType::BigInt: return "REAL";
    case ColumnType::Binary: case ColumnType::OLE: return "BLOB";
    case ColumnType::Text: case ColumnType::Memo: case ColumnType::ExtendedDateTime: case ColumnType::Complex:
      return "TEXT COLLATE JET";
    case ColumnType::GUID: return "TEXT";
  }
  return "";
}

int SetError(sqlite3_vtab* vtab, const char* message) {
  text::KeepCurrentFailure();
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", message);
  return SQLITE_ERROR;
}

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
  auto* context = static_cast<VirtualTables::Context*>(aux);
  if (argc < 4) return SQLITE_ERROR;
  const std::size_t number = std::strtoul(argv[3], nullptr, 10);
  if (number >= context->tables.size()) return SQLITE_ERROR;
  try {
    auto def = context->database.table(context->tables[number]);
    std::u16string schema = u"CREATE TABLE x(";
    for (std::size_t i = 0; i < def->columns.size(); ++i) {
      if (i) schema += u", ";
      const char* type = DeclaredType(def->columns[i].type);
      schema += QuoteName(def->columns[i].name) + u" " + std::u16string(type, type + std::strlen(type));
    }
    schema += u")";
    const int rc = sqlite3_declare_vtab(db, Utf8(schema).c_str());
    if (rc != SQLITE_OK) {
      *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
      return rc;
    }
    auto table = std::make_unique<Table>();
    std::memset(static_cast<sqlite3_vtab*>(table.get()), 0, sizeof(sqlite3_vtab));
    table->context = context;
    table->name = context->tables[number];
    *out = table.release();
    return SQLITE_OK;
  } catch (const std::exception& e) {
    *error = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
  }
}

int Disconnect(sqlite3_vtab* vtab) {
  delete static_cast<Table*>(vtab);
  return SQLITE_OK;
}

struct Constraint {
  int index = -1;  // in aConstraint
  unsigned char op = 0;
};

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  std::shared_ptr<const TableDef> def;
  try {
    def = DefOf(vtab);
  } catch (const std::exception& e) {
    return SetError(vtab, e.what());
  }
  const double rows = std::max<double>(def->rowCount, 1);
  info->idxNum = 0;
  info->estimatedCost = rows * 2 + 10;
  info->estimatedRows = static_cast<sqlite3_int64>(rows);
  double bestCost = info->estimatedCost;

  // Text keys are in the order of the JET collation: they serve its ranges, and only
  // in a file whose sort order the engine encodes.
  const bool textKeys = DatabaseOf(vtab).encodesTextKeys();
  for (std::size_t x = 0; x < def->indexes.size() && x < kIndexBits; ++x) {
    const IndexDef& index = def->indexes[x];
    if (index.columns.empty() || (!textKeys && def->ordersText(index)) || def->ordersUnencodedKeys(index)) continue;
    std::vector<int> eq;  // constraint indexes for the leading columns
    Constraint lower, upper;
    for (const IndexColumn& ic : index.columns) {
      const int col = def->columnIndexByNumber(ic.columnNumber);
      if (col < 0) break;
      const bool text = IsTextType(def->columns[col].type);
      int eqHere = -1;
      for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.iColumn != col) continue;
        const bool ordered = !text || sqlite3_stricmp(sqlite3_vtab_collation(info, i), "JET") == 0;
        if (c.op == SQLITE_INDEX_CONSTRAINT_EQ) eqHere = i;
        else if (ordered && (c.op == SQLITE_INDEX_CONSTRAINT_GT || c.op == SQLITE_INDEX_CONSTRAINT_GE) && lower.index < 0)
          lower = {i, c.op};
        else if (ordered && (c.op == SQLITE_INDEX_CONSTRAINT_LT || c.op == SQLITE_INDEX_CONSTRAINT_LE) && upper.index < 0)
          upper = {i, c.op};
      }
      if (eqHere >= 0) {
        eq.push_back(eqHere);
        lower = upper = {};
        continue;
      }
      break;  // ranges only on the column after the equalities
    }
    if (eq.size() >= kIndexBits || (eq.empty() && lower.index < 0 && upper.index < 0)) continue;
    const bool unique = (index.unique || index.primaryKey) && eq.size() == index.columns.size();
    double estimate = unique ? 1 : rows / std::pow(10.0, static_cast<double>(eq.size()));
    if (lower.index >= 0) estimate /= 3;
    if (upper.index >= 0) estimate /= 3;
    estimate = std::max(estimate, 1.0);
    const double cost = estimate * 4 + 5;
    if (cost >= bestCost) continue;
    bestCost = cost;
    for (int i = 0; i < info->nConstraint; ++i) info->aConstraintUsage[i] = {0, 0};
    int arg = 1;
    for (int i : eq) info->aConstraintUsage[i].argvIndex = arg++;
    int plan = static_cast<int>(x + 1) | static_cast<int>(eq.size()) << kEqShift;
    if (lower.index >= 0) {
      info->aConstraintUsage[lower.index].argvIndex = arg++;
      plan |= (lower.op == SQLITE_INDEX_CONSTRAINT_GE ? kInclusive : kExclusive) << kLowerShift;
    }
    if (upper.index >= 0) {
      info->aConstraintUsage[upper.index].argvIndex = arg++;
      plan |= (upper.op == SQLITE_INDEX_CONSTRAINT_LE ? kInclusive : kExclusive) << kUpperShift;
    }
    info->idxNum = plan;
    if (info->needToFreeIdxStr) sqlite3_free(info->idxStr);
    info->idxStr = sqlite3_mprintf("%s", Utf8(index.name).c_str());  // shows in query plans
    info->needToFreeIdxStr = 1;
    info->estimatedCost = cost;
    info->estimatedRows = static_cast<sqlite3_int64>(estimate);
    if (unique) info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  }
  if (info->idxNum == 0) {
    for (int i = 0; i < info->nConstraint; ++i) info->aConstraintUsage[i] = {0, 0};
  }
  return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new Cursor();
  *out = c;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
  delete static_cast<Cursor*>(cursor);
  return SQLITE_OK;
}

// Moves to the next row of the seek or the scan.
void Advance(Cursor* c, Database& database) {
  if (c->scan) {
    if (c->scan->next()) {
      c->row = nullptr;  // values come from the scan, column by column
      c->id = c->scan->rowId();
      c->eof = false;
    } else {
      c->eof = true;
    }
    return;
  }
  while (c->next < c->ids.size()) {
    const RowId id = c->ids[c->next++];
    c->seeked = database.readRow(*c->def, id);
    if (c->seeked) {
      c->row = &*c->seeked;
      c->id = id;
      c->eof = false;
      return;
    }
  }
  c->eof = true;
}

// A Currency or Decimal key, only when the column's type holds the value exactly
// (a key that would be rounded or cut could miss rows on a range's bound).
std::optional<Value> ExactKeyValue(sqlite3_value* v, const ColumnDef& column, const TypeInfo& type) {
  try {
    const auto d = ExactNumber(v);
    if (!d) return std::nullopt;
    Value key = ToJetValue(v, type, column.name);
    const Decimal kept = column.type == ColumnType::Currency ? Decimal::FromCurrency(std::get<Currency>(key))
                                                            : Decimal::FromNumeric(std::get<Numeric>(key));
    if (Compare(kept, *d) != 0) return std::nullopt;
    return key;
  } catch (const jet::Error&) {
    return std::nullopt;
  }
}

// A seek key value for `column`, or nullopt when the value does not fit the column's
// type (the caller then scans). `empty` is set when no row can match.
std::optional<Value> KeyValue(sqlite3_value* v, const ColumnDef& column, int bound, bool& empty) {
  if (sqlite3_value_type(v) == SQLITE_NULL) {
    empty = true;
    return std::nullopt;
  }
  TypeInfo type = MakeType(column.type);
  type.precision = column.precision;
  type.scale = column.scale;
  if (IsIntegerType(column.type) && column.type != ColumnType::Boolean) {
    auto n = ValueNumber(v);
    if (!n) return std::nullopt;
    double x = *n;
    if (x != std::trunc(x)) {
      if (bound == 0) {
        empty = true;
        return std::nullopt;
      }
      x = bound < 0 ? std::ceil(x) : std::floor(x);  // lower bounds up, upper bounds down
    }
    const double lo = column.type == ColumnType::Byte ? 0 : column.type == ColumnType::Integer ? -32768 : -2147483648.0;
    const double hi = column.type == ColumnType::Byte ? 255 : column.type == ColumnType::Integer ? 32767 : 2147483647.0;
    if (x < lo || x > hi) return std::nullopt;
    sqlite3_value* fixed = sqlite3_value_dup(v);
    (void)fixed;
    sqlite3_value_free(fixed);
    if (column.type == ColumnType::Byte) return static_cast<std::uint8_t>(x);
    if (column.type == ColumnType::Integer) return static_cast<std::int16_t>(x);
    return static_cast<std::int32_t>(x);
  }
  if (IsTextType(column.type) && sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  // Keys hold the first 255 characters: a longer bound of a range does not fit one.
  if (IsTextType(column.type) && bound != 0 && static_cast<std::size_t>(sqlite3_value_bytes16(v)) / 2 > kIndexedTextChars)
    return std::nullopt;
  if (!IsTextType(column.type) && sqlite3_value_type(v) == SQLITE_TEXT) return std::nullopt;
  if (column.type == ColumnType::Currency || column.type == ColumnType::Numeric) return ExactKeyValue(v, column, type);
  try {
    return ToJetValue(v, type, column.name);
  } catch (const SqlError&) {
    return std::nullopt;
  }
}

int Filter(sqlite3_vtab_cursor* cursor, int plan, const char*, int argc, sqlite3_value** argv) {
  auto* c = static_cast<Cursor*>(cursor);
  Database& database = DatabaseOf(cursor->pVtab);
  try {
    c->def = DefOf(cursor->pVtab);
    c->scan.reset();
    c->row = nullptr;
    c->ids.clear();
    c->next = 0;
    c->eof = true;
    const int indexPos = (plan & kIndexBits) - 1;
    bool useScan = indexPos < 0;
    if (!useScan) {
      const IndexDef& index = c->def->indexes[static_cast<std::size_t>(indexPos)];
      const int eqCount = (plan >> kEqShift) & 0xFF;
      const int lowerKind = (plan >> kLowerShift) & 0xF, upperKind = (plan >> kUpperShift) & 0xF;
      IndexRange range;
      bool empty = false;
      int arg = 0;
      for (int i = 0; i < eqCount && !useScan; ++i) {
        const ColumnDef& col = c->def->columns[c->def->columnIndexByNumber(index.columns[i].columnNumber)];
        auto key = KeyValue(argv[arg++], col, 0, empty);
        if (empty) return SQLITE_OK;
        if (!key) useScan = true;
        else range.lower.push_back(*key);
      }
      range.upper = range.lower;
      if (!useScan && (lowerKind || upperKind)) {
        const IndexColumn& ic = index.columns[eqCount];
        const ColumnDef& col = c->def->columns[c->def->columnIndexByNumber(ic.columnNumber)];
        std::optional<Value> lo, hi;
        bool loIncl = lowerKind == kInclusive, hiIncl = upperKind == kInclusive;
        if (lowerKind) {
          const bool integral = IsIntegerType(col.type);
          lo = KeyValue(argv[arg++], col, -1, empty);
          if (lo && integral && sqlite3_value_type(argv[arg - 1]) == SQLITE_FLOAT &&
              sqlite3_value_double(argv[arg - 1]) != std::trunc(sqlite3_value_double(argv[arg - 1])))
            loIncl = true;
        }
        if (upperKind) {
          const bool integral = IsIntegerType(col.type);
          hi = KeyValue(argv[arg++], col, 1, empty);
          if (hi && integral && sqlite3_value_type(argv[arg - 1]) == SQLITE_FLOAT &&
              sqlite3_value_double(argv[arg - 1]) != std::trunc(sqlite3_value_double(argv[arg - 1])))
            hiIncl = true;
        }
        if (empty) return SQLITE_OK;
        if ((lowerKind && !lo) || (upperKind && !hi)) {
          useScan = true;
        } else {
          if (!ic.ascending) {  // key order runs from high to low
            std::swap(lo, hi);
            std::swap(loIncl, hiIncl);
          }
          if (lo) {
            range.lower.push_back(*lo);
            range.lowerInclusive = loIncl;
          }
          if (hi) {
            range.upper.push_back(*hi);
            range.upperInclusive = hiIncl;
          }
        }
      }
      if (!useScan) {
        c->ids = database.seek(*c->def, index, range);
        Advance(c, database);
        return SQLITE_OK;
      }
    }
    c->scan = database.scan(*c->def);
    Advance(c, database);
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return SetError(cursor->pVtab, e.what());
  }
}

int Next(sqlite3_vtab_cursor* cursor) {
  auto* c = static_cast<Cursor*>(cursor);
  try {
    Advance(c, DatabaseOf(cursor->pVtab));
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return SetError(cursor->pVtab, e.what());
  }
}

int Eof(sqlite3_vtab_cursor* cursor) { return static_cast<Cursor*>(cursor)->eof ? 1 : 0; }

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int i) {
  auto* c = static_cast<Cursor*>(cursor);
  const std::size_t k = static_cast<std::size_t>(i);
  try {
    if (c->eof || i < 0 || k >= c->def->columns.size()) {
      sqlite3_result_null(ctx);
    } else if (c->row) {
      SetResult(ctx, (*c->row)[k]);
    } else if (c->scan) {
      SetResult(ctx, c->scan->column(k));  // decodes this column only
    } else {
      sqlite3_result_null(ctx);
    }
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return SetError(cursor->pVtab, e.what());
  }
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out) {
  *out = EncodeRowId(static_cast<Cursor*>(cursor)->id);
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  sqlite3_module m{};
  m.iVersion = 1;
  m.xCreate = Connect;
  m.xConnect = Connect;
  m.xBestIndex = BestIndex;
  m.xDisconnect = Disconnect;
  m.xDestroy = Disconnect;
  m.xOpen = Open;
  m.xClose = Close;
  m.xFilter = Filter;
  m.xNext = Next;
  m.xEof = Eof;
  m.xColumn = Column;
  m.xRowid = Rowid;
  return m;
}

const sqlite3_module kModule = MakeModule();

}  // namespace

VirtualTables::VirtualTables(sqlite3* connection, Database& database)
    : connection_(connection), context_(std::make_unique<Context>(Context{database, {}})) {
  sqlite3_create_module_v2(connection_, "jet", &kModule, context_.get(), nullptr);
}

VirtualTables::~VirtualTables() = default;

std::u16string VirtualTables::nameFor(const TableDef& table) {
  std::u16string key;
  for (char16_t ch : table.name) key += FoldCase(ch);
  if (auto it = names_.find(key); it != names_.end()) return it->second;
  const std::size_t number = context_->tables.size();
  context_->tables.push_back(table.name);
  const std::string name = "jt" + std::to_string(number);
  const std::string sql = "CREATE VIRTUAL TABLE temp." + name + " USING jet(" + std::to_string(number) + ")";
  char* error = nullptr;
  if (sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "cannot open the table";
    sqlite3_free(error);
    throw SqlError("Cannot open table '" + Utf8(table.name) + "': " + message, text::ErrorKind::Damaged, Utf8(table.name));
  }
  std::u16string full = u"temp." + std::u16string(name.begin(), name.end());
  names_.emplace(key, full);
  return full;
}

void VirtualTables::reset() {
  for (const auto& [key, name] : names_) {
    const std::string sql = "DROP TABLE IF EXISTS " + Utf8(name);
    sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  names_.clear();
}

}  // namespace jet::sql
