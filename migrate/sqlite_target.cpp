#include "migrate/sqlite_target.h"

#include <sqlite3.h>

#include <system_error>

#include "migrate/sql_text.h"
#include "migrate/value_text.h"
#include "text/cp1251.h"

namespace migrate {
namespace {

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw MigrationError("SQLite: " + what + ": " + sqlite3_errmsg(db));
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw MigrationError("SQLite: " + text + " (in: " + sql.substr(0, 200) + ")");
  }
}

Statement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s, nullptr) != SQLITE_OK) Fail(db, sql.substr(0, 200));
  return Statement(s);
}

class SqliteRows : public RowWriter {
 public:
  SqliteRows(sqlite3* db, const TargetTable& table) : db_(db), table_(table) {
    std::string sql = "INSERT INTO " + QuoteName(table.name) + " VALUES (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) sql += i ? ", ?" : "?";
    insert_ = Prepare(db, sql + ")");
  }

  void write(const std::vector<jet::Value>& row) override {
    sqlite3_stmt* s = insert_.get();
    for (std::size_t i = 0; i < row.size() && i < table_.columns.size(); ++i) bind(s, int(i + 1), row[i]);
    if (sqlite3_step(s) != SQLITE_DONE) Fail(db_, "a row of " + table_.name);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }

  void finish() override {}

 private:
  static void bindText(sqlite3_stmt* s, int k, std::string text) {
    sqlite3_bind_text64(s, k, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }

  static void bind(sqlite3_stmt* s, int k, const jet::Value& v) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::monostate>) sqlite3_bind_null(s, k);
          else if constexpr (std::is_same_v<T, bool>) sqlite3_bind_int(s, k, x ? 1 : 0);
          else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> ||
                             std::is_same_v<T, std::int32_t>)
            sqlite3_bind_int64(s, k, x);
          else if constexpr (std::is_same_v<T, jet::Currency>) bindText(s, k, jet::FormatCurrency(x));
          else if constexpr (std::is_same_v<T, jet::Numeric>) bindText(s, k, jet::FormatNumeric(x));
          else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) sqlite3_bind_double(s, k, x);
          else if constexpr (std::is_same_v<T, jet::DateTime>) bindText(s, k, jet::FormatIsoDateTime(x));
          else if constexpr (std::is_same_v<T, std::u16string>) bindText(s, k, text::Utf16ToUtf8(x));
          else if constexpr (std::is_same_v<T, jet::Bytes>)
            sqlite3_bind_blob64(s, k, x.data(), x.size(), SQLITE_TRANSIENT);
          else if constexpr (std::is_same_v<T, jet::Guid>) bindText(s, k, UuidText(x));
        },
        v);
  }

  sqlite3* db_;
  const TargetTable& table_;
  Statement insert_;
};

class SqliteTarget : public Target {
 public:
  SqliteTarget(const std::filesystem::path& file) : file_(file) {
    created_ = !std::filesystem::exists(file);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) Fail(db, "cannot open " + file.string());
  }

  ~SqliteTarget() override {
    if (committed_) return;
    if (sqlite3_get_autocommit(db_.get()) == 0) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    db_.reset();
    if (created_) {
      std::error_code ignored;
      std::filesystem::remove(file_, ignored);
      std::filesystem::remove(file_.string() + "-journal", ignored);
    }
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  void begin() override {
    Exec(db_.get(), "PRAGMA foreign_keys = OFF");  // checked once all rows are in
    Exec(db_.get(), "BEGIN IMMEDIATE");
  }

  void createTable(const TargetTable& t) override {
    std::string sql = "CREATE TABLE " + QuoteName(t.name) + " (";
    bool keyInColumn = false;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const TargetColumn& c = t.columns[i];
      if (i) sql += ", ";
      if (c.identity) {  // only a one-column integer key numbers its rows in SQLite
        sql += QuoteName(c.name) + " INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT";
        keyInColumn = true;
      } else {
        sql += ColumnSql(c);
      }
    }
    if (!t.primaryKey.empty() && !keyInColumn)
      sql += ", CONSTRAINT " + QuoteName(t.primaryKeyName) + " PRIMARY KEY (" + NameList(t.primaryKey) + ")";
    for (const auto& fk : t.foreignKeys) sql += ", " + ForeignKeySql(fk);
    Exec(db_.get(), sql + ")");
  }

  std::unique_ptr<RowWriter> rows(const TargetTable& t) override { return std::make_unique<SqliteRows>(db_.get(), t); }

  void finishTable(const TargetTable& t) override {
    for (const auto& ix : t.indexes) Exec(db_.get(), CreateIndexSql(t, ix));
    for (const auto& c : t.columns) {
      if (!c.identity) continue;
      // sqlite_sequence holds the last number given; keep the higher of it and Jet's.
      auto update = Prepare(db_.get(), "UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?");
      sqlite3_bind_int64(update.get(), 1, c.nextIdentity - 1);
      sqlite3_bind_text(update.get(), 2, t.name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(update.get()) != SQLITE_DONE) Fail(db_.get(), "the autonumber of " + t.name);
      if (sqlite3_changes(db_.get()) == 0) {
        auto insert = Prepare(db_.get(), "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
        sqlite3_bind_text(insert.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.get(), 2, c.nextIdentity - 1);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) Fail(db_.get(), "the autonumber of " + t.name);
      }
    }
  }

  void addForeignKeys(const std::vector<TargetTable>&) override {
    // The keys were made with their tables; here the rows are checked against them.
    auto check = Prepare(db_.get(), "PRAGMA foreign_key_check");
    const int rc = sqlite3_step(check.get());
    if (rc == SQLITE_ROW) {
      const auto* table = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      const auto* parent = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 2));
      throw MigrationError(std::string("a row of ") + (table ? table : "?") + " names no row of " +
                           (parent ? parent : "?") + ": the foreign key cannot hold");
    }
    if (rc != SQLITE_DONE) Fail(db_.get(), "checking the foreign keys");
  }

  bool createView(const TargetView& view, std::string& reason) override {
    Exec(db_.get(), "SAVEPOINT view");
    try {
      Exec(db_.get(), "CREATE VIEW " + QuoteName(view.name) + " AS " + view.select);
      Prepare(db_.get(), "SELECT * FROM " + QuoteName(view.name));  // names resolve only now
    } catch (const MigrationError& e) {
      reason = e.what();
      Exec(db_.get(), "ROLLBACK TO view");
      Exec(db_.get(), "RELEASE view");
      return false;
    }
    Exec(db_.get(), "RELEASE view");
    return true;
  }

  void commit() override {
    Exec(db_.get(), "COMMIT");
    committed_ = true;
  }

 private:
  std::filesystem::path file_;
  Connection db_;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<Target> OpenSqliteTarget(const std::filesystem::path& file) {
  return std::make_unique<SqliteTarget>(file);
}

}  // namespace migrate
