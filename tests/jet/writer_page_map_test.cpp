// Page maps of both kinds as files grow: the free-page map on page 1, a table's page
// map and an index's map start inline and become reference maps once their pages
// spread past what an inline row covers; an Access-made file whose free-page map is of
// the reference kind, with slots that name no page, stays writable. Each grown file is
// checked by our checker and read back by mdbtools and mdb-reader.
#include <gtest/gtest.h>

#include <set>


#include "jet/database.h"
#include "jet/error.h"
#include "jet/write/checker.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

using namespace jet;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kPage = 4096;
constexpr std::uint32_t kNoPage = 0xFFFFFF80u;  // what Access leaves in unused reference slots

std::string Shell(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

Bytes Load(const std::filesystem::path& file) { return writertest::FileBytes(file); }
void Save(const std::filesystem::path& file, const Bytes& bytes) { writertest::WriteFileBytes(file, bytes); }

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Start and end (in the file) of row `row` of data page `page`.
std::pair<std::size_t, std::size_t> RowBounds(const Bytes& file, std::uint32_t page, int row) {
  const std::size_t base = page * kPage;
  const std::size_t start = (file[base + 14 + 2 * std::size_t(row)] | (file[base + 15 + 2 * std::size_t(row)] << 8)) & 0x1FFF;
  const std::size_t end = row == 0 ? kPage
                                   : (file[base + 14 + 2 * std::size_t(row - 1)] | (file[base + 15 + 2 * std::size_t(row - 1)] << 8)) & 0x1FFF;
  return {base + start, base + end};
}

std::uint8_t MapKind(const Bytes& file, std::uint32_t rowPointer) {
  return file[RowBounds(file, rowPointer >> 8, int(rowPointer & 0xFF)).first];
}

// Rewrites the inline free-page map of an Access-made file as Access writes a reference
// one: slot 0 names a new bitmap page (appended) with the same free pages, slot 1 is 0,
// slot 2 names a page past the end of the file, the other slots hold 0xFFFFFF80.
void MakeFreePageMapReference(const std::filesystem::path& path) {
  Bytes file = Load(path);
  const std::uint32_t pages = std::uint32_t(file.size() / kPage);
  auto [start, end] = RowBounds(file, 1, 0);
  ASSERT_EQ(file[start], 0x00) << "the fixture's free-page map is inline";
  const std::uint32_t first = Get32(file, start + 1);
  Bytes bitmapPage(kPage, 0);
  bitmapPage[0] = 0x05;
  bitmapPage[1] = 0x01;
  for (std::size_t bit = 0; bit < (end - start - 5) * 8; ++bit)
    if (file[start + 5 + bit / 8] & (1u << (bit % 8)) && first + bit < pages)
      bitmapPage[4 + (first + bit) / 8] |= std::uint8_t(1u << ((first + bit) % 8));
  file.insert(file.end(), bitmapPage.begin(), bitmapPage.end());
  file[start] = 0x01;
  for (std::size_t slot = 0; 1 + 4 * slot + 4 <= end - start; ++slot)
    Put32(file, start + 1 + 4 * slot, slot == 0 ? pages : slot == 1 ? 0 : slot == 2 ? pages + 5000 : kNoPage);
  Save(path, file);
}

jet::NewTable GrowTable() {
  jet::NewTable t;
  t.name = u"Grow";
  auto id = writertest::Column(u"ID", jet::ColumnType::Long);
  id.autoNumber = true;
  t.columns = {id, writertest::Column(u"Code", jet::ColumnType::Text, 60),
               writertest::Column(u"Name", jet::ColumnType::Text, 100), writertest::Column(u"Notes", jet::ColumnType::Memo)};
  t.indexes = {jet::NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true},
               jet::NewIndex{u"ByCode", {{u"Code", true}}, false, false, false, false}};
  return t;
}

const std::u16string kScripts[] = {u"漢字仮名交じり文", u"한국어 텍스트", u"עברית", u"العربية", u"हिन्दी",
                                   u"ภาษาไทย", u"Ἑλληνικὴ", u"Русский", u"😀 emoji"};

std::vector<Value> GrowRow(int i, std::size_t notesChars = 1900) {
  std::u16string code = u"Код-" + std::u16string(1, char16_t(u'Α' + i % 24));
  for (char c : std::to_string(i * 7919 % 100003)) code.push_back(char16_t(c));
  code += std::u16string(30, u'x');
  const std::u16string& name = kScripts[std::size_t(i) % std::size(kScripts)];
  std::u16string notes;
  while (notes.size() < notesChars) notes += name + u" ";
  return {std::monostate{}, code, name + u" " + std::u16string(1, char16_t(u'0' + i % 10)), notes};
}

// Writes rows in transactions of 100 (a table made early is dropped half-way, leaving
// free pages to reuse) until the file holds `pages` pages. Returns the rows written.
int GrowUntil(const std::filesystem::path& file, std::uint32_t pages) {
  auto db = Database::Open(file, {});
  db->createTable(GrowTable());
  jet::NewTable scratch = GrowTable();
  scratch.name = u"Scratch";
  db->createTable(scratch);
  for (int i = 0; i < 60; ++i) db->insert(u"Scratch", GrowRow(i));
  int rows = 0;
  bool dropped = false;
  while (std::filesystem::file_size(file) < std::uintmax_t(pages) * kPage) {
    db->begin();
    for (int k = 0; k < 100; ++k, ++rows) db->insert(u"Grow", GrowRow(rows));
    db->commit();
    if (!dropped && std::filesystem::file_size(file) > std::uintmax_t(pages) * kPage / 2) {
      db->dropTable(u"Scratch");
      dropped = true;
    }
  }
  return rows;
}

struct GrowCase {
  const char* name;
  const char* fixture;  // nullptr: a new database
  bool referenceFreeMap;
};

class PageMapGrowth : public ::testing::TestWithParam<GrowCase> {};

TEST_P(PageMapGrowth, FileGrowsToThousandsOfPagesAndReadsEverywhere) {
  const GrowCase& c = GetParam();
  TempDir dir;
  std::filesystem::path file;
  if (c.fixture) {
    TABULON_REQUIRE_FIXTURE(fixture, c.fixture);
    file = dir.copy(fixture);
  } else {
    file = writertest::NewDatabaseFile(dir, "grow.mdb");
  }
  if (c.referenceFreeMap) MakeFreePageMapReference(file);
  const int rows = GrowUntil(file, 3000);

  const Bytes bytes = Load(file);
  EXPECT_EQ(MapKind(bytes, 1u << 8), 0x01) << "the free-page map is a reference map";
  for (std::size_t slot = 0; slot < 17; ++slot) {
    const std::uint32_t named = Get32(bytes, RowBounds(bytes, 1, 0).first + 1 + 4 * slot);
    EXPECT_TRUE(named == 0 || (named < bytes.size() / kPage && bytes[named * kPage] == 0x05))
        << "slot " << slot << " names " << named;
  }
  Database::OpenOptions readOnly;
  readOnly.readOnly = true;
  auto db = Database::Open(file, readOnly);
  const auto grow = db->table(u"Grow");
  EXPECT_EQ(MapKind(bytes, grow->usedPagesMap), 0x01) << "the table's pages spread past an inline map";
  EXPECT_EQ(MapKind(bytes, grow->realIndexes[1].usedPagesMap), 0x01) << "so do the index's";
  EXPECT_FALSE(db->hasTable(u"Scratch"));
  const auto read = writertest::ReadAll(*db, u"Grow");
  ASSERT_EQ(read.size(), std::size_t(rows));
  EXPECT_EQ(read[std::size_t(rows - 1)][3], GrowRow(rows - 1)[3]);
  db.reset();
  writertest::ExpectClean(file);

  if (testsupport::HaveProgram("mdb-export")) {
    auto r = RunCommand("mdb-export -d '|' -q '' " + Shell(file) + " Grow | wc -l");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::LeadingNumber(r.out), rows + 1) << "mdbtools finds every row through the page map";
    r = RunCommand("mdb-export -d '|' -q '' " + Shell(file) + " Grow | grep -c '漢字仮名交じり文 '");
    EXPECT_EQ(testsupport::LeadingNumber(r.out), (rows + 8) / 9);
  }
  const auto nodeDir = testsupport::SourceDir() / "tests/node";
  if (testsupport::HaveProgram("node") && std::filesystem::exists(nodeDir / "node_modules/mdb-reader")) {
    auto r = RunCommand("node " + Shell(nodeDir / "read_mdb.mjs") + " " + Shell(file) + " 2>&1 | sed -n '/^TABLE Grow$/,/^TABLE /p' | grep -c '^[0-9]'");
    EXPECT_EQ(testsupport::LeadingNumber(r.out), rows) << "mdb-reader finds every row through the page map";
  }

  // Dropping the index, then the table, frees the bitmap pages of their maps: the only
  // ones left are the free-page map's.
  Database::Open(file, {})->dropIndex(u"Grow", u"ByCode");
  Database::Open(file, {})->dropTable(u"Grow");
  const Bytes after = Load(file);
  std::set<std::uint32_t> named;
  for (std::size_t slot = 0; slot < 17; ++slot)
    if (std::uint32_t p = Get32(after, RowBounds(after, 1, 0).first + 1 + 4 * slot)) named.insert(p);
  std::set<std::uint32_t> bitmapPages;
  for (std::uint32_t p = 0; p < after.size() / kPage; ++p)
    if (after[p * kPage] == 0x05) bitmapPages.insert(p);
  EXPECT_EQ(bitmapPages, named);
  writertest::ExpectClean(file);
}

INSTANTIATE_TEST_SUITE_P(Files, PageMapGrowth,
                         ::testing::Values(GrowCase{"NewDatabase", nullptr, false},
                                           GrowCase{"AccessInlineMap", "jet4/testV2000.mdb", false},
                                           GrowCase{"AccessReferenceMapWithEmptySlots", "jet4/testV2000.mdb", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageMapLimit, AFileNearTwoGigabytesTakesItsLastPagesThenRefusesClearly) {
  // A new database stretched (sparsely) to a few dozen pages short of the format's
  // 2 GB: its free-page map becomes a reference map using its last slot; rows go in
  // (first onto the pages its inline map called free, as Access marks the pages past
  // the end) until no page is left, then the change is refused and the file keeps
  // every row.
  constexpr std::uint32_t kLimitPages = 524288;  // 2 GB of 4 KB pages
  TempDir dir;
  auto file = writertest::NewDatabaseFile(dir, "big.mdb");
  std::filesystem::resize_file(file, std::uintmax_t(kLimitPages - 60) * kPage);
  int rows = 0;
  {
    auto db = Database::Open(file, {});
    db->createTable(GrowTable());
    try {
      for (; rows < 1000; ++rows) db->insert(u"Grow", GrowRow(rows, 8000));
      ADD_FAILURE() << "1000 rows of four pages each fit in the last pages";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("2 GB"), std::string::npos) << e.what();
    }
  }
  EXPECT_GT(rows, 5);
  EXPECT_LE(std::filesystem::file_size(file), std::uintmax_t(kLimitPages) * kPage);
  const Bytes page1 = [&] {
    std::ifstream in(file, std::ios::binary);
    Bytes head(2 * kPage);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    return head;
  }();
  EXPECT_EQ(MapKind(page1, 1u << 8), 0x01);
  const std::uint32_t lastSlot = Get32(page1, RowBounds(page1, 1, 0).first + 1 + 4 * 16);
  EXPECT_GT(lastSlot, kLimitPages - 60) << "slot 16 covers the file's last pages";
  Database::OpenOptions readOnly;
  readOnly.readOnly = true;
  auto db = Database::Open(file, readOnly);
  EXPECT_EQ(writertest::ReadAll(*db, u"Grow").size(), std::size_t(rows));
}

}  // namespace
