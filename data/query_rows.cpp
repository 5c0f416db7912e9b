#include "data/query_rows.h"

#include <limits>

#include "data/engine_errors.h"

namespace data {

SourceColumn SourceColumnOf(const jet::sql::ResultColumn& c) {
  SourceColumn column;
  column.name = c.name;
  column.type = c.type;
  column.size = c.size;
  column.precision = c.precision;
  column.scale = c.scale;
  column.autoNumber = c.autoNumber;
  return column;
}

QueryRows::QueryRows(Run run, Hold hold) : run_(std::move(run)), hold_(std::move(hold)) {
  rerun();
  for (const jet::sql::ResultColumn& c : result_->columns()) columns_.push_back(SourceColumnOf(c));
  nullRow_.resize(columns_.size());
}

QueryRows::~QueryRows() = default;

void QueryRows::rerun() {
  // The old result goes first: its compiled statement returns to the engine for this run.
  result_.reset();
  position_ = 0;
  ended_ = false;
  result_ = WithDatabaseErrors([&] { return run_(); });
}

void QueryRows::readTo(int recNo) {
  // The current row of an ended result is gone: reading it again needs a new run.
  if (!result_ || recNo < position_ || (ended_ && recNo <= position_)) rerun();
  WithDatabaseErrors([&] {
    while (!ended_ && position_ < recNo) {
      if (!result_->next()) {
        ended_ = true;
        count_ = position_;
        break;
      }
      ++position_;
    }
  });
}

bool QueryRows::hasRecord(int recNo) {
  if (recNo < 1) return false;
  if (count_) return recNo <= *count_;
  readTo(recNo);
  return !ended_ && position_ == recNo;
}

int QueryRows::recordCount() {
  if (!count_) {
    if (!result_) rerun();  // the last run failed
    const std::int64_t n = WithDatabaseErrors([&] { return result_->count(); });
    count_ = static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max()));
  }
  return *count_;
}

const RowSource::Row& QueryRows::row(int recNo) {
  if (recNo < 1) return nullRow_;
  if (recNo != position_ || ended_) readTo(recNo);
  if (ended_ || position_ != recNo) return nullRow_;
  return result_->row();
}

std::shared_ptr<void> QueryRows::holdState() {
  return hold_ ? WithDatabaseErrors([&] { return hold_(); }) : nullptr;
}

}  // namespace data
