#pragma once
// An information view that records what the reports do to it.
#include <map>
#include <vector>

#include "reports/info_view.h"

namespace reportstest {

class FakeInfoView : public reports::InfoView {
 public:
  std::map<reports::Panel, bool> visible{{reports::Panel::Panel3, true},
                                         {reports::Panel::Panel4, true},
                                         {reports::Panel::Panel5, true}};
  text::AnsiString memo3;
  int speedButton6 = -1;  // -1 untouched, 0 disabled, 1 enabled
  std::vector<std::string> calls;

  void SetPanelVisible(reports::Panel panel, bool show) override {
    visible[panel] = show;
    calls.push_back(std::string(show ? "show " : "hide ") + Name(panel));
  }
  text::AnsiString Memo3Text() const override { return memo3; }
  void SetMemo3Text(const text::AnsiString& t) override { memo3 = t; }
  void ClearMemo3() override { memo3.clear(); }
  void AddMemo3Line(const text::AnsiString& line) override { memo3 += line + "\r\n"; }
  void SetSpeedButton6Enabled(bool enabled) override { speedButton6 = enabled ? 1 : 0; }

  bool AnyPanelVisible() const {
    for (const auto& [panel, shown] : visible)
      if (shown) return true;
    return false;
  }

 private:
  static const char* Name(reports::Panel p) {
    switch (p) {
      case reports::Panel::Panel3: return "Panel3";
      case reports::Panel::Panel4: return "Panel4";
      default: return "Panel5";
    }
  }
};

}  // namespace reportstest
