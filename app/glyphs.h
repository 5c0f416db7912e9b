#pragma once
// The pictures of the toolbar buttons, drawn at start (20 x 20 pixels).
#include <QPixmap>

namespace app {

enum class GlyphKind {
  Open,         // a folder with an arrow: open a database
  Close,        // a folder with a cross: close it
  DatabaseInfo, // a database drum with an "i"
  TableInfo,    // a table sheet with an "i"
  Grid,         // a table sheet with a grid
  Sql,          // the letters "SQL"
  Run,          // a green triangle
  ExportDbf,    // a sheet with "dbf"
  ExportTabs,   // a sheet with "xls"
};

QPixmap DrawGlyph(GlyphKind kind);

}  // namespace app
