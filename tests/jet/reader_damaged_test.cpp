// Damaged files: truncated copies and copies with bytes changed in the header, table
// definitions, data pages and long-value pages. Reading them gives jet::Error (or, where
// the change is harmless, data), never a crash, a hang or an unbounded allocation.
// These run again under AddressSanitizer and UndefinedBehaviorSanitizer (make test).
// Deterministic: fixed seeds, a bounded number of cases.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "jet/format/data_page.h"
#include "jet/header.h"
#include "jet/format/long_value.h"
#include "jet/table_definition.h"
#include "tests/jet/reader_support.h"

namespace {

using namespace readertest;
using Bytes = std::vector<std::uint8_t>;

Bytes Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path Save(const testsupport::TempDir& dir, const Bytes& bytes, const std::string& name = "damaged.mdb") {
  const auto path = dir.path() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Reads everything the reader offers. True when it all read, false on jet::Error; any
// other exception fails the test.
bool ReadEverything(const std::filesystem::path& file, const std::u16string& password = u"") {
  try {
    const auto db = OpenFixture(file, password);
    for (const auto& e : db->catalog()) {
      if (e.kind != jet::ObjectKind::UserTable && e.kind != jet::ObjectKind::SystemTable) continue;
      const auto t = db->table(e.name);
      for (auto cursor = db->scan(*t); cursor->next();) (void)db->readRow(*t, cursor->rowId());
      if (e.kind == jet::ObjectKind::UserTable)
        for (const auto& ix : t->indexes) (void)db->seek(*t, ix, {});
    }
    (void)db->relationships();
    return true;
  } catch (const jet::Error&) {
    return false;
  }
}

enum class PageClass { Header, Definition, Data, LongValue, Index, Other };

PageClass ClassOf(const Bytes& file, std::size_t page, std::size_t pageSize) {
  const std::uint8_t* p = file.data() + page * pageSize;
  if (page == 0) return PageClass::Header;
  switch (p[0]) {
    case 0x01: return std::memcmp(p + 4, "LVAL", 4) == 0 ? PageClass::LongValue : PageClass::Data;
    case 0x02: return PageClass::Definition;
    case 0x03:
    case 0x04: return PageClass::Index;
    default: return PageClass::Other;
  }
}

// Pages of class `c`; Access 97 files have 2 KB pages.
std::vector<std::size_t> PagesOf(const Bytes& file, PageClass c, std::size_t pageSize = jet::kPageSize) {
  std::vector<std::size_t> pages;
  for (std::size_t p = 0; p < file.size() / pageSize; ++p)
    if (ClassOf(file, p, pageSize) == c) pages.push_back(p);
  return pages;
}

void Put16(Bytes& b, std::size_t at, std::uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(DamagedFiles, TruncatedCopiesAreRefused) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/test2V2000.mdb");
  const Bytes original = Load(file);
  testsupport::TempDir dir;
  ASSERT_TRUE(ReadEverything(Save(dir, original)));
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, jet::kPageSize, 2 * jet::kPageSize + 10,
                           original.size() / 2, original.size() - jet::kPageSize - 1}) {
    SCOPED_TRACE(size);
    const Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ReadEverything(Save(dir, cut)));
  }
}

TEST(DamagedFiles, BrokenHeaderIsAFormatError) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  const Bytes original = Load(file);
  testsupport::TempDir dir;
  for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{12}, jet::kHeaderVersionOffset}) {
    Bytes b = original;
    b[at] ^= 0x5A;
    EXPECT_THROW(OpenFixture(Save(dir, b)), jet::FormatError) << at;
  }
}

// The first page of the definition of the user table `name` in `file`.
std::size_t DefinitionPage(const std::filesystem::path& file, std::u16string_view name) {
  return OpenFixture(file)->table(name)->page;
}

TEST(DamagedFiles, DefinitionWithImpossibleCountsOrLoopingPagesIsRefused) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  const Bytes original = Load(file);
  const std::size_t wide = DefinitionPage(file, u"Table2") * jet::kPageSize;  // two pages
  const std::size_t narrow = DefinitionPage(file, u"Table1") * jet::kPageSize;
  const jet::format::Layout& jet4 = jet::format::LayoutOf(jet::FormatVersion::Jet4);
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  const std::vector<Case> cases = {
      {"column count", [&](Bytes& b) { Put16(b, narrow + jet4.tdefColumnCount, 0xFFFF); }},
      {"real index count", [&](Bytes& b) { Put32(b, narrow + jet4.tdefRealIndexCount, 0x7FFFFFFF); }},
      {"next page loops", [&](Bytes& b) { Put32(b, wide + jet::kTdefNextPageOffset, static_cast<std::uint32_t>(wide / jet::kPageSize)); }},
      {"next page beyond the file", [&](Bytes& b) { Put32(b, wide + jet::kTdefNextPageOffset, 0x00FFFFFF); }},
      {"column type", [&](Bytes& b) { b[narrow + jet4.tdefBlockEnd + 2 * jet4.tdefRealIndexHeaderSize] = 0x55; }},
      {"usage map pointer", [&](Bytes& b) { Put32(b, narrow + jet4.tdefUsedPages, 0xFFFFFF00); }},
      {"not a definition page", [&](Bytes& b) { b[narrow] = 0x07; }},
  };
  for (const auto& c : cases) {
    Bytes b = original;
    c.change(b);
    EXPECT_FALSE(ReadEverything(Save(dir, b))) << c.what;
  }
}

TEST(DamagedFiles, DataPagesWithBadRowTablesAreRefused) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/compIndexTestV2000.mdb");
  const Bytes original = Load(file);
  const auto db = OpenFixture(file);
  const auto t = db->table(u"Table1");
  auto cursor = db->scan(*t);
  ASSERT_TRUE(cursor->next());
  const std::size_t page = cursor->rowId().page * jet::kPageSize;
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  const std::vector<Case> cases = {
      {"row count", [&](Bytes& b) { Put16(b, page + jet::kDataPageRowCountOffset, 3000); }},
      {"row inside the header", [&](Bytes& b) { Put16(b, page + jet::kDataPageFirstOffset + 2, 0x0004); }},
      {"row column count", [&](Bytes& b) {
         const std::uint16_t start = (b[page + jet::kDataPageFirstOffset] | b[page + jet::kDataPageFirstOffset + 1] << 8) & 0x1FFF;
         Put16(b, page + start, 0xFFFF);
       }},
      {"overflow pointer beyond the file", [&](Bytes& b) {
         const std::uint16_t start = (b[page + jet::kDataPageFirstOffset] | b[page + jet::kDataPageFirstOffset + 1] << 8) & 0x1FFF;
         Put16(b, page + jet::kDataPageFirstOffset, static_cast<std::uint16_t>(start | jet::kRowOverflow));
         Put32(b, page + start, 0xFFFFFF00);
       }},
  };
  for (const auto& c : cases) {
    Bytes b = original;
    c.change(b);
    EXPECT_FALSE(ReadEverything(Save(dir, b))) << c.what;
  }
}

TEST(DamagedFiles, LongValuesWithBadLengthsOrPointersAreRefused) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/test2V2000.mdb");
  const Bytes original = Load(file);
  const auto lvalPages = PagesOf(original, PageClass::LongValue);
  ASSERT_FALSE(lvalPages.empty());
  // Find the 12-byte long-value fields that point into LVAL pages: the row pointer of a
  // field follows its length word. Damage the first such field in several ways.
  const auto db = OpenFixture(file);
  const auto t = db->table(u"MSP_PROJECTS");
  auto cursor = db->scan(*t);
  ASSERT_TRUE(cursor->next());
  const std::size_t page = cursor->rowId().page * jet::kPageSize;
  std::size_t field = 0;
  for (std::size_t at = page + 14; at + 12 < page + jet::kPageSize && !field; ++at) {
    const std::uint32_t ptr = original[at + 4] | original[at + 5] << 8 | original[at + 6] << 16 |
                              static_cast<std::uint32_t>(original[at + 7]) << 24;
    const bool kindOk = (original[at + 3] & 0xC0) == 0x40 || (original[at + 3] & 0xC0) == 0x00;
    const std::uint32_t length = (original[at] | original[at + 1] << 8 | original[at + 2] << 16);
    if (kindOk && length > 100 && std::find(lvalPages.begin(), lvalPages.end(), ptr >> 8) != lvalPages.end())
      field = at;
  }
  ASSERT_NE(field, 0u) << "no long value on an LVAL page";
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  const std::vector<Case> cases = {
      {"huge length", [&](Bytes& b) { Put32(b, field, 0x3FFFFFFF | (b[field + 3] & 0xC0u) << 24); }},
      {"longer than its row", [&](Bytes& b) { Put32(b, field, 0x00100000 | 0x40000000); }},
      {"pointer beyond the file", [&](Bytes& b) { Put32(b, field + 4, 0xFFFFFF00); }},
      {"pointer to a data page", [&](Bytes& b) { Put32(b, field + 4, static_cast<std::uint32_t>(page / jet::kPageSize) << 8); }},
      {"chain loops", [&](Bytes& b) {
         b[field + 3] &= 0x3F;  // a chain of pages
         Put32(b, field, 0x00200000);
         const std::uint32_t ptr = b[field + 4] | b[field + 5] << 8 | b[field + 6] << 16 | static_cast<std::uint32_t>(b[field + 7]) << 24;
         const std::size_t lp = (ptr >> 8) * jet::kPageSize;
         const std::size_t slot = ptr & 0xFF;
         const std::uint16_t start = (b[lp + 14 + 2 * slot] | b[lp + 15 + 2 * slot] << 8) & 0x1FFF;
         Put32(b, lp + start, ptr);
       }},
  };
  for (const auto& c : cases) {
    Bytes b = original;
    c.change(b);
    EXPECT_FALSE(ReadEverything(Save(dir, b))) << c.what;
  }
}

// Random changes in each kind of page: the reader either reads or reports an Error.
TEST(DamagedFiles, RandomByteChangesNeverCrash) {
  const std::vector<std::string> names = {"jet4/testV2000.mdb", "jet4/test2V2000.mdb",
                                          "jet4/compIndexTestV2000.mdb", "jet4/overflowTestV2000.mdb",
                                          "jet4/passwordV2000.mdb", "ace/complexDataTestV2010.accdb",
                                          "ace/calcFieldTestV2010.accdb", "ace/extDateTestV2019.accdb",
                                          "ace/bigintV2016.accdb"};
  testsupport::TempDir dir;
  std::mt19937 random(20261215);
  int runs = 0;
  for (const auto& name : names) {
    const auto file = testsupport::Fixture(name);
    if (!file) continue;
    const Bytes original = Load(*file);
    const std::u16string password = FixturePassword(*file);
    for (PageClass c : {PageClass::Header, PageClass::Definition, PageClass::Data, PageClass::LongValue,
                        PageClass::Index}) {
      const auto pages = PagesOf(original, c);
      if (pages.empty()) continue;
      for (int round = 0; round < 16; ++round) {
        Bytes b = original;
        const std::size_t page = pages[random() % pages.size()];
        const int flips = 1 + static_cast<int>(random() % 8);
        // Mostly the structural start of the page, sometimes anywhere in it.
        for (int i = 0; i < flips; ++i) {
          const std::size_t span = random() % 2 ? 128 : jet::kPageSize;
          b[page * jet::kPageSize + random() % span] ^= static_cast<std::uint8_t>(1 + random() % 255);
        }
        SCOPED_TRACE(name + " page " + std::to_string(page) + " round " + std::to_string(round));
        ReadEverything(Save(dir, b), password);
        ++runs;
      }
    }
  }
  if (runs == 0) GTEST_SKIP() << "no fixtures (set TABULON_FIXTURES)";
}

// Access 97 files (2 KB pages, one-byte row offsets with jump tables): cut short, pages
// filled with garbage, random byte changes in each kind of page.
TEST(DamagedJet3Files, TruncatedGarbageAndChangedPagesNeverCrash) {
  constexpr std::size_t kPage = 2048;
  testsupport::TempDir dir;
  std::mt19937 random(19970101);
  int runs = 0;
  for (const auto& file : testsupport::Jet3Fixtures()) {
    SCOPED_TRACE(file.filename().string());
    const Bytes original = Load(file);
    ASSERT_TRUE(ReadEverything(Save(dir, original)));
    for (std::size_t size : {std::size_t{100}, kPage, 2 * kPage + 10, original.size() / 2, original.size() - kPage - 1}) {
      const Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_FALSE(ReadEverything(Save(dir, cut))) << size;
    }
    for (std::size_t page = 1; page < original.size() / kPage; page += 1 + random() % 3) {
      Bytes b = original;
      for (std::size_t i = 0; i < kPage; ++i) b[page * kPage + i] = static_cast<std::uint8_t>(random());
      SCOPED_TRACE("garbage page " + std::to_string(page));
      ReadEverything(Save(dir, b));
      ++runs;
    }
    for (PageClass c : {PageClass::Header, PageClass::Definition, PageClass::Data, PageClass::LongValue,
                        PageClass::Index}) {
      const auto pages = PagesOf(original, c, kPage);
      for (int round = 0; round < 16 && !pages.empty(); ++round) {
        Bytes b = original;
        const std::size_t page = pages[random() % pages.size()];
        for (int i = 0, flips = 1 + static_cast<int>(random() % 8); i < flips; ++i)
          b[page * kPage + random() % (random() % 2 ? 128 : kPage)] ^= static_cast<std::uint8_t>(1 + random() % 255);
        SCOPED_TRACE("page " + std::to_string(page) + " round " + std::to_string(round));
        ReadEverything(Save(dir, b));
        ++runs;
      }
    }
  }
  if (runs == 0) GTEST_SKIP() << "no jet3 fixtures (set TABULON_FIXTURES)";
}

}  // namespace
