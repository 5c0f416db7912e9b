// A statement run again by its text reuses what was compiled the first time: the rows
// must be those a fresh compile gives, after changes of rows, of definitions in this
// engine, and of definitions made through another Database object on the same file.
#include <gtest/gtest.h>

#include "tests/jetsql/sql_test_util.h"

namespace {

using namespace jetsqltest;

class StatementReuse : public MadeDatabase {
 protected:
  void SetUp() override {
    MadeDatabase::SetUp();
    if (IsSkipped()) return;
    exec("CREATE TABLE Words (ID LONG PRIMARY KEY, Word TEXT(40))");
    const char* words[] = {"汉字", "مرحبا", "שלום", "नमस्ते", "สวัสดี", "Ελλάδα", "😀 emoji", "Zebra"};
    int id = 0;
    for (const char* w : words) exec("INSERT INTO Words VALUES (" + std::to_string(++id) + ", '" + w + "')");
  }

  std::string columns(const std::string& sql) { return Columns(*engine_, sql); }
};

TEST_F(StatementReuse, SameTextGivesTheSameRowsAndSeesChangedRows) {
  const std::string byWord = "SELECT ID, Word FROM Words WHERE ID > 2 ORDER BY Word";
  const std::string first = rows(byWord);
  EXPECT_EQ(rows(byWord), first);

  // A result read only in part goes back to the cache and starts from its first row again.
  {
    auto partly = engine_->query(U(byWord));
    ASSERT_TRUE(partly->next());
  }
  EXPECT_EQ(rows(byWord), first);
  EXPECT_TRUE(engine_->isRowReturning(U(byWord)));

  exec("INSERT INTO Words VALUES (20, 'Ábaco')");
  exec("UPDATE Words SET Word = 'Ωμέγα' WHERE ID = 8");
  exec("DELETE FROM Words WHERE ID = 3");
  const std::string changed = rows(byWord);
  EXPECT_NE(changed, first);
  EXPECT_NE(changed.find("20\tÁbaco"), std::string::npos);
  EXPECT_NE(changed.find("8\tΩμέγα"), std::string::npos);
  EXPECT_EQ(changed.find("\tשלום"), std::string::npos);

  // The count of a reused statement, and one lookup run again and again, as a grid
  // refreshing a row would.
  for (int round = 0; round < 3; ++round) {
    auto all = engine_->query(U("SELECT * FROM Words"));
    EXPECT_EQ(all->count(), 8);
    EXPECT_EQ(RowsOf(*all).size(), rows("SELECT * FROM Words").size());
    EXPECT_EQ(rows("SELECT Word FROM Words WHERE ID = 20"), "Ábaco");
  }
}

TEST_F(StatementReuse, DefinitionBetweenTwoRunsGivesTheNewAnswer) {
  const std::string all = "SELECT * FROM Words WHERE ID = 2";
  EXPECT_EQ(columns(all), "ID:Long,Word:Text");
  exec("ALTER TABLE Words ADD COLUMN Extra TEXT(10)");
  EXPECT_EQ(columns(all), "ID:Long,Word:Text,Extra:Text");
  EXPECT_EQ(rows(all), "2\tمرحبا\t\\N");

  // A seek through an index, then the same text once the index is gone and again once
  // the table is made anew with other columns.
  const std::string byWord = "SELECT ID FROM Words WHERE Word = 'नमस्ते'";
  exec("CREATE INDEX ByWord ON Words (Word)");
  EXPECT_EQ(rows(byWord), "4");
  exec("DROP INDEX ByWord ON Words");
  EXPECT_EQ(rows(byWord), "4");
  exec("DROP TABLE Words");
  try {
    rows(byWord);
    ADD_FAILURE() << "a dropped table still answered";
  } catch (const text::Exception& e) {
    EXPECT_EQ(e.kind(), text::ErrorKind::UnknownTable) << e.what();
  }
  exec("CREATE TABLE Words (ID DOUBLE, Word TEXT(10))");
  exec("INSERT INTO Words VALUES (4.5, 'नमस्ते')");
  EXPECT_EQ(rows(byWord), "4.5");
  EXPECT_EQ(columns(all), "ID:Double,Word:Text");
}

TEST_F(StatementReuse, ChangeOfSchemaByAnotherDatabaseObjectIsSeen) {
  const std::string all = "SELECT * FROM Words WHERE ID = 7";
  EXPECT_EQ(rows(all), "7\t😀 emoji");
  {
    const auto other = jet::Database::Open(db_->path(), {});
    jet::sql::Engine theirs(*other);
    theirs.execute(U("ALTER TABLE Words ADD COLUMN Note TEXT(20)"));
    theirs.execute(U("UPDATE Words SET Note = '注释' WHERE ID = 7"));
  }
  EXPECT_EQ(columns(all), "ID:Long,Word:Text,Note:Text");
  EXPECT_EQ(rows(all), "7\t😀 emoji\t注释");
  EXPECT_EQ(rows("SELECT Note FROM Words WHERE ID = 7"), "注释");
}

TEST_F(StatementReuse, CrosstabTakesItsColumnsFromTheRowsOfEachRun) {
  const std::string crosstab = "TRANSFORM Count(ID) SELECT 1 AS One FROM Words WHERE ID < 3 GROUP BY 1 PIVOT Word";
  EXPECT_EQ(columns(crosstab), "One:Long,مرحبا:Long,汉字:Long");
  exec("UPDATE Words SET Word = 'Alpha' WHERE ID = 1");
  EXPECT_EQ(columns(crosstab), "One:Long,Alpha:Long,مرحبا:Long");
}

}  // namespace
