// Encrypted files stay encrypted when written: the page store enciphers every page it
// commits (the journal keeps the pages as stored). Access 2007-2019 files are written
// here on the page store level; Jet 4 encoded databases through the whole engine.
#include <algorithm>

#include <gtest/gtest.h>

#include "jet/write/checker.h"
#include "tests/jet/encryption_support.h"
#include "tests/jet/mdb_export_oracle.h"
#include "tests/jet/writer_support.h"

namespace {

using namespace encryptiontest;
using readertest::DumpLines;
using readertest::OpenFixture;
using writertest::FileBytes;

bool Contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::vector<std::uint8_t> Utf16(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(std::uint8_t(c & 0xFF));
    out.push_back(std::uint8_t(c >> 8));
  }
  return out;
}

// Deciphering every page and enciphering it again gives back the bytes Access wrote:
// our ciphers are Access's, page for page.
TEST(EncryptedWrites, ReencipheredPagesAreTheBytesAccessWrote) {
  testsupport::TempDir dir;
  const auto files = EncryptedFixtures();
  if (files.empty()) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto copy = dir.copy(file);
    const auto cipher = CipherOf(copy, u"password");
    ASSERT_TRUE(cipher);
    RewritePages(copy, cipher, cipher);
    EXPECT_EQ(FileBytes(copy), FileBytes(file));
    // Without the cipher on the way out, the pages are stored plain, and the plain
    // bytes differ from the stored ones everywhere but page 0.
    RewritePages(copy, cipher, nullptr);
    const auto plain = FileBytes(copy), stored = FileBytes(file);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + jet::kPageSize, stored.begin()));
    EXPECT_FALSE(std::equal(plain.begin() + jet::kPageSize, plain.begin() + 2 * jet::kPageSize,
                            stored.begin() + jet::kPageSize));
  }
}

// A row's text changed in place on its data page through the page store of an
// encrypted file: the file keeps no plain copy of it, and both readers see the change.
TEST(EncryptedWrites, ChangedPagesOfAnEncryptedAceFileGoOutEnciphered) {
  TABULON_REQUIRE_FIXTURE(file, "ace/passwordV2010.accdb");
  testsupport::TempDir dir;
  const auto copy = dir.copy(file);
  const auto cipher = CipherOf(copy, u"password");
  {
    auto store = jet::write::PageStore::OpenForWriting(copy);
    ASSERT_TRUE(store);
    store->beginWrite();
    store->setCipher(cipher);
    int changed = 0;
    for (std::uint32_t page = 1; page < store->pageCount(); ++page) {
      const std::uint8_t* p = store->read(page);
      for (const auto& text : {Utf16(u"Three"), std::vector<std::uint8_t>{'T', 'h', 'r', 'e', 'e'}}) {
        auto at = std::search(p, p + jet::kPageSize, text.begin(), text.end());
        if (at == p + jet::kPageSize || p[0] != 0x01) continue;  // data pages only
        std::uint8_t* w = store->modify(page);
        w[at - p + (text.size() == 5 ? 4 : 8)] = 'a';  // "Threa"
        ++changed;
      }
    }
    ASSERT_EQ(changed, 1);
    store->commit();
  }
  const auto bytes = FileBytes(copy);
  EXPECT_FALSE(Contains(bytes, Utf16(u"Threa")));
  EXPECT_FALSE(Contains(bytes, {'T', 'h', 'r', 'e', 'a'}));
  const auto db = OpenFixture(copy, u"password");
  EXPECT_EQ(DumpLines(*db, *db->table(u"Table1")), (std::vector<std::string>{"1\tOne", "2\tTwo", "3\tThrea"}));
  if (const auto theirs = MdbReaderOutput(copy, "password")) {
    EXPECT_EQ(theirs->status, 0) << theirs->out;
    EXPECT_NE(theirs->out.find("3\tThrea\n"), std::string::npos) << theirs->out;
  }
}

// Rows and definitions changed through the engine in both kinds of encrypted ACE files
// (agile AES and RC4 CryptoAPI): the checker and mdb-reader (which decrypts them; mdbtools
// cannot) read the changes, and no text written, short or long, plain or compressed,
// is found in the file's bytes.
TEST(EncryptedWrites, RowAndDefinitionChangesToEncryptedAceFilesStayEnciphered) {
  testsupport::TempDir dir;
  const auto files = EncryptedFixtures();
  if (files.empty()) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
  const std::u16string inserted = u"Inserted 挿入された行 Κρυφό", updated = u"Updated سرّي סוד 🔐",
                       latin = u"PlainLatinMarkerQz", noted = u"नोट ข้อความ 메모";
  const std::u16string longMemo = [] {
    std::u16string memo;
    for (int i = 0; i < 600; ++i) memo += u"長い秘密のメモ ";
    return memo;
  }();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto copy = dir.copy(file);
    {
      jet::Database::OpenOptions options;
      options.password = u"password";
      auto db = jet::Database::Open(copy, options);
      ASSERT_FALSE(db->readOnly()) << db->readOnlyReason();
      db->insert(u"Table1", {jet::Value(), jet::Value(inserted)});
      db->insert(u"Table1", {jet::Value(), jet::Value(latin)});
      const auto table = db->table(u"Table1");
      std::vector<jet::RowId> ids;
      for (auto cursor = db->scan(*table); cursor->next();) ids.push_back(cursor->rowId());
      ASSERT_EQ(ids.size(), 5u);
      db->update(u"Table1", ids[1], {jet::Value(std::int32_t(2)), jet::Value(updated)});
      db->remove(u"Table1", ids[0]);
      jet::NewTable notes{u"Notes", {}, {}};
      auto id = writertest::Column(u"ID", jet::ColumnType::Long);
      id.autoNumber = true;
      notes.columns = {id, writertest::Column(u"Note", jet::ColumnType::Text, 100),
                       writertest::Column(u"Body", jet::ColumnType::Memo)};
      notes.indexes = {jet::NewIndex{u"PrimaryKey", {{u"ID", true}}, true, true, false, true},
                       jet::NewIndex{u"Note", {{u"Note", true}}, false, false, false, false}};
      db->createTable(notes);
      db->insert(u"Notes", {jet::Value(), jet::Value(noted), jet::Value(longMemo)});
      db->addColumn(u"Notes", writertest::Column(u"Extra", jet::ColumnType::Text, 20));
    }
    const auto bytes = FileBytes(copy);
    for (const auto& text : {inserted, updated, latin, noted, std::u16string(u"長い秘密のメモ")})
      EXPECT_FALSE(Contains(bytes, Utf16(text))) << jet::ToUtf8(text);
    EXPECT_FALSE(Contains(bytes, std::vector<std::uint8_t>(latin.begin(), latin.end())));
    EXPECT_FALSE(Contains(bytes, Utf16(u"Extra"))) << "a plain definition page";
    for (const auto& problem : jet::write::CheckDatabase(copy, u"password").problems) ADD_FAILURE() << problem;

    const auto db = OpenFixture(copy, u"password");
    const std::vector<std::string> expected{"2\t" + jet::ToUtf8(updated), "3\tThree", "4\t" + jet::ToUtf8(inserted),
                                            "5\t" + jet::ToUtf8(latin)};
    EXPECT_EQ(DumpLines(*db, *db->table(u"Table1")), expected);
    EXPECT_EQ(DumpLines(*db, *db->table(u"Notes")),
              (std::vector<std::string>{"1\t" + jet::ToUtf8(noted) + "\t" + jet::ToUtf8(longMemo) + "\t\\N"}));
    if (const auto theirs = MdbReaderOutput(copy, "password")) {
      EXPECT_EQ(theirs->status, 0) << theirs->out;
      std::string table1 = "TABLE Table1\nCOLUMNS ID\tData\n";
      for (const auto& line : expected) table1 += line + "\n";
      EXPECT_NE(theirs->out.find(table1), std::string::npos) << theirs->out;
      EXPECT_NE(theirs->out.find("TABLE Notes\nCOLUMNS ID\tNote\tBody\tExtra\n1\t" + jet::ToUtf8(noted) + "\t" +
                                 jet::ToUtf8(longMemo) + "\t\\N\n"),
                std::string::npos)
          << theirs->out.substr(0, 2000);
    }
    EXPECT_THROW((void)OpenFixture(copy, u"wrong"), jet::PasswordError);
  }
}

// Jet 4 "encoded" databases: pages RC4-enciphered under the header's database key.
// mdbtools and mdb-reader both decode them, so they check what we write.
TEST(EncryptedWrites, EncodedJet4DatabaseReadsAndTakesChangesEncoded) {
  TABULON_REQUIRE_FIXTURE(plain, "jet4/testV2000.mdb");
  testsupport::TempDir dir;
  const auto encoded = EncodeJet4(dir, plain, "encoded.mdb", 0x5A17C0DEu);
  EXPECT_NE(FileBytes(encoded), FileBytes(plain));
  {
    const auto db = OpenFixture(encoded);
    const auto original = OpenFixture(plain);
    for (const auto& name : readertest::UserTables(*original)) {
      SCOPED_TRACE(jet::ToUtf8(name));
      EXPECT_EQ(DumpLines(*db, *db->table(name)), DumpLines(*original, *original->table(name)));
      if (testsupport::HaveProgram("mdb-export"))
        EXPECT_EQ(readertest::MdbExportLines(encoded, jet::ToUtf8(name)),
                  readertest::MdbExportLines(plain, jet::ToUtf8(name)));
    }
  }
  // A change through the engine: committed enciphered, the file stays consistent.
  const std::u16string marker = u"暗号化された行 Ω";
  {
    jet::Database::OpenOptions options;
    auto db = jet::Database::Open(encoded, options);
    ASSERT_FALSE(db->readOnly()) << db->readOnlyReason();
    const auto table = db->table(u"Table1");
    std::vector<jet::Value> row(table->columns.size());
    row[0] = jet::Value(marker);
    db->insert(u"Table1", row);
  }
  EXPECT_FALSE(Contains(FileBytes(encoded), Utf16(marker)));
  for (const auto& problem : jet::write::CheckDatabase(encoded).problems) ADD_FAILURE() << problem;
  const auto db = OpenFixture(encoded);
  const auto lines = DumpLines(*db, *db->table(u"Table1"));
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(jet::ToUtf8(marker), 0) == 0; }),
            lines.end());
  if (testsupport::HaveProgram("mdb-export")) {
    const auto theirs = readertest::MdbExportLines(encoded, "Table1");
    EXPECT_EQ(theirs.size(), lines.size());
  }
  if (const auto theirs = MdbReaderOutput(encoded)) EXPECT_NE(theirs->out.find(jet::ToUtf8(marker)), std::string::npos) << theirs->out;
}

// Encoding and a Jet 4 database password together: the password still guards the file.
TEST(EncryptedWrites, EncodedJet4DatabaseKeepsItsPassword) {
  TABULON_REQUIRE_FIXTURE(locked, "jet4/passwordV2000.mdb");
  TABULON_REQUIRE_FIXTURE(twin, "jet4/nopasswordV2000.mdb");
  testsupport::TempDir dir;
  const auto encoded = EncodeJet4(dir, locked, "encoded-locked.mdb", 0x0BADF00Du);
  const auto db = OpenFixture(encoded, u"password");
  const auto plain = OpenFixture(twin);
  EXPECT_EQ(DumpLines(*db, *db->table(u"Table1")), DumpLines(*plain, *plain->table(u"Table1")));
  EXPECT_THROW((void)OpenFixture(encoded), jet::PasswordError);
  EXPECT_THROW((void)OpenFixture(encoded, u"Password"), jet::PasswordError);
  // Opened with its password for changes, it takes them: nothing keeps it read-only.
  const std::u16string marker = u"符号化 Ω";
  {
    jet::Database::OpenOptions options;
    options.password = u"password";
    auto writable = jet::Database::Open(encoded, options);
    ASSERT_FALSE(writable->readOnly()) << writable->readOnlyReason();
    EXPECT_EQ(writable->readOnlyReason(), "");
    const auto table = writable->table(u"Table1");
    std::vector<jet::Value> row(table->columns.size());
    for (std::size_t i = 0; i < row.size(); ++i)
      if (table->columns[i].type == jet::ColumnType::Text) {
        row[i] = jet::Value(marker);
        break;
      }
    writable->insert(u"Table1", row);
  }
  EXPECT_FALSE(Contains(FileBytes(encoded), Utf16(marker)));
  for (const auto& problem : jet::write::CheckDatabase(encoded, u"password").problems) ADD_FAILURE() << problem;
  const auto reread = OpenFixture(encoded, u"password");
  const auto lines = DumpLines(*reread, *reread->table(u"Table1"));
  EXPECT_EQ(lines.size(), DumpLines(*plain, *plain->table(u"Table1")).size() + 1);
}

}  // namespace
