#include "dbase/dbf_file.h"

#include <fcntl.h>

#include <array>
#include <cstring>
#include <ctime>
#include <string>

#include "dbase/error.h"

namespace dbase {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr char kVersionNoMemo = 0x03;
constexpr char kHeaderTerminator = 0x0D;
constexpr char kEndMark = 0x1A;
constexpr unsigned char kLanguageDriverCp1251 = 0xC9;
constexpr std::size_t kCountOffset = 4;
constexpr std::size_t kLanguageDriverOffset = 29;

void PutU16(char* p, unsigned v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

unsigned GetU16(const char* p) {
  return static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Year since 1900, month, day of today (local time).
std::array<char, 3> Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1), static_cast<char>(local.tm_mday)};
}

bool IsSupportedType(char t) {
  return t == 'C' || t == 'D' || t == 'L' || t == 'N' || t == 'F';
}

}  // namespace

void DbfFile::computeLayout() {
  offsets_.clear();
  std::size_t offset = 1;  // deletion flag
  for (const Field& f : fields_) {
    offsets_.push_back(offset);
    offset += f.width;
  }
  recordSize_ = offset;
  headerSize_ = kHeaderSize + kDescriptorSize * fields_.size() + 1;
  buffer_.assign(recordSize_ + 1, ' ');
}

std::uint64_t DbfFile::endOfRecords() const {
  return headerSize_ + static_cast<std::uint64_t>(recordCount_) * recordSize_;
}

DbfFile DbfFile::Create(const std::filesystem::path& path, std::vector<Field> fields) {
  if (fields.empty()) throw Error("a table needs at least one column", text::ErrorKind::NoColumns);
  if (fields.size() > kMaxFields)
    throw Error("a table can have at most " + std::to_string(kMaxFields) + " columns, not " + std::to_string(fields.size()),
                text::ErrorKind::TooManyColumns, {"", std::to_string(kMaxFields)});
  DbfFile dbf;
  dbf.fields_ = std::move(fields);
  dbf.computeLayout();
  if (dbf.recordSize_ > 0xFFFF) throw Error("the columns need more than 65535 bytes per record", text::ErrorKind::RowTooLarge);

  std::vector<char> header(dbf.headerSize_ + 1, 0);
  header[0] = kVersionNoMemo;
  const auto today = Today();
  std::memcpy(&header[1], today.data(), today.size());
  PutU32(&header[kCountOffset], 0);
  PutU16(&header[8], static_cast<unsigned>(dbf.headerSize_));
  PutU16(&header[10], static_cast<unsigned>(dbf.recordSize_));
  header[kLanguageDriverOffset] = static_cast<char>(kLanguageDriverCp1251);
  char* d = &header[kHeaderSize];
  for (const Field& f : dbf.fields_) {
    std::memcpy(d, f.name.data(), std::min(f.name.size(), kMaxFieldNameLength));
    d[11] = static_cast<char>(f.type);
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
    d += kDescriptorSize;
  }
  header[dbf.headerSize_ - 1] = kHeaderTerminator;
  header[dbf.headerSize_] = kEndMark;

  // O_EXCL: an existing file is never touched.
  const int flags = O_RDWR | O_CREAT | O_EXCL;
  try {
    dbf.file_ = FileHandle(path, flags, "cannot create the table file");
  } catch (const Error&) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
      throw Error("the table file " + path.filename().string() + " already exists", text::ErrorKind::FileExists,
                  path.string());
    throw;
  }
  try {
    dbf.file_.writeAt(0, header);
  } catch (const Error&) {
    dbf.file_ = FileHandle();
    std::error_code ec;
    std::filesystem::remove(path, ec);  // half a header is no table
    throw;
  }
  dbf.dateWritten_ = true;
  dbf.headerMap_ = HeaderMap(dbf.file_.descriptor(), kHeaderSize);
  return dbf;
}

DbfFile DbfFile::Open(const std::filesystem::path& path) {
  DbfFile dbf;
  dbf.file_ = FileHandle(path, O_RDWR, "cannot open the table file");
  const std::string name = path.filename().string();
  auto bad = [&name](const std::string& why) {
    return Error("the table file " + name + " is not a dBASE table we can write: " + why, text::ErrorKind::DbaseFile, name);
  };

  std::array<char, kHeaderSize> header{};
  if (!dbf.file_.readAt(0, header)) throw bad("it is shorter than a header");
  const auto version = static_cast<unsigned char>(header[0]);
  if ((version & 0x07) != 0x03) throw bad("unknown version byte " + std::to_string(version));
  if (version & 0x80) throw bad("it has a memo file");
  const std::size_t headerSize = GetU16(&header[8]);
  const std::size_t recordSize = GetU16(&header[10]);
  if (headerSize < kHeaderSize + 1) throw bad("header size too small");

  std::vector<char> descriptors(headerSize - kHeaderSize);
  if (!dbf.file_.readAt(kHeaderSize, descriptors)) throw bad("the field descriptors are cut short");
  std::size_t pos = 0;
  while (pos < descriptors.size() && descriptors[pos] != kHeaderTerminator) {
    if (pos + kDescriptorSize > descriptors.size()) throw bad("the field descriptors are cut short");
    const char* d = &descriptors[pos];
    Field f;
    f.name.assign(d, strnlen(d, kMaxFieldNameLength + 1));
    if (f.name.size() > kMaxFieldNameLength) f.name.resize(kMaxFieldNameLength);
    if (!IsSupportedType(d[11])) throw bad(std::string("unsupported field type '") + d[11] + "'");
    f.type = static_cast<FieldType>(d[11]);
    f.width = static_cast<std::uint8_t>(d[16]);
    f.decimals = static_cast<std::uint8_t>(d[17]);
    if (f.width == 0) throw bad("a field of width 0");
    dbf.fields_.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (pos >= descriptors.size()) throw bad("no header terminator");
  if (dbf.fields_.empty()) throw bad("no fields");
  dbf.computeLayout();
  dbf.headerSize_ = headerSize;  // writers may pad the header after the terminator
  if (dbf.recordSize_ != recordSize) throw bad("record size does not match its fields");
  dbf.recordCount_ = GetU32(&header[kCountOffset]);
  if (dbf.file_.size() < dbf.endOfRecords()) throw bad("fewer records than its header counts");
  dbf.headerMap_ = HeaderMap(dbf.file_.descriptor(), kHeaderSize);
  return dbf;
}

void DbfFile::writeDateOfUpdate() {
  const auto today = Today();
  file_.writeAt(1, today);
  dateWritten_ = true;
}

void DbfFile::Append(std::span<const char> record) {
  if (record.size() != recordSize_) throw Error("internal: record of wrong size", text::ErrorKind::Internal);
  if (recordCount_ == 0xFFFFFFFFu) throw Error("the table is full", text::ErrorKind::DbaseTableFull);
  if (!dateWritten_) writeDateOfUpdate();
  const std::uint64_t at = endOfRecords();
  std::memcpy(buffer_.data(), record.data(), recordSize_);
  buffer_[recordSize_] = kEndMark;
  try {
    file_.writeAt(at, buffer_);
  } catch (const Error&) {
    // Put the end mark back where it was and drop what a partial write left.
    try {
      const char mark = kEndMark;
      file_.writeAt(at, std::span<const char>(&mark, 1));
      file_.truncate(at + 1);
    } catch (const Error&) {
    }
    throw;
  }
  writeCount(recordCount_ + 1);
  ++recordCount_;
}

void DbfFile::writeCount(std::uint32_t count) {
  std::array<char, 4> bytes{};
  PutU32(bytes.data(), count);
  if (headerMap_.mapped())
    std::memcpy(headerMap_.bytes() + kCountOffset, bytes.data(), bytes.size());
  else
    file_.writeAt(kCountOffset, bytes);
}

}  // namespace dbase
