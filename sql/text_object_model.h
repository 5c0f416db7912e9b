#pragma once
// The operations of the SQL editor's text document that keyword colouring uses.
//
// How to wire (app/): implement TextDocument on the editor's QTextDocument and return
// it from the editor (or null when the editor has no document). Positions count UTF-16
// code units from 0, a paragraph end (block separator) taking one position, so
// TextLength() is QTextDocument::characterCount() - 1. Freeze/Unfreeze stop and resume
// redrawing (e.g. blockSignals/setUpdatesEnabled on the viewport). Undo(tomSuspend) ..
// Undo(tomResume) brackets changes that must not enter the undo history: apply
// the colour with QTextCursor::mergeCharFormat while QTextDocument::isUndoRedoEnabled
// is off, or with an undo-less format change, never moving the widget's own cursor.
// TextRange::SetForeColor gets a colour 0x00BBGGRR.
#include <cstdint>
#include <memory>

namespace sql {

constexpr std::int32_t tomSuspend = -9999995;
constexpr std::int32_t tomResume = -9999994;

class TextRange {
 public:
  virtual ~TextRange() = default;
  // Positions first up to but not including last.
  virtual void SetRange(std::int32_t first, std::int32_t last) = 0;
  // The character code at the range's start; false when the read gives nothing.
  virtual bool GetChar(std::int32_t& code) = 0;
  virtual void SetForeColor(std::uint32_t color) = 0;
};

class TextDocument {
 public:
  virtual ~TextDocument() = default;
  virtual void Freeze() = 0;
  virtual void Unfreeze() = 0;
  virtual void Undo(std::int32_t count) = 0;  // tomSuspend or tomResume
  virtual std::int32_t TextLength() = 0;
  virtual std::unique_ptr<TextRange> Range(std::int32_t first, std::int32_t last) = 0;
};

}  // namespace sql
