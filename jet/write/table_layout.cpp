/*
 * Loads a table's definition from its chain of pages and writes it back. Reading records which
 * pages the definition occupies; writing reuses that list, growing or shrinking it to the new
 * size. Pages given up are only reported, so the caller has to free them.
 */
#include "jet/write/table_layout.h"

#include <algorithm>

#include "jet/write/page_store.h"

namespace jet::write {

TableLayout ReadTableLayout(PageStore& store, std::uint32_t page) {
  std::vector<std::uint32_t> pages;
  const ByteVec bytes =
      JoinDefinitionPages(page, [&](PageNumber n) { return ByteSpan(store.read(n), kPageSize); }, &pages);
  // The writer's files have Jet 4's layouts, names in UCS-2.
  TableLayout t = ParseTableDefinition(bytes, page, format::FileFormat{});
  t.pages = std::move(pages);
  return t;
}

void WriteTableLayout(PageStore& store, TableLayout& layout,
                      const std::function<std::uint32_t()>& allocate,
                      std::vector<std::uint32_t>& freed) {
  ByteVec bytes = layout.serialize();
  constexpr std::size_t kBody = kPageSize - kTdefContinuationHeader;
  // The first page holds kPageSize bytes, later ones kBody each, rounded up: one byte too many
  // already takes a second page.
  std::size_t pagesNeeded = 1 + (bytes.size() > kPageSize ? (bytes.size() - kPageSize + kBody - 1) / kBody : 0);
  if (layout.pages.empty()) layout.pages.push_back(layout.page);
  while (layout.pages.size() < pagesNeeded) layout.pages.push_back(allocate());
  while (layout.pages.size() > pagesNeeded) {
    freed.push_back(layout.pages.back());
    layout.pages.pop_back();
  }
  std::size_t pos = 0;
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    std::uint8_t* p = store.modify(layout.pages[i]);
    std::fill(p, p + kPageSize, 0);
    std::size_t start = (i == 0) ? 0 : kTdefContinuationHeader;
    std::size_t n = std::min(kPageSize - start, bytes.size() - pos);
    std::copy_n(bytes.begin() + long(pos), n, p + start);
    if (i == 0) {
      pos = n;
    } else {
      pos += n;
    }
    // Written after the copy, because on the first page the copied bytes cover these header fields
    // too.
    p[0] = kTableDefinitionPage;
    p[1] = 0x01;
    Put16(p + 2, std::uint32_t(kPageSize - start - n));
    Put32(p + kTdefNextPageOffset, i + 1 < layout.pages.size() ? layout.pages[i + 1] : 0);
  }
}

}  // namespace jet::write
