// Definitions after rows exist: indexes built from the rows (and refused when the rows
// break them), indexes and tables dropped with their pages freed, relationships.
#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/error.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

using namespace jet;

namespace {

TEST(WriterDefinitions, IndexesTablesAndRelationships) {
  testsupport::TempDir dir;
  auto file = writertest::NewDatabaseFile(dir, "d.mdb");
  {
    auto db = Database::Open(file, {});
    db->createTable(writertest::EveryTypeTable(u"Parent"));
    db->createTable(writertest::EveryTypeTable(u"Child"));
    db->begin();
    for (int i = 0; i < 300; ++i) {
      db->insert(u"Parent", writertest::EveryTypeRow(i));
      db->insert(u"Child", writertest::EveryTypeRow(i, 3000));
    }
    db->commit();
    EXPECT_THROW(db->createTable(writertest::EveryTypeTable(u"parent")), Error) << "names compare without case";

    // Int repeats no value, Small repeats: a unique index on Small is refused.
    EXPECT_THROW(db->createIndex(u"Child", NewIndex{u"SmallU", {{u"Small", true}}, false, true, false, false}), ConstraintError);
    db->createIndex(u"Child", NewIndex{u"IntDesc", {{u"Int", false}}, false, true, false, false});
    auto child = db->table(u"Child");
    const IndexDef* made = nullptr;
    for (auto& ix : child->indexes) if (ix.name == u"IntDesc") made = &ix;
    ASSERT_TRUE(made);
    auto order = db->seek(*child, *made, {});
    ASSERT_EQ(order.size(), 300u);
    EXPECT_EQ(std::get<std::int16_t>((*db->readRow(*child, order.front()))[4]), 199);  // descending
    EXPECT_THROW(db->insert(u"Child", writertest::EveryTypeRow(5)), ConstraintError);  // Name and Int taken
    db->dropIndex(u"Child", u"NameUnique");
    EXPECT_EQ(db->table(u"Child")->indexes.size(), 3u);

    db->addRelationship(NewRelationship{u"ParentChild", u"Child", u"Parent", {{u"ID", u"ID"}}});
    auto rels = db->relationships();
    ASSERT_EQ(rels.size(), 1u);
    EXPECT_EQ(rels[0].referencedTable, u"Parent");
  }
  writertest::ExpectClean(file);
  auto sizeBefore = std::filesystem::file_size(file);
  {
    auto db = Database::Open(file, {});
    db->dropTable(u"Child");
    EXPECT_FALSE(db->hasTable(u"Child"));
    EXPECT_TRUE(db->relationships().empty());
    // The freed pages take the next table (without reuse the file would grow by the
  // whole dropped table, about as much as it holds now).
    db->createTable(writertest::EveryTypeTable(u"Again"));
    for (int i = 0; i < 300; ++i) db->insert(u"Again", writertest::EveryTypeRow(i, 3000));
  }
  EXPECT_LE(std::filesystem::file_size(file), sizeBefore + sizeBefore / 4);
  writertest::ExpectClean(file);
  if (testsupport::HaveProgram("mdb-tables")) {
    auto r = testsupport::RunCommand("mdb-tables -1 '" + file.string() + "'");
    EXPECT_EQ(r.out, "Parent\nAgain\n");
  }
}

TEST(WriterDefinitions, AddedColumnsReadNullInOldRowsAndDroppedOnesGoAway) {
  testsupport::TempDir dir;
  auto file = writertest::NewDatabaseFile(dir, "c.mdb");
  {
    auto db = Database::Open(file, {});
    db->createTable(writertest::EveryTypeTable(u"T"));
    for (int i = 0; i < 20; ++i) db->insert(u"T", writertest::EveryTypeRow(i, i % 2 ? 5000 : 10));
    db->addColumn(u"T", writertest::Column(u"Extra", ColumnType::Text, 20));
    db->addColumn(u"T", writertest::Column(u"Count", ColumnType::Long));
    EXPECT_THROW(db->addColumn(u"T", writertest::Column(u"extra", ColumnType::Long)), Error);
    auto required = writertest::Column(u"Must", ColumnType::Long);
    required.required = true;
    EXPECT_THROW(db->addColumn(u"T", required), ConstraintError);
    EXPECT_THROW(db->dropColumn(u"T", u"Name"), Error) << "indexed";
    db->dropColumn(u"T", u"Notes");
    db->dropColumn(u"T", u"Ratio");
    auto row = writertest::EveryTypeRow(100);
    row.erase(row.begin() + 10);  // Notes
    row.erase(row.begin() + 6);   // Ratio
    row.push_back(std::u16string(u"новое"));
    row.push_back(std::int32_t(7));
    db->insert(u"T", row);
    auto rows = writertest::ReadAll(*db, u"T");
    ASSERT_EQ(rows.size(), 21u);
    ASSERT_EQ(rows[0].size(), 14u);
    EXPECT_TRUE(IsNull(rows[0][12]) && IsNull(rows[0][13]));
    EXPECT_EQ(std::get<std::u16string>(rows[20][12]), u"новое");
    EXPECT_EQ(std::get<std::int32_t>(rows[20][13]), 7);
    EXPECT_EQ(std::get<std::int16_t>(rows[3][4]), -97);
  }
  writertest::ExpectClean(file);
  // Binary values may hold line breaks, so the rows are counted, not the export's lines.
  if (testsupport::HaveProgram("mdb-count")) {
    auto r = testsupport::RunCommand("mdb-count '" + file.string() + "' T");
    EXPECT_EQ(r.out, "21\n");
  }
}

// On an empty table a new column may be required or have a default value: both are
// stored properties of the table, next to the ones it already has.
TEST(WriterDefinitions, AddedRequiredAndDefaultColumnsOnAnEmptyTable) {
  testsupport::TempDir dir;
  auto file = writertest::NewDatabaseFile(dir, "p.mdb");
  {
    auto db = Database::Open(file, {});
    auto definition = writertest::EveryTypeTable(u"T");
    definition.columns[1].required = true;  // the table already stores properties
    db->createTable(definition);
    auto must = writertest::Column(u"Must", ColumnType::Long);
    must.required = true;
    db->addColumn(u"T", must);
    auto town = writertest::Column(u"Town", ColumnType::Text, 30);
    town.defaultValue = u"\"Москва\"";
    db->addColumn(u"T", town);
    auto table = db->table(u"T");
    auto property = [&](std::u16string_view column, std::u16string_view name) -> const Value* {
      for (auto& c : table->columns)
        if (c.name == column)
          if (auto it = c.properties.find(std::u16string(name)); it != c.properties.end()) return &it->second;
      return nullptr;
    };
    ASSERT_NE(property(u"Must", u"Required"), nullptr);
    ASSERT_NE(property(u"Name", u"Required"), nullptr) << "earlier properties are kept";
    ASSERT_NE(property(u"Town", u"DefaultValue"), nullptr);
    EXPECT_EQ(std::get<std::u16string>(*property(u"Town", u"DefaultValue")), u"\"Москва\"");
    auto row = writertest::EveryTypeRow(1);
    row.push_back(std::monostate{});
    row.push_back(std::monostate{});
    EXPECT_THROW(db->insert(u"T", row), ConstraintError) << "Must is required";
    row[row.size() - 2] = std::int32_t(5);
    db->insert(u"T", row);
  }
  writertest::ExpectClean(file);
  if (testsupport::HaveProgram("mdb-schema")) {
    auto r = testsupport::RunCommand("mdb-schema '" + file.string() + "' access 2>&1");
    EXPECT_NE(r.out.find("[Must]"), std::string::npos) << r.out;
  }
}

}  // namespace
