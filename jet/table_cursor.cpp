/*
 * Walks a table's rows page by page, in the order of a page list that is either given or read from
 * the table's usage map. next() finds the next live row and keeps only a view of its bytes; row()
 * and column() decode from that view on demand and cache the result. Both need a preceding next()
 * that returned true, and the next call overwrites the values they returned by reference.
 */
#include "jet/table_cursor.h"

#include <algorithm>
#include <stdexcept>

#include "jet/format/data_page.h"
#include "jet/column_set.h"
#include "jet/row_reader.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

class StorageCursor final : public TableCursor {
 public:
  StorageCursor(const PageFile& file, const TableDef& table, std::vector<PageNumber> pages)
      : file_(file),
        table_(table),
        decoder_(file, table),
        pages_(std::move(pages)),
        columnsDecoded_(table.columns.size()),
        row_(table.columns.size()) {}

  bool next() override {
    decoded_ = false;
    columnsDecoded_.clear();
    holder_ = {};
    while (true) {
      if (page_) {
        while (slot_ < page_->rowCount()) {
          // Advancing before the checks lets every continue move on: with slots 0 to 2 and slot 1
          // deleted, the walk yields 0, then 2.
          const std::uint16_t s = slot_++;
          const RowSlot rs = page_->slot(s);
          if (rs.deleted) continue;
          // An overflow row keeps the id of this slot, even though its bytes are found through
          // LocateRow.
          current_ = RowId{page_->number(), s};
          if (rs.overflow) {
            auto bytes = LocateRow(file_, table_, current_, holder_);
            if (!bytes) continue;
            bytes_ = *bytes;
          } else {
            bytes_ = page_->bytes(rs);
          }
          return true;
        }
        page_.reset();
      }
      if (pageIndex_ >= pages_.size()) return false;
      const PageNumber n = pages_[pageIndex_++];
      // pageIndex_ is already past n, so for pages 5, 8, 9 the first read passes 8 and 9 as those
      // still to come.
      PageRef p = file_.pageOfWalk(n, std::span(pages_).subspan(pageIndex_));
      if (!HoldsRowsOf(*p, n, table_.page, table_.name)) continue;
      DataPage dp(std::move(p), n, file_.layout());
      page_.emplace(std::move(dp));
      slot_ = 0;
    }
  }
  RowId rowId() const override { return current_; }
  // Decoded on first use: a walk that only counts rows or collects their ids reads the
  // pages and nothing more.
  const std::vector<Value>& row() const override {
    if (!decoded_) {
      decoder_.decode(bytes_, row_);
      decoded_ = true;
    }
    return row_;
  }
  const Value& column(std::size_t k) const override {
    if (decoded_) return row_.at(k);
    if (k >= row_.size()) throw std::out_of_range("column index");
    if (!columnsDecoded_.contains(k)) {
      decoder_.decodeColumn(bytes_, k, row_[k]);
      columnsDecoded_.insert(k);
    }
    return row_[k];
  }

 private:
  // Held by reference, so the file and table must outlive the cursor.
  const PageFile& file_;
  const TableDef& table_;
  RowDecoder decoder_;
  std::vector<PageNumber> pages_;
  std::size_t pageIndex_ = 0;
  std::optional<DataPage> page_;
  std::uint16_t slot_ = 0;
  RowId current_;
  PageRef holder_;   // keeps the page of an overflow row
  ByteSpan bytes_;   // the current row's bytes, on page_ or holder_
  mutable bool decoded_ = false;              // the whole row
  mutable ColumnSet columnsDecoded_;  // single columns, when not the whole row
  // Not cleared between rows: an entry is current only if decoded_ or columnsDecoded_ says so.
  mutable std::vector<Value> row_;
};

}  // namespace

std::unique_ptr<TableCursor> OpenStorageCursor(const PageFile& file, const TableDef& table) {
  return std::make_unique<StorageCursor>(file, table, ReadUsageMap(file, table.usedPagesMap));
}

std::unique_ptr<TableCursor> OpenStorageCursor(const PageFile& file, const TableDef& table,
                                               std::vector<PageNumber> pages) {
  return std::make_unique<StorageCursor>(file, table, std::move(pages));
}

}  // namespace jet
