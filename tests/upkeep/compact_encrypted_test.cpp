// Compacting (and repairing) an encrypted file keeps it encrypted: the copy is made in
// the source's format under its protection (database key and encryption info), opens
// with the same password only, and never holds a plain page.
#include <algorithm>

#include <gtest/gtest.h>

#include "jet/crypt/encryption_info.h"
#include "jet/write/checker.h"
#include "tests/jet/encryption_support.h"
#include "tests/jet/writer_support.h"
#include "tests/upkeep/other_readers.h"
#include "tests/upkeep/own_reading.h"
#include "upkeep/compact.h"
#include "upkeep/repair.h"

namespace {

const std::u16string kPassword = u"password";
// Written before compacting; no form of them may be found in the compacted file.
const std::u16string kMarkers[] = {u"PlainMarkerQz", u"Κρυφό 秘密の行 سرّي סוד 🔐"};

// Searches raw file bytes for the text in one of two stored forms. "Pl" is 50 00 6C 00 as
// little-endian UTF-16 and 50 6C as compressed text. The short form keeps just the low byte of
// each unit, so it carries the full text only for characters below U+0100.
bool Contains(const std::vector<std::uint8_t>& haystack, std::u16string_view text, bool asUtf16) {
  std::vector<std::uint8_t> needle;
  for (char16_t c : text) {
    needle.push_back(std::uint8_t(c & 0xFF));
    if (asUtf16) needle.push_back(std::uint8_t(c >> 8));
  }
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The marker searches prove something only for markers the caller has already inserted, since a
// file that never held them passes as well.
void ExpectNoPlainText(const std::filesystem::path& file) {
  const auto bytes = writertest::FileBytes(file);
  for (const auto& marker : kMarkers) {
    EXPECT_FALSE(Contains(bytes, marker, true)) << "a plain page in " << file;
    EXPECT_FALSE(Contains(bytes, marker, false)) << "a plain page (compressed text) in " << file;
  }
  // The system catalog names this table in the file without any insert, so this search works even
  // when no marker was written.
  EXPECT_FALSE(Contains(bytes, u"MSysObjects", true)) << "a plain catalog page in " << file;
}

// An empty result means there is no mdb-reader output to compare, and callers then leave that
// comparison out. A non-zero exit status fails the test, but the lines are still returned. Sorting
// keeps row order out of the comparison.
std::vector<std::string> SortedMdbReaderLines(const std::filesystem::path& file, const std::string& password) {
  const auto theirs = encryptiontest::MdbReaderOutput(file, password);
  if (!theirs) return {};
  EXPECT_EQ(theirs->status, 0) << theirs->out;
  return upkeeptest::SortedLines(theirs->out);
}

TEST(CompactEncrypted, TheCopyKeepsFormatPasswordAndCipherAndReadsTheSameEverywhere) {
  testsupport::TempDir dir;
  const auto fixtures = encryptiontest::EncryptedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no encrypted fixtures (set TABULON_FIXTURES)";
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.filename().string());
    const auto source = dir.copy(fixture);
    {
      // The inner block lets go of the writable database before the raw bytes are read and the
      // file is opened again.
      auto db = jet::Database::Open(source, {false, kPassword});
      for (const auto& marker : kMarkers) db->insert(u"Table1", {jet::Value(), jet::Value(marker)});
    }
    // Checked before compacting, so a plain page left by the insert is not taken for a fault of
    // the copy.
    ExpectNoPlainText(source);
    const auto out = dir.path() / ("compacted-" + fixture.filename().string());
    upkeep::Compact(source, out, kPassword);

    ExpectNoPlainText(out);
    for (const auto& problem : jet::write::CheckDatabase(out, kPassword).problems) ADD_FAILURE() << problem;
    EXPECT_THROW(jet::Database::Open(out, {true, u""}), jet::PasswordError);
    // This differs from the real password only in the case of its first letter.
    EXPECT_THROW(jet::Database::Open(out, {true, u"Password"}), jet::PasswordError);
    const auto before = jet::Database::Open(source, {true, kPassword});
    const auto after = jet::Database::Open(out, {true, kPassword});
    EXPECT_EQ(after->formatName(), before->formatName());
    EXPECT_EQ(upkeeptest::OwnRows(*after), upkeeptest::OwnRows(*before));
    // RC4 CryptoAPI gets a fresh salt (so fresh page keys); agile keeps its key.
    const auto infoBefore = jet::crypt::ReadEncryptionInfo(encryptiontest::HeaderPage(source));
    const auto infoAfter = jet::crypt::ReadEncryptionInfo(encryptiontest::HeaderPage(out));
    // The kind of encryption found in the source picks the check. std::get throws if the copy
    // holds another kind, so each branch also proves that the cipher family was kept.
    if (const auto* rc4 = std::get_if<jet::crypt::CryptoApiRc4Info>(&infoBefore))
      EXPECT_NE(std::get<jet::crypt::CryptoApiRc4Info>(infoAfter).salt, rc4->salt);
    else
      EXPECT_EQ(std::get<jet::crypt::AgileInfo>(infoAfter).keyData.salt, std::get<jet::crypt::AgileInfo>(infoBefore).keyData.salt);
    // mdb-reader decrypts both with the password and reads the same rows.
    const auto theirs = SortedMdbReaderLines(out, "password");
    // The checks above need no external reader; from here on the output of mdb-reader is required.
    if (theirs.empty()) continue;
    EXPECT_EQ(theirs, SortedMdbReaderLines(source, "password"));
    // Two equal outputs could both lack the inserted rows, so each marker is also looked for by
    // itself.
    for (const auto& marker : kMarkers)
      EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(), [&](const std::string& line) {
        return line.find(jet::ToUtf8(marker)) != std::string::npos;
      })) << jet::ToUtf8(marker);
  }
}

TEST(CompactEncrypted, InPlaceTheFileStaysEncryptedAndTakesChanges) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/agileEncryptedV2010.accdb");
  testsupport::TempDir dir;
  const auto file = dir.copy(fixture);
  // Read beforehand, because compacting in place leaves no separate source to compare with.
  const auto rows = upkeeptest::OwnRows(file, kPassword);
  upkeep::Compact(file, std::nullopt, kPassword);
  // This comparison has to come before the insert below, which adds a row.
  EXPECT_EQ(upkeeptest::OwnRows(file, kPassword), rows);
  EXPECT_THROW(jet::Database::Open(file, {true, u""}), jet::PasswordError);
  {
    auto db = jet::Database::Open(file, {false, kPassword});
    // A row written after compacting must be encrypted too, which shows that the file still works
    // as an encrypted database for later changes.
    db->insert(u"Table1", {jet::Value(), jet::Value(kMarkers[1])});
  }
  ExpectNoPlainText(file);
  for (const auto& problem : jet::write::CheckDatabase(file, kPassword).problems) ADD_FAILURE() << problem;
}

TEST(CompactEncrypted, ARepairedCopyIsEncryptedToo) {
  TABULON_REQUIRE_FIXTURE(fixture, "ace/passwordV2010.accdb");
  testsupport::TempDir dir;
  const auto source = dir.copy(fixture);
  {
    auto db = jet::Database::Open(source, {false, kPassword});
    // The markers go in before the repair, so the search of the repaired file has known text to
    // look for.
    for (const auto& marker : kMarkers) db->insert(u"Table1", {jet::Value(), jet::Value(marker)});
  }
  const auto out = dir.path() / "repaired.accdb";
  upkeep::Repair(source, out, kPassword);
  ExpectNoPlainText(out);
  EXPECT_THROW(jet::Database::Open(out, {true, u""}), jet::PasswordError);
  // Nothing was damaged in this source, so the repair has to bring over every row.
  EXPECT_EQ(upkeeptest::OwnRows(out, kPassword), upkeeptest::OwnRows(source, kPassword));
  const auto theirs = SortedMdbReaderLines(out, "password");
  if (!theirs.empty()) EXPECT_EQ(theirs, SortedMdbReaderLines(source, "password"));
}

// The format is the source's too: an ACE file stays one (with its sort order edition),
// an Access 97 file becomes Jet 4, and a Jet 4 "encoded" database keeps its database key.
TEST(CompactEncrypted, AceStaysAceAccess97BecomesJet4AndAnEncodedJet4FileStaysEncoded) {
  // Without this fixture the whole test is skipped, including the ACE and Access 97 parts; a
  // missing fixture of those parts leaves out only its own checks.
  TABULON_REQUIRE_FIXTURE(jet4, "jet4/testV2000.mdb");
  testsupport::TempDir dir;
  for (const char* name : {"ace/testV2007.accdb", "ace/testV2010.accdb"}) {
    SCOPED_TRACE(name);
    const auto ace = testsupport::Fixture(name);
    if (!ace) continue;
    const auto aceOut = dir.path() / ace->filename();
    upkeep::Compact(*ace, aceOut, u"");
    // Each copy is compared with its own source, so a 2007 file and a 2010 file must each keep
    // their own format name and key order.
    const auto before = jet::Database::Open(*ace, {true, u""}), after = jet::Database::Open(aceOut, {true, u""});
    EXPECT_EQ(after->formatName(), before->formatName());
    EXPECT_EQ(after->textKeyOrder(), before->textKeyOrder());
    EXPECT_EQ(upkeeptest::OwnRows(*after), upkeeptest::OwnRows(*before));
  }

  // Access 97 files are not written: their copy is a Jet 4 file.
  if (const auto jet3 = testsupport::Fixture("jet3/testV1997.mdb")) {
    const auto jet3Out = dir.path() / "jet3-out.mdb";
    upkeep::Compact(*jet3, jet3Out, u"");
    EXPECT_EQ(jet::Database::Open(jet3Out, {true, u""})->formatName(), "Access 2000-2003 (Jet 4)");
    EXPECT_EQ(upkeeptest::OwnRows(jet3Out), upkeeptest::OwnRows(*jet3));
  }

  // The encoded file is made from the plain fixture, so that fixture can serve as the reference
  // for the mdbtools comparison at the end.
  const auto encoded = encryptiontest::EncodeJet4(dir, jet4, "encoded.mdb", 0x5A17C0DEu);
  const auto jetOut = dir.path() / "encoded-out.mdb";
  upkeep::Compact(encoded, jetOut, u"");
  // No markers were inserted here, so the catalog name is the text that would give away a plain
  // page.
  EXPECT_FALSE(Contains(writertest::FileBytes(jetOut), u"MSysObjects", true)) << "plain pages in the copy";
  EXPECT_EQ(upkeeptest::OwnRows(jetOut), upkeeptest::OwnRows(encoded));
  writertest::ExpectClean(jetOut);
  // The copy is compared with the plain fixture rather than the encoded file: equal rows show that
  // an independent reader can decode the copy and finds the original data.
  if (testsupport::HaveProgram("mdb-export")) EXPECT_EQ(upkeeptest::MdbtoolsRows(jetOut), upkeeptest::MdbtoolsRows(jet4));
}

}  // namespace
