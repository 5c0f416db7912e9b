#include "app/speed_button.h"

namespace app {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
  setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TSpeedButton::SetHint(const QString& hint) {
  hint_ = hint;
  UpdateToolTip();
}

void TSpeedButton::SetShowHint(bool show) {
  showHint_ = show;
  UpdateToolTip();
}

void TSpeedButton::SetGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  setIcon(QIcon(glyph));
  setIconSize(glyph.size() / glyph.devicePixelRatio());
}

void TSpeedButton::UpdateToolTip() { setToolTip(showHint_ ? hint_ : QString()); }

}  // namespace app
