#pragma once
// What the tests know about a .dbf file from outside the driver: the raw header bytes
// (read here) and the fields and records as the independent reader npm dbffile sees
// them (tests/node/read_dbf.js).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dbftest {

struct RawHeader {
  std::uint8_t version = 0;
  std::uint32_t recordCount = 0;
  std::uint16_t headerSize = 0;
  std::uint16_t recordSize = 0;
  std::uint8_t languageDriver = 0;
  std::uint64_t fileSize = 0;
  bool endMarkLast = false;       // the byte after the last record is 0x1A and ends the file
  bool terminatorInPlace = false;  // 0x0D right before the first record
};

RawHeader ReadRawHeader(const std::filesystem::path& file);

// The reader's output (see read_dbf.js), or nullopt with `skipReason` set when node or
// dbffile is missing. A file the reader refuses gives its error text in `error`.
struct ReaderOutput {
  std::string fieldsLine;              // "FIELDS\tname:type:size:dec..."
  std::uint32_t count = 0;
  std::vector<std::string> records;    // one line per record
  std::string error;                   // non-empty when the reader failed
};
std::optional<ReaderOutput> ReadWithDbffile(const std::filesystem::path& file, std::string& skipReason);

}  // namespace dbftest

// Reads `file` with dbffile into `var`, skipping the test when the reader is not there.
#define DBF_READ_OR_SKIP(var, file)                                     \
  std::string var##_skip;                                               \
  auto var##_opt = ::dbftest::ReadWithDbffile(file, var##_skip);        \
  if (!var##_opt) GTEST_SKIP() << var##_skip;                           \
  const ::dbftest::ReaderOutput& var = *var##_opt
