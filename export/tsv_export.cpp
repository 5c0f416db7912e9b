#include "export/tsv_export.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "data/field.h"
#include "export/record_walk.h"
#include "text/exception.h"
#include "text/trim.h"

namespace exports {

namespace fs = std::filesystem;

namespace {

// A file written under a temporary name and moved over the target on Commit();
// removed when abandoned.
class ReplacingFile {
 public:
  explicit ReplacingFile(fs::path target) : target_(std::move(target)) {
    std::random_device rd;
    temp_ = target_;
    temp_ += ".tmp" + std::to_string(rd());
    out_.rdbuf()->pubsetbuf(buffer_, sizeof buffer_);
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_) Fail("Не могу создать файл ", errno);
  }
  ~ReplacingFile() {
    if (committed_) return;
    out_.close();
    std::error_code ec;
    fs::remove(temp_, ec);
  }
  std::ostream& stream() { return out_; }
  void Commit() {
    out_.flush();
    if (!out_) Fail("Не могу записать файл ", errno);
    out_.close();
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) Fail("Не могу записать файл ", ec.value());
    committed_ = true;
  }

 private:
  [[noreturn]] void Fail(const char* what, int error) {
    throw text::Exception(text::ErrorKind::FileWrite, std::string(what) + target_.string() + ": " + std::strerror(error),
                          target_.string(), error);
  }
  fs::path target_, temp_;
  char buffer_[1 << 16];
  std::ofstream out_;
  bool committed_ = false;
};

}  // namespace

void WriteTabSeparated(data::TDataSet& table, std::ostream& out) {
  // Lines are made in one buffer, handed to the stream about 256 KB at a time.
  constexpr std::size_t kBlock = 1 << 18;
  std::string block;
  block.reserve(kBlock + (1 << 12));
  const int fieldCount = table.FieldCount();
  table.First();
  while (!table.Eof()) {
    for (int i = 0; i < fieldCount; ++i) {
      if (i > 0) block.push_back('\t');
      const std::size_t at = block.size();
      data::AppendValueAnsi(block, table.Fields().Fields(i).Value());
      text::TrimTail(block, at);
    }
    block += "\r\n";
    if (block.size() >= kBlock) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
    table.Next();
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void ExportTableToTsv(ExportView& view, data::TADOTable& table) {
  fs::path path;
  if (!view.ExecuteSaveDialog({"xls", "", "xls files (*.xls)|*.xls",
                               "Save as TEXT file with TAB (xls extension)"},
                              path))
    return;
  if (!table.Active()) {
    view.ShowMessage("Error! ADOTable not active!");
    return;
  }
  ReplacingFile file(path);
  {
    RecordWalk walk(table, view);
    WriteTabSeparated(table, file.stream());
  }
  file.Commit();
}

}  // namespace exports
