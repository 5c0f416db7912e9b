#include "app/glyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace app {

namespace {

constexpr int kSize = 20;
const QColor kInk(0x30, 0x3a, 0x48);
const QColor kFolder(0xf0, 0xc0, 0x50);
const QColor kSheet(0xfb, 0xfb, 0xf8);
const QColor kBlue(0x2a, 0x6f, 0xc9);

void DrawFolder(QPainter& p) {
  QPainterPath path;
  path.moveTo(1.5, 5.5);
  path.lineTo(7.5, 5.5);
  path.lineTo(9.5, 7.5);
  path.lineTo(17.5, 7.5);
  path.lineTo(17.5, 16.5);
  path.lineTo(1.5, 16.5);
  path.closeSubpath();
  p.setPen(QPen(kInk.lighter(130), 1));
  p.setBrush(kFolder);
  p.drawPath(path);
}

void DrawSheet(QPainter& p) {
  p.setPen(QPen(kInk.lighter(150), 1));
  p.setBrush(kSheet);
  p.drawRect(QRectF(2.5, 2.5, 15, 15));
}

void DrawGridLines(QPainter& p) {
  p.fillRect(QRectF(3, 3, 14, 3), kBlue.lighter(160));
  p.setPen(QPen(kInk.lighter(220), 1));
  for (double y : {6.5, 10.5, 14.5}) p.drawLine(QPointF(3, y), QPointF(17, y));
  for (double x : {7.5, 12.5}) p.drawLine(QPointF(x, 3), QPointF(x, 17));
}

void DrawBadgeText(QPainter& p, const QString& text, const QColor& color, QRectF box) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(7);
  font.setBold(true);
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter, text);
}

void DrawInfoBadge(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(10, 10, 9, 9));
  p.setPen(QPen(Qt::white, 1.6));
  p.drawPoint(QPointF(14.5, 12.3));
  p.drawLine(QPointF(14.5, 14.2), QPointF(14.5, 17.2));
}

void DrawDrum(QPainter& p) {
  p.setPen(QPen(kInk.lighter(130), 1));
  p.setBrush(QColor(0x9c, 0xb8, 0xd8));
  p.drawRect(QRectF(2.5, 4.5, 12, 11));
  p.drawEllipse(QRectF(2.5, 12.5, 12, 5));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(3, 5, 11, 10));
  p.setPen(QPen(kInk.lighter(130), 1));
  p.setBrush(QColor(0xc8, 0xda, 0xee));
  p.drawEllipse(QRectF(2.5, 2.5, 12, 5));
}

}  // namespace

QPixmap DrawGlyph(GlyphKind kind) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (kind) {
    case GlyphKind::Open: {
      DrawFolder(p);
      p.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), 2));
      p.drawLine(QPointF(13, 1.5), QPointF(13, 8));
      p.drawLine(QPointF(10.5, 5.5), QPointF(13, 8.5));
      p.drawLine(QPointF(15.5, 5.5), QPointF(13, 8.5));
      break;
    }
    case GlyphKind::Close: {
      DrawFolder(p);
      p.setPen(QPen(QColor(0xc8, 0x30, 0x30), 2.2));
      p.drawLine(QPointF(10, 1.5), QPointF(16, 7.5));
      p.drawLine(QPointF(16, 1.5), QPointF(10, 7.5));
      break;
    }
    case GlyphKind::DatabaseInfo:
      DrawDrum(p);
      DrawInfoBadge(p);
      break;
    case GlyphKind::TableInfo:
      DrawSheet(p);
      DrawGridLines(p);
      DrawInfoBadge(p);
      break;
    case GlyphKind::Grid:
      DrawSheet(p);
      DrawGridLines(p);
      break;
    case GlyphKind::Sql:
      p.setPen(QPen(kInk.lighter(150), 1));
      p.setBrush(kSheet);
      p.drawRoundedRect(QRectF(0.5, 4.5, 19, 11), 2, 2);
      DrawBadgeText(p, QStringLiteral("SQL"), kBlue.darker(120), QRectF(0, 4, 20, 12));
      break;
    case GlyphKind::Run: {
      const QPolygonF triangle{QPointF(5, 3), QPointF(16, 10), QPointF(5, 17)};
      p.setPen(QPen(QColor(0x1f, 0x6e, 0x2a), 1));
      p.setBrush(QColor(0x3c, 0xb0, 0x4a));
      p.drawPolygon(triangle);
      break;
    }
    case GlyphKind::ExportDbf:
    case GlyphKind::ExportTabs:
      DrawSheet(p);
      p.fillRect(QRectF(3, 3, 14, 5), kind == GlyphKind::ExportDbf ? QColor(0xd0, 0x86, 0x2a)
                                                                    : QColor(0x2e, 0x8b, 0x3a));
      DrawBadgeText(p, kind == GlyphKind::ExportDbf ? QStringLiteral("dbf") : QStringLiteral("xls"),
                    kInk, QRectF(2, 8, 16, 9));
      break;
  }
  return pixmap;
}

}  // namespace app
