// Text index keys in the General sort order against keys Access wrote, for Latin and
// for the other scripts of the Basic Multilingual Plane and beyond it; seeks through
// those keys; files whose sort order the engine does not encode.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "jet/general_text_key.h"
#include "jet/header.h"
#include "jet/index_key.h"
#include "jet/sql/engine.h"
#include "jet/text_key_order.h"
#include "jet/text_codec.h"
#include "jet/write/index_image.h"
#include "jet/write/session.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

namespace {

struct KeyCase {
  std::u16string text;
  const char* key;  // hex of the key bytes after the 0x7F flag byte
};

std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string TextKeyHex(std::u16string_view text) {
  jet::IndexKey key;
  jet::AppendIndexKeyColumn(key, jet::ColumnType::Text, std::u16string(text), true);
  return Hex(key.data() + 1, key.size() - 1);
}

// Entries Access wrote into the index of column `data` of Table1 and Table11 of
// Jackcess's Access-made testIndexCodes.mdb (its 2010 revision, Access 2000 format):
// accents, expansions, unprintable characters and their positions.
TEST(GeneralSortOrderKeys, EqualKeysAccessWroteForLatinText) {
  const KeyCase cases[] = {
      {u"AA", "4A4A0100"},
      {u"AA\tAA", "4A4A08034A4A0100"},
      {u"AA^AA", "4A4A2B024A4A0100"},
      {u"AA\u00BDAA", "4A4A37164A4A0100"},
      {u"AA\u00C4AA", "4A4A4A4A4A0102021300"},
      {u"AA\u00E6AA", "4A4A4A514A4A0100"},
      {u"AA\u00DFAA", "4A4A6B6B4A4A0100"},
      {u"AA\u00FFAA", "4A4A764A4A0102021300"},
      {u"AA'AA", "4A4A4A4A01010101800F068000"},
      {u"AA-'AA", "4A4A4A4A01010101800F0682800F068000"},
      {u"AA\u00ADAA", "4A4A4A4A01010101800F068300"},
      {u"\u00C1AA-\u00C1", "4A4A4A4A010E02020E0101018013068200"},
      {u"-\u00C1-\u00C1-", "4A4A010E0E01010180070682800B0682800F068200"},
      {u"-AAA-", "4A4A4A01010101800706828013068200"},
      {u"-\u00A0\u00C1--\u00C1\u00A0-", "08024A4A080201020E0E01010180070682800F0682800F06828017068200"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextKeyHex(c.text), c.key) << jet::ToUtf8(c.text);
}

// Keys of texts in many scripts, written through the writer into an ascending and a
// descending index. Each expected key is put together from the codes Access gives
// each character (Jackcess's index_codes_genleg lists, read from index entries Access
// wrote for every character "AA" + c + "AA"; surrogate halves from its computed
// codes) in the entry layout the Latin keys above show.
const KeyCase kScripts[] = {
    {u"\u6F22\u5B57\u4EEE\u540D\u4EA4\u3058\u308A\u6587", "C0B6ACACA00DA5479FBE7F137F43B6F6010202020202030101FF0280FF8000"},  // CJK ideographs and hiragana (the text of row 5 of Access-made testUnicodeCompV2003.mdb)
    {u"\u30AB\u30BF\u30AB\u30CA\u30FC", "7F0A7F1A7F0A7F224A010101FF0280FF8000"},  // katakana with a prolonged sound mark
    {u"\u3041\u3083\u304C\u30D1", "7F027F3A7F0A7F2A01020203040101A8FF0280FF8000"},  // small and voiced kana
    {u"\uD55C\uAD6D\uC5B4", "AB7582729B8B0100"},  // Hangul syllables
    {u"\u05E9\u05DC\u05D5\u05DD", "79A8799F799979A00100"},  // Hebrew
    {u"\u0645\u0631\u062D\u0628\u0627", "79C679B679B279AC79AB01080808080800"},  // Arabic
    {u"\u0928\u092E\u0938\u094D\u0924\u0947", "7A527A587A627A4E010202100E00"},  // Devanagari with virama and vowel signs
    {u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", "7D907D7E7DB07D907D0C7DB40103030303030300"},  // Thai
    {u"\u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8", "7E097DEF7E037DF77E067DFA7DF80100"},  // Georgian
    {u"\u0540\u0561\u0575\u0565\u0580\u0565\u0576", "797D796E79827972798D797279830100"},  // Armenian
    {u"\u03F0\u03B1\u1F76 \u03C4\u03CC\u03C4' \u1F10\u03B3\u1F7C \u039A\u03CD\u03F0\u03BB\u03C9\u03C0\u03B1", "7915790C07791E791A791E07790E077915791F791579167923791B790C01030202020502020202020503010101801F068000"},  // polytonic Greek, Greek Extended letters ignored (row 4 of testUnicodeCompV2003.mdb)
    {u"\u041C\u0438\u0440", "7943793B79480100"},  // Cyrillic
    {u"\u00E4\u00E4kk\u00F6si\u00E4", "4A4A5C5C646B594A01131302021302021300"},  // Latin with umlauts
    {u"\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13", "4A4C4D383A3C0100"},  // full-width Latin and digits: the keys of ABC123
    {u"\uFB01nance \u00C6sir \u0153uvre", "5359624A624D51074A516B59690764516F7169510100"},  // ligatures expand to their letters
    {u"e\u0301a\u0308", "514A010E1300"},  // combining marks after letters
    {u"\u0301a", "4A010C00"},  // a combining mark first
    {u"\u20AC100 \u00A35 \u00A59 \u20B9", "35A13836360734A7400734A948070100"},  // currency signs
    {u"\u2211\u222B\u221A\u221E\u2260", "331F33323322492D33670100"},  // mathematical operators
    {u"a\U0001F600\U0001F601a", "4AB03FB6FCB03FB6FD4A01023F3F3F3F00"},  // emoji as surrogate pairs
    {u"co-op b's", "4D646466074C6B01010101800F0682801F068000"},  // a hyphen and an apostrophe
    {u"a\uFEFFb\u1F00c", "4A4C4D0100"},  // ignored characters: byte order mark, Greek Extended
    {u"\u30AB-\u30BF", "7F0A7F1A010101FF0280FF80FF01800B068200"},  // kana and a hyphen
    {u"\uE000\uFFFD", "E6020100"},  // private use and replacement character
};

// A new database with table Words (ID Long, W Text) and `indexes` on it.
std::unique_ptr<jet::Database> WordsDatabase(const std::filesystem::path& file, std::vector<jet::NewIndex> indexes) {
  auto db = jet::Database::Open(file, {});
  jet::NewTable t;
  t.name = u"Words";
  t.columns = {writertest::Column(u"ID", jet::ColumnType::Long), writertest::Column(u"W", jet::ColumnType::Text)};
  t.indexes = std::move(indexes);
  db->createTable(t);
  return db;
}

TEST(GeneralSortOrderKeys, WriterStoresTheKeysOfEveryScript) {
  testsupport::TempDir dir;
  const auto file = writertest::NewDatabaseFile(dir, "scripts.mdb");
  std::map<std::pair<std::uint32_t, std::uint8_t>, std::size_t> caseOfRow;
  {
    auto db = WordsDatabase(file, {jet::NewIndex{u"WUp", {{u"W", true}}, false, false, false, false},
                                   jet::NewIndex{u"WDown", {{u"W", false}}, false, false, false, false}});
    for (std::size_t i = 0; i < std::size(kScripts); ++i) {
      const jet::RowId id = db->insert(u"Words", {std::int32_t(i), kScripts[i].text});
      caseOfRow[{id.page, std::uint8_t(id.slot)}] = i;
    }
  }
  writertest::ExpectClean(file);
  auto session = jet::write::Session::OpenReadOnly(file);
  const auto& layout = session->layout(u"Words");
  for (const auto& logical : layout.logicalIndexes) {
    const bool up = logical.name == u"WUp";
    const auto entries = jet::write::IndexEntriesInPageOrder(session->store(), layout.realIndexes.at(logical.realNumber).firstPage);
    ASSERT_EQ(entries.size(), std::size(kScripts));
    for (const auto& entry : entries) {
      std::uint32_t page;
      std::uint8_t slot;
      jet::write::IndexImage::RowOf(entry, page, slot);
      const KeyCase& c = kScripts[caseOfRow.at({page, slot})];
      // Descending: the flag 0x80, the ascending key inverted up to its final zero
      // (which becomes FF), then a zero.
      std::string want = c.key;
      if (!up) {
        std::string inverted;
        for (std::size_t i = 0; i + 2 < want.size(); i += 2) {
          const auto b = static_cast<std::uint8_t>(~testsupport::LeadingNumber(want.substr(i, 2), 16).value_or(0));
          inverted += Hex(&b, 1);
        }
        want = inverted + "FF00";
      }
      EXPECT_EQ(entry[0], up ? 0x7F : 0x80);
      EXPECT_EQ(Hex(entry.data() + 1, entry.size() - 5), want) << jet::ToUtf8(c.text) << (up ? " up" : " down");
    }
  }
}

// A text seek finds each of those texts, as SQL finds it, by index and by scan.
TEST(GeneralSortOrderKeys, SeeksFindTextsOfEveryScript) {
  testsupport::TempDir dir;
  const auto file = writertest::NewDatabaseFile(dir, "seek.mdb");
  auto db = WordsDatabase(file, {jet::NewIndex{u"ByW", {{u"W", true}}, false, false, false, false}});
  for (std::size_t i = 0; i < std::size(kScripts); ++i) db->insert(u"Words", {std::int32_t(i), kScripts[i].text});
  jet::sql::Engine engine(*db);
  for (std::size_t i = 0; i < std::size(kScripts); ++i) {
    std::u16string literal;
    for (char16_t ch : kScripts[i].text) literal += ch == u'\'' ? u"''" : std::u16string(1, ch);
    for (const std::u16string& where : {u"W = '" + literal + u"'", u"W & '' = '" + literal + u"'"}) {
      auto rs = engine.query(u"SELECT ID FROM Words WHERE " + where);
      ASSERT_TRUE(rs->next()) << jet::ToUtf8(where);
      EXPECT_EQ(std::get<std::int32_t>(rs->row().at(0)), std::int32_t(i)) << jet::ToUtf8(where);
    }
  }
}

// The order of the keys is the order Access gives texts: letters first, then accents;
// case and unprintable characters weigh last.
TEST(GeneralSortOrderKeys, OrderOfTexts) {
  std::vector<std::u16string> words{u"co-op", u"cook", u"\u00C4pfel", u"apple", u"Azur", u"b's", u"bat", u"easy", u"\u00C9clair", u"fun"};
  std::stable_sort(words.begin(), words.end(), [](auto& a, auto& b) { return jet::CompareGeneralText(a, b) < 0; });
  const std::vector<std::u16string> expected{u"\u00C4pfel", u"apple", u"Azur", u"bat", u"b's", u"cook", u"co-op", u"easy", u"\u00C9clair", u"fun"};
  EXPECT_EQ(words, expected);
  EXPECT_LT(jet::CompareGeneralText(u"\u00C5rhus", u"Z\u00FCrich"), 0);
  EXPECT_LT(jet::CompareGeneralText(u"\u00CEle-de-France", u"Z\u00FCrich"), 0);
  EXPECT_EQ(jet::CompareGeneralText(u"Apple", u"aPPLE  "), 0);
  EXPECT_LT(jet::CompareGeneralText(u"apple", u"\u00E4pple"), 0);
  // Beyond the 255 characters a key holds, texts still differ.
  EXPECT_LT(jet::CompareGeneralText(std::u16string(300, u'a') + u"a", std::u16string(300, u'a') + u"b"), 0);
}

// The comparison of texts (with its shortcut through the inline codes) agrees with the
// order of their keys in both editions, for texts of letters, digits, spaces,
// unprintable and accented characters, kana, ideographs, surrogate halves, ignored
// characters and letters whose 2010 codes hold a byte 01 (Georgian, Greek).
TEST(GeneralSortOrderKeys, ComparisonAgreesWithKeys) {
  using jet::general_sort_order::Edition;
  const std::u16string alphabet =
      u"aAbB09 -'^_\t~\u00E9\u00C9\u0301\u30AB\u3058\u0416\u6F22\u4E00\u9F9C\U0001F600\uFEFF\u10D0\u0385\u0D57\u00A8";
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Edition edition : {Edition::Access2000, Edition::Access2010}) {
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    auto text = [&] {
      std::u16string s;
      for (std::uint32_t n = next() % 6; n > 0; --n) s.push_back(alphabet[next() % alphabet.size()]);
      return s;
    };
    for (int i = 0; i < 20000; ++i) {
      const std::u16string a = text(), b = text();
      jet::KeyBuffer ka, kb;
      jet::AppendGeneralTextKey(ka, a, true, a.size(), edition);
      jet::AppendGeneralTextKey(kb, b, true, b.size(), edition);
      const int bytes = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
      const int byKeys = bytes != 0 ? sign(bytes) : sign(int(ka.size()) - int(kb.size()));
      ASSERT_EQ(sign(jet::CompareGeneralText(a, b, edition)), byKeys)
          << jet::ToUtf8(a) << " | " << jet::ToUtf8(b) << (edition == Edition::Access2010 ? " (2010)" : "");
    }
  }
}

// Names of tables in other scripts get catalog index entries the checker agrees with.
TEST(GeneralSortOrderKeys, TablesNamedInOtherScripts) {
  testsupport::TempDir dir;
  const auto file = writertest::NewDatabaseFile(dir, "names.mdb");
  {
    auto db = jet::Database::Open(file, {});
    for (const std::u16string name : {u"\u6F22\u5B57", u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", u"\u05E9\u05DD", u"co-op"}) {
      jet::NewTable t;
      t.name = name;
      t.columns = {writertest::Column(u"ID", jet::ColumnType::Long)};
      db->createTable(t);
      EXPECT_TRUE(db->hasTable(name));
    }
  }
  writertest::ExpectClean(file);
}

// Puts `version` into the sort order a file's header names.
void SetSortOrder(const std::filesystem::path& file, std::uint16_t language) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<std::uint8_t> page(4096);
  f.read(reinterpret_cast<char*>(page.data()), std::streamsize(page.size()));
  jet::ToggleHeaderMask(page);
  page[jet::kHeaderSortOrderOffset] = std::uint8_t(language);
  page[jet::kHeaderSortOrderOffset + 1] = std::uint8_t(language >> 8);
  jet::ToggleHeaderMask(page);
  f.seekp(0);
  f.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
}

// The header chooses the order of a file's text keys: the General order in the edition
// its sort order version names, Access 97's for its Western code page, none otherwise.
TEST(GeneralSortOrderKeys, HeaderChoosesTheTextKeyOrder) {
  using jet::FormatVersion;
  using jet::TextKeyOrder;
  struct Case {
    FormatVersion version;
    std::uint32_t sortOrder;
    std::uint8_t sortOrderVersion;
    std::uint16_t codePage;
    std::optional<TextKeyOrder> order;
  };
  const Case cases[] = {
      {FormatVersion::Jet4, 0x0409, 0, 1252, TextKeyOrder::General},
      {FormatVersion::Jet4, 0, 0, 1252, TextKeyOrder::General},  // what some writers leave
      {FormatVersion::Ace12, 0x0409, 0, 1252, TextKeyOrder::General},
      {FormatVersion::Ace14, 0x0409, 1, 1252, TextKeyOrder::General2010},
      {FormatVersion::Ace16, 0x0409, 1, 1252, TextKeyOrder::General2010},
      {FormatVersion::Ace14, 0x0419, 0, 1252, std::nullopt},  // Cyrillic
      {FormatVersion::Ace14, 0x0409, 2, 1252, std::nullopt},
      {FormatVersion::Jet3, 0x0409, 0, 1252, TextKeyOrder::General97},
      {FormatVersion::Jet3, 0x0409, 0, 1251, std::nullopt},
      {FormatVersion::Jet3, 0x0419, 0, 1252, std::nullopt},
  };
  for (const auto& c : cases) {
    jet::Header header;
    header.version = static_cast<std::uint8_t>(c.version);
    header.sortOrder = c.sortOrder;
    header.sortOrderVersion = c.sortOrderVersion;
    header.codePage = c.codePage;
    SCOPED_TRACE(jet::FormatVersionName(header.version) + " sort order " + std::to_string(c.sortOrder) + " version " +
                 std::to_string(c.sortOrderVersion) + " code page " + std::to_string(c.codePage));
    EXPECT_EQ(jet::TextKeyOrderOf(header), c.order);
    EXPECT_EQ(jet::EncodesTextKeys(header), c.order.has_value());
  }
}

// A file in a sort order the engine does not encode reads its text through scans and
// refuses changes to text indexes, naming the sort order; the checker finds it sound.
TEST(GeneralSortOrderKeys, FileOfAnotherSortOrderReadsAndRefusesTextIndexChanges) {
  testsupport::TempDir dir;
  const auto file = writertest::NewDatabaseFile(dir, "other.mdb");
  {
    auto db = WordsDatabase(file, {jet::NewIndex{u"ByW", {{u"W", true}}, false, false, false, false},
                                   jet::NewIndex{u"ByID", {{u"ID", true}}, false, false, false, false}});
    db->insert(u"Words", {std::int32_t(1), std::u16string(u"\u6F22\u5B57")});
    db->insert(u"Words", {std::int32_t(2), std::u16string(u"apple")});
  }
  SetSortOrder(file, 0x0419);
  writertest::ExpectClean(file);
  auto db = jet::Database::Open(file, {});
  EXPECT_FALSE(db->encodesTextKeys());
  jet::sql::Engine engine(*db);
  auto rs = engine.query(u"SELECT ID FROM Words WHERE W = '\u6F22\u5B57'");
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(std::get<std::int32_t>(rs->row().at(0)), 1);
  try {
    db->insert(u"Words", {std::int32_t(3), std::u16string(u"pear")});
    ADD_FAILURE() << "a text index change was accepted";
  } catch (const jet::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Cyrillic"), std::string::npos) << e.what();
  }
  auto after = engine.query(u"SELECT ID FROM Words WHERE ID = 3");
  EXPECT_FALSE(after->next());
}

}  // namespace
