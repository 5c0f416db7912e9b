// The owners of index pages and table definitions against what Access wrote, in every
// version: a page laid out again from the entries read off it reads back the same, and a
// definition encoded from its parse parses to the same fields.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "jet/format/index_page.h"
#include "jet/format/table_definition.h"
#include "jet/index_reader.h"
#include "jet/text_codec.h"
#include "tests/jet/reader_support.h"

namespace {

using jet::PageNumber;
using readertest::OpenFixture;

// The same file opened twice: `db` gives the catalog and table schemas, `pages` the raw page
// bytes, so what the tests parse themselves can be set against what the database reports.
struct OpenedFixture {
  std::unique_ptr<jet::Database> db;
  std::unique_ptr<jet::PageFile> pages;
};

// The version comes from the caller. The code page comes from the opened database, so `db` has to
// be open before the page file's format can be set.
OpenedFixture OpenWithPages(const std::filesystem::path& file, jet::FormatVersion version) {
  OpenedFixture f{OpenFixture(file), jet::PageFile::Open(file, true)};
  f.pages->setFormat(jet::format::FileFormat(version, f.db->codePage()));
  return f;
}

// Each version is paired with its file by hand and decides the layout its pages are read with, so
// a new row must name the file's real version. File stems must stay distinct, because they become
// the test names.
const struct Fixture {
  const char* path;
  jet::FormatVersion version;
} kFixtures[] = {
    {"jet3/indexTestV1997.mdb", jet::FormatVersion::Jet3},
    {"jet3/testIndexCodesV1997.mdb", jet::FormatVersion::Jet3},
    {"jet4/indexTestV2000.mdb", jet::FormatVersion::Jet4},
    {"jet4/bigIndexTestV2000.mdb", jet::FormatVersion::Jet4},
    {"jet4/compIndexTestV2000.mdb", jet::FormatVersion::Jet4},
    {"ace/indexTestV2010.accdb", jet::FormatVersion::Ace14},
    {"ace/complexDataTestV2010.accdb", jet::FormatVersion::Ace14},
    {"ace/calcFieldTestV2010.accdb", jet::FormatVersion::Ace14},
};

// Every page of every user table's indexes.
std::set<PageNumber> IndexPagesOf(const OpenedFixture& f) {
  // A set, so a page reached through two indexes with the same first page is checked once.
  std::set<PageNumber> pages;
  for (const auto& e : f.db->catalog())
    if (e.kind == jet::ObjectKind::UserTable)
      for (const auto& index : f.db->table(e.name)->indexes)
        jet::ForEachIndexTreePage(*f.pages, index.firstPage, [&](PageNumber p) { pages.insert(p); });
  return pages;
}

class FormatOwners : public ::testing::TestWithParam<Fixture> {};

// Takes each index page through read, build and read again, then compares the two readings rather
// than the raw bytes.
TEST_P(FormatOwners, IndexPagesLaidOutAgainReadBackTheSame) {
  TABULON_REQUIRE_FIXTURE(file, GetParam().path);
  const OpenedFixture f = OpenWithPages(file, GetParam().version);
  const jet::format::Layout& layout = f.pages->layout();
  const std::set<PageNumber> indexPages = IndexPagesOf(f);
  // Without this, a file that yielded no index pages would pass with nothing checked.
  ASSERT_FALSE(indexPages.empty());
  // One buffer serves every page, so from the second build on it still holds the page before; the
  // result must not depend on a zeroed buffer.
  std::vector<std::uint8_t> rebuilt(layout.pageSize);
  for (const PageNumber n : indexPages) {
    SCOPED_TRACE("page " + std::to_string(n));
    const jet::PageRef original = f.pages->page(n);
    if ((*original)[0] != jet::kIndexNodePage && (*original)[0] != jet::kIndexLeafPage) continue;
    const jet::IndexPage page(*original, n, layout);
    const jet::IndexPageEntries read = jet::ReadIndexPageEntries(page);
    const std::vector<jet::ByteSpan> entries(read.entries.begin(), read.entries.end());
    // The last argument is true only where the original page has a shared prefix. A failed build
    // ends the test here, since the buffer would not hold this page.
    ASSERT_TRUE(jet::BuildIndexPage(rebuilt, layout, page.type(), page.owner(), entries, page.prefixLength() > 0));
    // The build is given type, owner and entries but no neighbouring pages, so the prev, next and
    // tail compared below can only come from the original through this call. It has to follow the
    // build.
    jet::KeepIndexPageHeader(rebuilt, *original, layout, true);
    const jet::IndexPage again(rebuilt, n, layout);
    const jet::IndexPageEntries reread = jet::ReadIndexPageEntries(again);
    EXPECT_EQ(reread.entries, read.entries);
    EXPECT_EQ(std::tie(reread.type, reread.prev, reread.next, reread.tail),
              std::tie(read.type, read.prev, read.next, read.tail));
    EXPECT_EQ(again.owner(), page.owner());
    // Keys and row pointers as a seek reads them, and the search over whole entries.
    for (std::size_t i = 0; i < page.size(); ++i) {
      EXPECT_EQ(again.key(i), page.key(i));
      EXPECT_EQ(again.row(i), page.row(i));
      EXPECT_EQ(again.child(i), page.child(i));
      std::vector<std::uint8_t> entry = read.entries[i];
      // On a node page the entry's last kIndexChildBytes are cut off before the search. The cut is
      // made on a copy, leaving `read.entries` whole.
      if (!page.leaf()) entry.resize(entry.size() - jet::kIndexChildBytes);
      // At most i, not exactly i: entries that are equal once cut share the first one's position,
      // so a search for the second of two may rightly stop one earlier.
      EXPECT_LE(again.entryLowerBound(entry), i);
      EXPECT_EQ(again.lowerBound(page.key(i)), page.lowerBound(page.key(i)));
    }
  }
}

// A key's place on a page, worked out plainly from the entries' whole keys: negative when
// the entry sorts before `key`, 0 when it starts with it, positive after.
int PlainCompare(const jet::IndexKey& entry, jet::ByteSpan key) {
  const std::size_t n = std::min(entry.size(), key.size());
  for (std::size_t k = 0; k < n; ++k)
    if (entry[k] != key[k]) return entry[k] < key[k] ? -1 : 1;
  // The comparison is not symmetric. Entry 7F 4A against key 7F 4A 01 gives -1, but entry 7F 4A 01
  // against key 7F 4A gives 0, because the entry starts with the key.
  return entry.size() < key.size() ? -1 : 0;
}
// Reduces a comparison to -1, 0 or 1, so that only its direction has to agree, not its size.
int Sign(int c) { return (c > 0) - (c < 0); }

// Works out each answer by a linear pass over whole keys and holds the page's own compare,
// lowerBound and upperBound to it.
TEST_P(FormatOwners, PageSearchesAgreeWithThePlainOrderOfWholeKeys) {
  TABULON_REQUIRE_FIXTURE(file, GetParam().path);
  const OpenedFixture f = OpenWithPages(file, GetParam().version);
  const jet::format::Layout& layout = f.pages->layout();
  const std::set<PageNumber> indexPages = IndexPagesOf(f);
  // Keys of other pages: they part from a page's shared prefix inside it.
  std::vector<jet::IndexKey> elsewhere;
  for (const PageNumber n : indexPages) {
    const jet::PageRef bytes = f.pages->page(n);
    if ((*bytes)[0] != jet::kIndexNodePage && (*bytes)[0] != jet::kIndexLeafPage) continue;
    const jet::IndexPage page(*bytes, n, layout);
    // An empty page has no middle key to take.
    if (page.size() > 0) elsewhere.push_back(page.key(page.size() / 2));
  }
  for (const PageNumber n : indexPages) {
    const jet::PageRef bytes = f.pages->page(n);
    if ((*bytes)[0] != jet::kIndexNodePage && (*bytes)[0] != jet::kIndexLeafPage) continue;
    SCOPED_TRACE("page " + std::to_string(n));
    const jet::IndexPage fresh(*bytes, n, layout);
    jet::IndexPage tabulated(*bytes, n, layout);
    // The same bytes are searched with and without this step, and both pages must give the same
    // answers.
    tabulated.tabulateEnds();
    std::vector<jet::IndexKey> keys;
    for (std::size_t i = 0; i < fresh.size(); ++i) keys.push_back(fresh.key(i));
    // Probes: entries' keys, their heads (inside and past the shared prefix), and keys
    // just beside them.
    std::vector<jet::IndexKey> probes = elsewhere;
    // The step keeps it to at most 24 keys a page: 100 keys give a step of 5 and 20 keys probed,
    // while fewer than 24 are all probed.
    for (std::size_t i = 0; i < keys.size(); i += 1 + keys.size() / 24) {
      const jet::IndexKey& k = keys[i];
      probes.push_back(k);
      // Cuts that are no proper head are dropped by the test below. For an empty key, size() - 1
      // wraps to a huge number and is dropped too.
      for (std::size_t cut : {std::size_t{1}, fresh.prefixLength(), fresh.prefixLength() + 1, k.size() - 1})
        if (cut > 0 && cut < k.size()) probes.emplace_back(k.begin(), k.begin() + std::ptrdiff_t(cut));
      if (!k.empty()) {
        jet::IndexKey above = k, below = k;
        // A last byte of FF would wrap to 00 and sort below the key instead of above it, so it is
        // left out; the next line does the same for 00.
        if (above.back() < 0xFF) ++above.back(), probes.push_back(above);
        if (below.back() > 0) --below.back(), probes.push_back(below);
        // With a prefix of at least 2 bytes the changed byte is never the first, so the probe
        // agrees with the page's prefix for a while before parting from it.
        if (fresh.prefixLength() > 1 && fresh.prefixLength() < k.size()) {
          jet::IndexKey inside = k;
          inside[fresh.prefixLength() / 2] ^= 0x01;  // parts from the shared prefix within it
          probes.push_back(inside);
        }
        jet::IndexKey longer = k;
        longer.push_back(0x7F);
        probes.push_back(longer);
      }
    }
    for (const jet::IndexKey& probe : probes) {
      std::size_t lower = keys.size(), upper = keys.size();
      // Walking backwards leaves the smallest matching index in each bound, or keys.size() if none
      // matches. With keys 4A, 4A 01, 4C and probe 4A, the comparisons are 0, 0, 1, so lower ends
      // at 0 and upper at 1.
      for (std::size_t i = keys.size(); i-- > 0;) {
        const int c = PlainCompare(keys[i], probe);
        if (c >= 0) lower = i;
        // A longer entry that starts with the probe compares as 0 yet sorts after it, so for the
        // upper bound it already counts as past.
        if (c > 0 || (c == 0 && keys[i].size() > probe.size())) upper = i;
      }
      // The cast gives both pointers one type; the braced list would not compile with a const and
      // a non-const pointer mixed.
      for (const jet::IndexPage* page : {&fresh, static_cast<const jet::IndexPage*>(&tabulated)}) {
        const jet::IndexPage::Probe readied = page->probe(probe);
        for (std::size_t i = 0; i < keys.size(); ++i) {
          ASSERT_EQ(Sign(page->compare(i, readied)), Sign(PlainCompare(keys[i], probe))) << "entry " << i;
          ASSERT_EQ(Sign(page->compare(i, jet::ByteSpan(probe))), Sign(PlainCompare(keys[i], probe))) << "entry " << i;
        }
        EXPECT_EQ(page->lowerBound(probe), lower);
        EXPECT_EQ(page->upperBound(probe), upper);
      }
    }
  }
}

// First checks the direct parse against the database's own view of the table, then encodes that
// parse and parses the result again.
TEST_P(FormatOwners, DefinitionsParseTheSameAfterEncoding) {
  TABULON_REQUIRE_FIXTURE(file, GetParam().path);
  const OpenedFixture f = OpenWithPages(file, GetParam().version);
  const jet::format::FileFormat& format = f.pages->format();
  for (const auto& e : f.db->catalog()) {
    if (e.kind != jet::ObjectKind::UserTable) continue;
    SCOPED_TRACE(jet::ToUtf8(e.name));
    const PageNumber first = e.tableDefPage();
    const jet::TableLayout parsed = jet::ParseTableDefinition(jet::ReadDefinitionBytes(*f.pages, first), first, format);
    const auto table = f.db->table(e.name);
    // Stops on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(parsed.columns.size(), table->columns.size());
    for (std::size_t i = 0; i < parsed.columns.size(); ++i) {
      EXPECT_EQ(parsed.columns[i].name, table->columns[i].name);
      EXPECT_EQ(parsed.columns[i].number, table->columns[i].columnNumber);
    }
    ASSERT_EQ(parsed.logicalIndexes.size(), table->indexes.size());
    for (std::size_t i = 0; i < parsed.logicalIndexes.size(); ++i)
      EXPECT_EQ(parsed.logicalIndexes[i].name, table->indexes[i].name);
    if (GetParam().version == jet::FormatVersion::Jet3) continue;  // the writer writes Jet 4 and ACE forms

    const jet::TableLayout again = jet::ParseTableDefinition(parsed.serialize(), first, format);
    EXPECT_EQ(std::tie(again.rowCount, again.nextAutoNumber, again.autoNumberFlag, again.lastComplexKey,
                       again.tableType, again.maxColumns, again.usedPages, again.freePages, again.trailer),
              std::tie(parsed.rowCount, parsed.nextAutoNumber, parsed.autoNumberFlag, parsed.lastComplexKey,
                       parsed.tableType, parsed.maxColumns, parsed.usedPages, parsed.freePages, parsed.trailer));
    // Held against the parse's varColumnCount(), not its storedVarColumns, so a file in which
    // those two differ still passes.
    EXPECT_EQ(again.storedVarColumns, parsed.varColumnCount());
    ASSERT_EQ(again.columns.size(), parsed.columns.size());
    for (std::size_t i = 0; i < parsed.columns.size(); ++i) {
      const jet::LayoutColumn& a = again.columns[i];
      const jet::LayoutColumn& b = parsed.columns[i];
      EXPECT_EQ(std::tie(a.type, a.number, a.varIndex, a.misc, a.miscExt, a.flags, a.extFlags, a.unknown, a.name),
                std::tie(b.type, b.number, b.varIndex, b.misc, b.miscExt, b.flags, b.extFlags, b.unknown, b.name));
      // The offset is compared for fixed columns only, and the length for all but long values;
      // elsewhere a difference after encoding is let through.
      if (b.fixed()) EXPECT_EQ(a.fixedOffset, b.fixedOffset);
      if (!b.longValue()) EXPECT_EQ(a.length, b.length);
    }
    ASSERT_EQ(again.realIndexes.size(), parsed.realIndexes.size());
    for (std::size_t i = 0; i < parsed.realIndexes.size(); ++i) {
      const jet::LayoutRealIndex& a = again.realIndexes[i];
      const jet::LayoutRealIndex& b = parsed.realIndexes[i];
      EXPECT_EQ(std::tie(a.usageMap, a.firstPage, a.flags, a.rowCount), std::tie(b.usageMap, b.firstPage, b.flags, b.rowCount));
      ASSERT_EQ(a.columns.size(), b.columns.size());
      for (std::size_t k = 0; k < a.columns.size(); ++k)
        EXPECT_EQ(std::tie(a.columns[k].number, a.columns[k].ascending), std::tie(b.columns[k].number, b.columns[k].ascending));
    }
    ASSERT_EQ(again.logicalIndexes.size(), parsed.logicalIndexes.size());
    for (std::size_t i = 0; i < parsed.logicalIndexes.size(); ++i) {
      const jet::LayoutLogicalIndex& a = again.logicalIndexes[i];
      const jet::LayoutLogicalIndex& b = parsed.logicalIndexes[i];
      EXPECT_EQ(std::tie(a.number, a.realNumber, a.relTableType, a.relIndex, a.relTablePage, a.cascadeUpdates,
                         a.cascadeDeletes, a.type, a.name),
                std::tie(b.number, b.realNumber, b.relTableType, b.relIndex, b.relTablePage, b.cascadeUpdates,
                         b.cascadeDeletes, b.type, b.name));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AccessFiles, FormatOwners, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so folder and extension go and other characters become
                           // underscores: "ace/indexTestV2010.accdb" gives indexTestV2010.
                           std::string name = std::filesystem::path(info.param.path).stem().string();
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
