// Jet DDL as storage-engine definitions: type names, sizes, constraints and indexes.
#include <gtest/gtest.h>

#include "jet/sql/definitions.h"
#include "jet/sql/parser.h"
#include "jet/sql/sql_error.h"
#include "sql_test_util.h"

using namespace jetsqltest;

namespace {

jet::NewTable NewTableOf(const std::string& sql, std::vector<jet::sql::ConstraintDef>* foreignKeys = nullptr) {
  const std::u16string text = U(sql);
  jet::sql::Statement st = jet::sql::Parse(text);
  std::vector<jet::sql::ConstraintDef> keys;
  auto definition = jet::sql::MakeNewTable(std::get<jet::sql::CreateTable>(st.body), text, keys);
  if (foreignKeys) *foreignKeys = keys;
  return definition;
}

std::string Describe(const jet::NewColumn& c) {
  std::string s = text::Utf16ToUtf8(c.name) + ":" + jet::ColumnTypeName(c.type);
  if (c.type == jet::ColumnType::Text) s += "(" + std::to_string(c.textChars) + ")";
  if (c.type == jet::ColumnType::Numeric) s += "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
  if (c.autoNumber) s += " auto";
  if (c.required) s += " required";
  if (c.defaultValue) s += " default=" + text::Utf16ToUtf8(*c.defaultValue);
  return s;
}

std::string Describe(const jet::NewTable& definition) {
  std::string s;
  for (const auto& c : definition.columns) s += (s.empty() ? "" : "; ") + Describe(c);
  for (const auto& i : definition.indexes) {
    s += " | " + text::Utf16ToUtf8(i.name) + "(";
    for (const auto& [col, asc] : i.columns) s += text::Utf16ToUtf8(col) + (asc ? "" : " desc") + ",";
    s.back() = ')';
    if (i.primaryKey) s += " pk";
    if (i.unique) s += " unique";
  }
  return s;
}

TEST(Definitions, JetTypeNames) {
  EXPECT_EQ(Describe(NewTableOf("CREATE TABLE NewTab (Row_ID INTEGER, Name CHAR, Del BIT)")),
            "Row_ID:Long; Name:Text(255); Del:Boolean");
  EXPECT_EQ(Describe(NewTableOf("create table t (a TEXT(20), b VARCHAR(10), c MEMO, d LONGTEXT, e BYTE, f SHORT, g SMALLINT, "
                            "h LONG, i INT, j SINGLE, k REAL, l DOUBLE, m FLOAT, n CURRENCY, o MONEY, p DATETIME, "
                            "q DATE, r TIME, s YESNO, t LOGICAL, u COUNTER, v AUTOINCREMENT, w GUID, x BINARY(16), "
                            "y LONGBINARY, z OLEOBJECT, aa DECIMAL(10,2), ab DECIMAL, ac TEXT)")),
            "a:Text(20); b:Text(10); c:Memo; d:Memo; e:Byte; f:Integer; g:Integer; h:Long; i:Long; j:Single; "
            "k:Single; l:Double; m:Double; n:Currency; o:Currency; p:DateTime; q:DateTime; r:DateTime; "
            "s:Boolean; t:Boolean; u:Long auto; v:Long auto; w:GUID; x:Binary; y:OLE; z:OLE; aa:Numeric(10,2); "
            "ab:Numeric(18,0); ac:Text(255)");
}

TEST(Definitions, ConstraintsBecomeIndexes) {
  std::vector<jet::sql::ConstraintDef> keys;
  EXPECT_EQ(Describe(NewTableOf("CREATE TABLE Orders (ID COUNTER CONSTRAINT pk PRIMARY KEY, Code TEXT(10) NOT NULL UNIQUE, "
                            "Qty SHORT DEFAULT 1, Client LONG REFERENCES Clients (ID), "
                            "CONSTRAINT fk2 FOREIGN KEY (Qty) REFERENCES Other)",
                            &keys)),
            "ID:Long auto required; Code:Text(10) required; Qty:Integer default=1; Client:Long"
            " | pk(ID) pk unique | Code(Code) unique");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].referencedTable, u"Clients");
  EXPECT_EQ(keys[0].columns, std::vector<std::u16string>{u"Client"});
  EXPECT_EQ(keys[1].name, u"fk2");
  EXPECT_EQ(Describe(NewTableOf("CREATE TABLE t (a LONG, b LONG, CONSTRAINT both PRIMARY KEY (a, b))")),
            "a:Long required; b:Long required | both(a,b) pk unique");
}

TEST(Definitions, IndexStatements) {
  auto st = jet::sql::Parse(u"CREATE UNIQUE INDEX ix ON [My Table] (a ASC, b DESC) WITH IGNORE NULL");
  auto definition = jet::sql::MakeNewIndex(std::get<jet::sql::CreateIndex>(st.body));
  EXPECT_EQ(std::get<jet::sql::CreateIndex>(st.body).table, u"My Table");
  EXPECT_TRUE(definition.unique);
  EXPECT_TRUE(definition.ignoreNulls);
  EXPECT_FALSE(definition.primaryKey);
  ASSERT_EQ(definition.columns.size(), 2u);
  EXPECT_FALSE(definition.columns[1].second);
  auto pk = jet::sql::MakeNewIndex(std::get<jet::sql::CreateIndex>(jet::sql::Parse(u"CREATE INDEX p ON t (a) WITH PRIMARY").body));
  EXPECT_TRUE(pk.primaryKey && pk.unique && pk.required);
}

TEST(Definitions, BadDefinitionsAreRefused) {
  auto message = [](const std::string& sql) -> std::string {
    try {
      NewTableOf(sql);
    } catch (const jet::Error& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_NE(message("CREATE TABLE t (a WIDGET)").find("position 19 near 'WIDGET)': unknown column type 'WIDGET'"), std::string::npos)
      << message("CREATE TABLE t (a WIDGET)");
  EXPECT_NE(message("CREATE TABLE t (a TEXT(300))").find("from 1 to 255"), std::string::npos);
  EXPECT_NE(message("CREATE TABLE t (a LONG, a TEXT)").find("defined twice"), std::string::npos);
  EXPECT_NE(message("CREATE TABLE t (a LONG, PRIMARY KEY (b))").find("unknown column 'b'"), std::string::npos);
  EXPECT_NE(message("CREATE TABLE t (a LONG PRIMARY KEY, b LONG PRIMARY KEY)").find("only one primary key"), std::string::npos);
}

}  // namespace
