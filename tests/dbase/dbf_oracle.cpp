#include "tests/dbase/dbf_oracle.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/fixtures.h"

namespace dbftest {
namespace fs = std::filesystem;

RawHeader ReadRawHeader(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RawHeader h;
  h.fileSize = bytes.size();
  if (bytes.size() < 32) return h;
  auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  h.version = u8(0);
  h.recordCount = u8(4) | (u8(5) << 8) | (u8(6) << 16) | (static_cast<std::uint32_t>(u8(7)) << 24);
  h.headerSize = static_cast<std::uint16_t>(u8(8) | (u8(9) << 8));
  h.recordSize = static_cast<std::uint16_t>(u8(10) | (u8(11) << 8));
  h.languageDriver = u8(29);
  const std::uint64_t end = h.headerSize + std::uint64_t(h.recordCount) * h.recordSize;
  h.endMarkLast = bytes.size() == end + 1 && bytes[end] == 0x1A;
  h.terminatorInPlace = h.headerSize > 0 && h.headerSize <= bytes.size() && bytes[h.headerSize - 1] == 0x0D;
  return h;
}

std::optional<ReaderOutput> ReadWithDbffile(const fs::path& file, std::string& skipReason) {
  if (!testsupport::HaveProgram("node")) {
    skipReason = "program missing: node";
    return std::nullopt;
  }
  const fs::path script = testsupport::SourceDir() / "tests/node/read_dbf.js";
  const auto result = testsupport::RunCommand("node '" + script.string() + "' '" + file.string() + "' 2>&1");
  if (result.status == 3) {
    skipReason = "npm module dbffile missing (cd tests/node && npm install)";
    return std::nullopt;
  }
  ReaderOutput out;
  if (result.status != 0) {
    out.error = result.out.empty() ? "reader failed" : result.out;
    return out;
  }
  std::istringstream lines(result.out);
  std::string line;
  std::getline(lines, out.fieldsLine);
  std::getline(lines, line);
  out.count = static_cast<std::uint32_t>(std::stoul(line.substr(line.find('\t') + 1)));
  while (std::getline(lines, line)) out.records.push_back(line);
  return out;
}

}  // namespace dbftest
