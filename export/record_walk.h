#pragma once
// A walk over every record of a dataset with the grid hidden: remembers the current
// record, hides the grid, and on leaving (also by an exception) sets the record back
// and shows the grid again. The records are those of one committed state of the file.
#include "data/dataset.h"
#include "export/export_view.h"

namespace exports {

class RecordWalk {
 public:
  RecordWalk(data::TDataSet& dataset, ExportView& view)
      : dataset_(dataset), view_(view), recNo_(dataset.RecNo()), state_(dataset.HoldState()) {
    view_.SetGridVisible(false);
    try {
      dataset_.First();  // posts a pending edit, which the engine may refuse
    } catch (...) {
      Restore();
      throw;
    }
  }
  ~RecordWalk() { Restore(); }
  RecordWalk(const RecordWalk&) = delete;
  RecordWalk& operator=(const RecordWalk&) = delete;

  // Sets the record back and shows the grid (once).
  void Restore() {
    if (restored_) return;
    restored_ = true;
    try {
      if (recNo_ > 0) dataset_.SetRecNo(recNo_);
    } catch (...) {
      // The dataset failed already; the original failure is the one to report.
    }
    view_.SetGridVisible(true);
  }

 private:
  data::TDataSet& dataset_;
  ExportView& view_;
  int recNo_;
  std::shared_ptr<void> state_;
  bool restored_ = false;
};

}  // namespace exports
