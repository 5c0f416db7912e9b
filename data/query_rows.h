#pragma once
// The rows of a row-returning statement, read forward as the dataset walks them. Going
// back runs the statement again and reads forward to the record; the record count is
// counted once, when first asked.
#include <functional>
#include <memory>
#include <optional>

#include "data/row_source.h"
#include "jet/sql/engine.h"

namespace data {

// A result column as the data layer describes it.
SourceColumn SourceColumnOf(const jet::sql::ResultColumn& column);

class QueryRows : public RowSource {
 public:
  using Run = std::function<std::unique_ptr<jet::sql::ResultSet>()>;
  // What keeps the database in one committed state (RowSource::holdState); none: nothing.
  using Hold = std::function<std::shared_ptr<void>()>;
  explicit QueryRows(Run run, Hold hold = {});
  ~QueryRows() override;

  bool hasRecord(int recNo) override;
  int recordCount() override;
  const Row& row(int recNo) override;
  std::shared_ptr<void> holdState() override;

 private:
  void rerun();
  void readTo(int recNo);

  Run run_;
  Hold hold_;
  std::unique_ptr<jet::sql::ResultSet> result_;
  int position_ = 0;            // record number of the result's current row
  bool ended_ = false;
  std::optional<int> count_;
  Row nullRow_;
};

}  // namespace data
