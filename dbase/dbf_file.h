#pragma once
// A dBASE IV table file (.dbf, no memo) open for appending records:
//   32-byte header (version 0x03, date of last update, record count, header size,
//   record size, language driver 0xC9 = Windows-1251), one 32-byte descriptor per
//   field, the terminator 0x0D, the records (deletion flag + fields), the end mark 0x1A.
// The record count in the header is brought up to date by every append, so another
// reader sees a complete file after each call. The count is stored through a shared
// mapping of the header (the same page cache other readers read), which saves a write
// call per record.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "dbase/field.h"
#include "dbase/file_handle.h"
#include "dbase/header_map.h"

namespace dbase {

class DbfFile {
 public:
  // Creates a new file; refuses an existing one. Field names must already be valid.
  static DbfFile Create(const std::filesystem::path& path, std::vector<Field> fields);
  // Opens an existing file written by a dBASE III/IV writer (C, D, L, N and F fields).
  static DbfFile Open(const std::filesystem::path& path);

  const std::vector<Field>& fields() const { return fields_; }
  // Offset of each field inside a record (the deletion flag is byte 0).
  const std::vector<std::size_t>& offsets() const { return offsets_; }
  std::size_t recordSize() const { return recordSize_; }
  std::uint32_t recordCount() const { return recordCount_; }

  // Appends one record (recordSize() bytes, deletion flag first), then the end mark,
  // then the new count in the header. On a write failure the file is put back as it was.
  void Append(std::span<const char> record);

 private:
  DbfFile() = default;
  void computeLayout();
  std::uint64_t endOfRecords() const;
  void writeDateOfUpdate();

  void writeCount(std::uint32_t count);

  FileHandle file_;
  HeaderMap headerMap_;  // after file_: unmapped before the file closes
  std::vector<Field> fields_;
  std::vector<std::size_t> offsets_;
  std::size_t headerSize_ = 0;
  std::size_t recordSize_ = 0;
  std::uint32_t recordCount_ = 0;
  bool dateWritten_ = false;
  std::vector<char> buffer_;  // record + end mark, reused between appends
};

}  // namespace dbase
