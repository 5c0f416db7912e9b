// New files hold what Access's own empty files hold (Access 2000's empty .mdb and Access
// 2016's empty .accdb, as Access made them): the header fields, the catalog rows of the
// engine's containers and tables and of the containers Access keeps its objects in, the
// rights on each, and (ACE) the complex-column tables, with the columns Access gives
// them. The facts below were read from those files; mdbtools and mdb-reader read ours.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/header.h"
#include "tests/jet/reader_support.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

namespace {

using testsupport::RunCommand;

struct Format {
  const char* file;
  const char* version;  // as mdb-ver names it
  std::uint8_t sortOrderVersion;
  // The default workgroup's accounts as the format spells them in Owner and SID.
  std::string admin, users, admins, engine;
};
const Format kJet4{"new.mdb", "JET4", 0, "A633", "A733", "A736", "A731"};
const Format kAce16{"new.accdb", "ACE16", 1, "435B", "425B", "425E", "4259"};

// MSysObjects as Access wrote it: name, parent, type, owner (A admin, E engine, - none),
// flags, and the Id of the containers (a table's Id is its definition page: "table").
struct CatalogFact {
  const char* name;
  std::int64_t parent;
  int type;
  char owner;
  std::int64_t flags;
  std::int64_t id;  // 0: a table
};
constexpr std::int64_t kRoot = 251658240, kTables = 251658241, kDatabases = 251658242, kSystem = -2147483648;
const CatalogFact kEngineObjects[] = {
    {"Tables", kRoot, 3, 'E', kSystem, kTables},
    {"Databases", kRoot, 3, 'E', kSystem, kDatabases},
    {"Relationships", kRoot, 3, 'E', kSystem, 251658243},
    {"MSysDb", kDatabases, 2, 'A', kSystem, 268435456},
    {"MSysObjects", kTables, 1, 'E', kSystem, 0},
    {"MSysACEs", kTables, 1, 'E', kSystem, 0},
    {"MSysQueries", kTables, 1, 'E', kSystem, 0},
    {"MSysRelationships", kTables, 1, 'E', kSystem, 0},
    {"DataAccessPages", kRoot, 3, 'A', 0, -2147483648},
    {"Forms", kRoot, 3, 'A', 0, -2147483647},
    {"Modules", kRoot, 3, 'A', 0, -2147483646},
    {"Reports", kRoot, 3, 'A', 0, -2147483645},
    {"Scripts", kRoot, 3, 'A', 0, -2147483644},
    {"SysRel", kRoot, 3, 'A', 0, -2147483643}};
const char* const kComplexTemplates[] = {"UnsignedByte", "Short", "Long", "IEEESingle", "IEEEDouble",
                                         "GUID", "Decimal", "Text", "Attachment"};

// MSysACEs as Access wrote them (the rows naming the account that made the file left
// out): object, account (A admin, U users, S admins group), rights, inheritable.
struct RightFact {
  const char* object;
  char account;
  std::int64_t rights;
  int inheritable;
};
const RightFact kEngineRights[] = {
    {"Tables", 'S', 983294, 1},         {"Tables", 'A', 1048319, 1},        {"Tables", 'U', 1048319, 1},
    {"Databases", 'A', 393216, 0},      {"Relationships", 'S', 983294, 1}, {"Relationships", 'A', 393217, 0},
    {"Relationships", 'U', 1048575, 1}, {"MSysDb", 'A', 393230, 0},        {"MSysDb", 'U', 14, 0},
    {"MSysObjects", 'A', 393216, 0},    {"MSysObjects", 'U', 20, 0},       {"MSysACEs", 'A', 393216, 0},
    {"MSysQueries", 'A', 393216, 0},    {"MSysQueries", 'U', 20, 0},       {"MSysRelationships", 'A', 917504, 0},
    {"MSysRelationships", 'U', 20, 0}};

// The system tables as mdb-reader reads them in Access's files.
const char* const kEngineTables[] = {
    "MSysObjects Id:long ParentId:long Name:text(510) Type:integer DateCreate:datetime DateUpdate:datetime "
    "Owner:binary(510) Flags:long Database:memo Connect:memo ForeignName:text(510) RmtInfoShort:binary(510) "
    "RmtInfoLong:ole Lv:ole LvProp:ole LvModule:ole LvExtra:ole",
    "MSysACEs ObjectId:long SID:binary(510) ACM:long FInheritable:boolean",
    "MSysQueries ObjectId:long Attribute:byte Order:binary(510) Name1:text(510) Name2:text(510) Expression:memo "
    "Flag:integer LvExtra:long",
    "MSysRelationships szRelationship:text(510) grbit:long ccolumn:long icolumn:long szObject:text(510) "
    "szColumn:text(510) szReferencedObject:text(510) szReferencedColumn:text(510)"};
const char* const kAceTables[] = {
    "MSysComplexColumns ColumnName:text(510) ComplexTypeObjectID:long FlatTableID:long ConceptualTableID:long "
    "ComplexID:long+auto",
    "MSysComplexType_UnsignedByte Value:byte",
    "MSysComplexType_Short Value:integer",
    "MSysComplexType_Long Value:long",
    "MSysComplexType_IEEESingle Value:float",
    "MSysComplexType_IEEEDouble Value:double",
    "MSysComplexType_GUID Value:repid",
    "MSysComplexType_Decimal Value:numeric",
    "MSysComplexType_Text Value:text(510)",
    "MSysComplexType_Attachment FileURL:memo FileName:text(510) FileType:text(510) FileData:ole "
    "FileTimeStamp:datetime FileFlags:long"};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '|');) fields.push_back(f);
  if (!line.empty() && line.back() == '|') fields.emplace_back();
  return fields;
}

std::vector<std::string> ExpectedCatalog(const Format& f) {
  std::vector<std::string> rows;
  const auto owner = [&](char who) { return who == 'A' ? f.admin : who == 'E' ? f.engine : std::string(); };
  for (const auto& o : kEngineObjects)
    rows.push_back(std::string(o.name) + "|" + std::to_string(o.parent) + "|" + std::to_string(o.type) + "|" +
                   owner(o.owner) + "|" + std::to_string(o.flags) + "|" + (o.id ? std::to_string(o.id) : "table"));
  if (&f == &kAce16) {
    rows.push_back("MSysComplexColumns|" + std::to_string(kTables) + "|1||" + std::to_string(kSystem) + "|table");
    for (const char* kind : kComplexTemplates)
      rows.push_back(std::string("MSysComplexType_") + kind + "|" + std::to_string(kTables) + "|1||-2147287040|table");
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> ExpectedRights(const Format& f) {
  std::vector<std::string> rows;
  const auto sid = [&](char who) { return who == 'A' ? f.admin : who == 'U' ? f.users : f.admins; };
  const auto add = [&](const std::string& object, char who, std::int64_t rights, int inheritable) {
    rows.push_back(object + "|" + sid(who) + "|" + std::to_string(rights) + "|" + std::to_string(inheritable));
  };
  for (const auto& r : kEngineRights) add(r.object, r.account, r.rights, r.inheritable);
  for (const char* container : {"DataAccessPages", "Forms", "Modules", "Reports", "Scripts", "SysRel"})
    for (char who : {'U', 'A', 'S'}) add(container, who, 1048575, 1);
  if (&f == &kAce16) {
    std::vector<std::string> tables{"MSysComplexColumns"};
    for (const char* kind : kComplexTemplates) tables.push_back(std::string("MSysComplexType_") + kind);
    for (const auto& table : tables) {
      add(table, 'A', 393216, 0);
      add(table, 'U', 20, 0);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

class NewFileAsAccessMakesIt : public ::testing::TestWithParam<const Format*> {
 protected:
  void SetUp() override {
    file = writertest::NewDatabaseFile(dir, GetParam()->file);
  }
  testsupport::TempDir dir;
  std::filesystem::path file;
};

TEST_P(NewFileAsAccessMakesIt, HeaderFieldsAreAsAccessWritesThem) {
  const Format& f = *GetParam();
  const auto bytes = writertest::FileBytes(file);
  ASSERT_GE(bytes.size(), std::size_t(jet::kPageSize));
  jet::PageBuffer page(bytes.begin(), bytes.begin() + jet::kPageSize);
  jet::ToggleHeaderMask(page);
  EXPECT_EQ(page[jet::kHeaderVersionOffset], f.sortOrderVersion ? 5 : 1);
  EXPECT_EQ(page[jet::kHeaderCodePageOffset] | page[jet::kHeaderCodePageOffset + 1] << 8, 1252);
  EXPECT_EQ(page[jet::kHeaderSortOrderOffset] | page[jet::kHeaderSortOrderOffset + 1] << 8, 0x0409);
  EXPECT_EQ(page[jet::kHeaderSortOrderVersionOffset], f.sortOrderVersion);
  EXPECT_EQ(page[0x98] | page[0x99] << 8, 0x0654);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data()) + 0x9C, 3), "4.0");
  const auto db = jet::Database::Open(file, {true, u""});
  EXPECT_FALSE(db->hasPassword());
  if (testsupport::HaveProgram("mdb-ver"))
    EXPECT_EQ(RunCommand("mdb-ver " + readertest::ShellQuote(file.string())).out, std::string(f.version) + "\n");
}

TEST_P(NewFileAsAccessMakesIt, CatalogRowsAndRightsAreAccessOnesAsMdbtoolsReadsThem) {
  if (!testsupport::HaveProgram("mdb-export")) GTEST_SKIP() << "mdbtools not installed";
  const Format& f = *GetParam();
  const auto exported = [&](const char* table) {
    return Lines(RunCommand("mdb-export -H -Q -d '|' -b hex " + readertest::ShellQuote(file.string()) + " " + table).out);
  };
  std::map<std::string, std::string> names;  // Id -> name
  std::vector<std::string> catalog;
  for (const auto& line : exported("MSysObjects")) {
    const auto c = Fields(line);  // Id ParentId Name Type DateCreate DateUpdate Owner Flags ...
    ASSERT_GE(c.size(), 8u) << line;
    names[c[0]] = c[2];
    catalog.push_back(c[2] + "|" + c[1] + "|" + c[3] + "|" + c[6] + "|" + c[7] + "|" + (c[3] == "1" ? "table" : c[0]));
  }
  std::sort(catalog.begin(), catalog.end());
  EXPECT_EQ(catalog, ExpectedCatalog(f));

  std::vector<std::string> rights;
  for (const auto& line : exported("MSysACEs")) {
    const auto c = Fields(line);  // ObjectId SID ACM FInheritable
    ASSERT_EQ(c.size(), 4u) << line;
    ASSERT_TRUE(names.count(c[0])) << "a right on an object the catalog does not hold: " << line;
    rights.push_back(names[c[0]] + "|" + c[1] + "|" + c[2] + "|" + c[3]);
  }
  std::sort(rights.begin(), rights.end());
  EXPECT_EQ(rights, ExpectedRights(f));
}

TEST_P(NewFileAsAccessMakesIt, SystemTablesHaveAccessColumnsAsMdbReaderReadsThem) {
  const auto script = testsupport::SourceDir() / "tests/node/system_tables.mjs";
  if (!testsupport::HaveProgram("node") ||
      !std::filesystem::exists(testsupport::SourceDir() / "tests/node/node_modules/mdb-reader"))
    GTEST_SKIP() << "mdb-reader not installed (scripts/install-deps.sh)";
  std::vector<std::string> expected(std::begin(kEngineTables), std::end(kEngineTables));
  if (GetParam() == &kAce16) expected.insert(expected.end(), std::begin(kAceTables), std::end(kAceTables));
  const auto theirs = RunCommand("node " + readertest::ShellQuote(script.string()) + " " +
                                 readertest::ShellQuote(file.string()) + " 2>&1");
  EXPECT_EQ(theirs.status, 0) << theirs.out;
  EXPECT_EQ(Lines(theirs.out), expected);
  // Our reader: all of them system tables, no user table, and the checker content.
  const auto db = jet::Database::Open(file, {true, u""});
  EXPECT_TRUE(readertest::UserTables(*db).empty());
  for (const auto& line : expected) EXPECT_TRUE(db->hasTable(jet::FromUtf8(line.substr(0, line.find(' '))))) << line;
  writertest::ExpectClean(file);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, NewFileAsAccessMakesIt, ::testing::Values(&kJet4, &kAce16),
                         [](const auto& info) { return std::string(info.param->version); });

}  // namespace
