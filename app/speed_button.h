#pragma once
// A toolbar button with the speed button's settings: a tag, a hint (shown as a tool tip
// only when hints are on for it), a glyph, and a down state inside an exclusive group.
#include <QPixmap>
#include <QToolButton>

namespace app {

class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TSpeedButton(QWidget* parent);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  const QPixmap& Glyph() const { return glyph_; }
  void SetGlyph(const QPixmap& glyph);
  bool Down() const { return isChecked(); }

 private:
  void UpdateToolTip();

  int tag_ = 0;
  QString hint_;
  bool showHint_ = true;
  QPixmap glyph_;
};

}  // namespace app
