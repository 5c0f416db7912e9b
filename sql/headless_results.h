#pragma once
// The results window without a window, for the command line and benchmarks: only the
// lines RunSql writes (AddLine, left to the subclass) and the error box's text count;
// colours, cursors, fonts, focus and the run button are ignored.
#include "sql/results_view.h"

namespace sql {

class HeadlessResults : public ResultsView, public RunControls {
 public:
  void Clear() override {}
  void SetColor(TColor) override {}
  void SetCursor(TCursor) override {}
  void SetFontSize(int) override {}
  void Repaint() override {}
  void SetFocus() override {}
  void SetRunEnabled(bool) override {}
  void ShowMessage(const text::AnsiString& message) override { message_ = message; }

  // The last error box text of a run, empty when there was none.
  const text::AnsiString& Message() const { return message_; }

 private:
  text::AnsiString message_;
};

}  // namespace sql
