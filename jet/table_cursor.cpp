#include "jet/table_cursor.h"

#include "jet/data_page.h"
#include "jet/row_reader.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

class StorageCursor final : public TableCursor {
 public:
  StorageCursor(const PageFile& file, const TableDef& table)
      : file_(file), table_(table), decoder_(file, table), pages_(ReadUsageMap(file, table.usedPagesMap)) {}

  bool next() override {
    while (true) {
      if (page_) {
        while (slot_ < page_->rowCount()) {
          const std::uint16_t s = slot_++;
          const RowSlot rs = page_->slot(s);
          if (rs.deleted) continue;
          current_ = RowId{page_->number(), s};
          if (rs.overflow) {
            PageRef holder;
            auto bytes = LocateRow(file_, table_, current_, holder);
            if (!bytes) continue;
            decoder_.decode(*bytes, row_);
          } else {
            decoder_.decode(page_->bytes(rs), row_);
          }
          return true;
        }
        page_.reset();
      }
      if (pageIndex_ >= pages_.size()) return false;
      const PageNumber n = pages_[pageIndex_++];
      PageRef p = file_.page(n);
      if (!DataPage::IsDataPage(*p)) continue;
      DataPage dp(std::move(p), n);
      if (dp.owner() != table_.page) continue;  // long-value or another table's page
      page_.emplace(std::move(dp));
      slot_ = 0;
    }
  }
  RowId rowId() const override { return current_; }
  const std::vector<Value>& row() const override { return row_; }

 private:
  const PageFile& file_;
  const TableDef& table_;
  RowDecoder decoder_;
  std::vector<PageNumber> pages_;
  std::size_t pageIndex_ = 0;
  std::optional<DataPage> page_;
  std::uint16_t slot_ = 0;
  RowId current_;
  std::vector<Value> row_;
};

}  // namespace

std::unique_ptr<TableCursor> OpenStorageCursor(const PageFile& file, const TableDef& table) {
  return std::make_unique<StorageCursor>(file, table);
}

}  // namespace jet
