#include "jet/row_id_cursor.h"

#include <algorithm>
#include <stdexcept>

#include "jet/column_set.h"
#include "jet/row_reader.h"

namespace jet {

namespace {

class RowIdCursor final : public TableCursor {
 public:
  RowIdCursor(const PageFile& file, const TableDef& table, std::vector<RowId> ids)
      : file_(file),
        table_(table),
        decoder_(file, table),
        ids_(std::move(ids)),
        columnsDecoded_(table.columns.size()),
        row_(table.columns.size()) {}

  bool next() override {
    if (next_ >= ids_.size()) return false;
    current_ = ids_[next_++];
    located_ = decoded_ = false;
    holder_ = {};
    return true;
  }
  RowId rowId() const override { return current_; }
  const std::vector<Value>& row() const override {
    if (!decoded_) {
      if (const auto bytes = locate()) decoder_.decode(*bytes, row_);
      else std::fill(row_.begin(), row_.end(), Value{});
      decoded_ = true;
    }
    return row_;
  }
  const Value& column(std::size_t k) const override {
    if (decoded_) return row_.at(k);
    if (k >= row_.size()) throw std::out_of_range("column index");
    const auto bytes = locate();
    if (!columnsDecoded_.contains(k)) {
      if (bytes) decoder_.decodeColumn(*bytes, k, row_[k]);
      else row_[k] = Value{};
      columnsDecoded_.insert(k);
    }
    return row_[k];
  }

 private:
  std::optional<ByteSpan> locate() const {
    if (!located_) {
      columnsDecoded_.clear();
      bytes_ = LocateRow(file_, table_, current_, holder_);
      located_ = true;
    }
    return bytes_;
  }

  const PageFile& file_;
  const TableDef& table_;
  RowDecoder decoder_;
  std::vector<RowId> ids_;
  std::size_t next_ = 0;
  RowId current_;
  mutable PageRef holder_;               // keeps the current row's page
  mutable std::optional<ByteSpan> bytes_;
  mutable bool located_ = false;
  mutable bool decoded_ = false;              // the whole row
  mutable ColumnSet columnsDecoded_;  // single columns, when not the whole row
  mutable std::vector<Value> row_;
};

}  // namespace

std::unique_ptr<TableCursor> OpenRowIdCursor(const PageFile& file, const TableDef& table, std::vector<RowId> ids) {
  return std::make_unique<RowIdCursor>(file, table, std::move(ids));
}

}  // namespace jet
