// A refused value names its column in the message, whatever script the name is in
// (names outside the Basic Multilingual Plane included: they must come out as UTF-8,
// not as two halves of a surrogate pair).
#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/error.h"
#include "tests/jet/writer_support.h"

using namespace jet;

TEST(WriterRefusals, NameTheColumnInEveryScript) {
  const std::u16string names[] = {u"名前😊", u"الاسم", u"שם", u"ชื่อ", u"Имя"};
  const std::string utf8[] = {"名前😊", "الاسم", "שם", "ชื่อ", "Имя"};
  testsupport::TempDir dir;
  const auto file = writertest::NewDatabaseFile(dir, "names.mdb");
  auto db = Database::Open(file, {});
  NewTable t;
  t.name = u"People";
  for (const auto& name : names) t.columns.push_back(writertest::Column(name, ColumnType::Text, 4));
  db->createTable(t);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(utf8[i]);
    std::vector<Value> row(std::size(names), Value{});
    row[i] = std::u16string(u"too long for four");
    try {
      db->insert(u"People", row);
      ADD_FAILURE() << "a text longer than its column went in";
    } catch (const ConstraintError& e) {
      EXPECT_NE(std::string(e.what()).find("column " + utf8[i] + ":"), std::string::npos) << e.what();
    }
  }
}
