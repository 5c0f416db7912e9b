#include "jet/index_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "jet/byte_io.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

// Compares the first bytes of `key` with all of `prefix`: 0 when the key starts with it.
int ComparePrefix(const IndexKey& key, const IndexKey& prefix) {
  const std::size_t n = std::min(key.size(), prefix.size());
  if (const int c = n ? std::memcmp(key.data(), prefix.data(), n) : 0) return c;
  return key.size() < prefix.size() ? -1 : 0;
}

}  // namespace

std::vector<IndexEntry> ReadIndexPage(const PageBuffer& page, PageNumber number) {
  const bool leaf = page[0] == kIndexLeafPage;
  if (!leaf && page[0] != kIndexNodePage)
    ThrowDamaged("page " + std::to_string(number) + " is not an index page");
  const std::size_t tail = leaf ? 4 : 8;
  const std::size_t prefixLength = U16(page, kIndexPrefixLengthOffset);
  std::vector<IndexEntry> entries;
  std::vector<std::uint8_t> prefix;
  std::size_t start = 0;
  for (std::size_t i = 0; i < kIndexEntryMaskSize; ++i) {
    const std::uint8_t mask = page[kIndexEntryMaskOffset + i];
    if (!mask) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(mask & (1u << bit))) continue;
      const std::size_t end = i * 8 + static_cast<std::size_t>(bit);
      if (end <= start || kIndexFirstEntryOffset + end > kPageSize)
        ThrowDamaged("index page " + std::to_string(number) + " has bad entry bounds");
      const ByteSpan raw = ByteSpan(page).subspan(kIndexFirstEntryOffset + start, end - start);
      std::vector<std::uint8_t> bytes;
      if (entries.empty()) {
        if (prefixLength > raw.size()) ThrowDamaged("index page " + std::to_string(number) + " has a bad prefix");
        prefix.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(prefixLength));
        bytes.assign(raw.begin(), raw.end());
      } else {
        bytes = prefix;
        bytes.insert(bytes.end(), raw.begin(), raw.end());
      }
      if (bytes.size() < tail) ThrowDamaged("index page " + std::to_string(number) + " has a short entry");
      IndexEntry e;
      const std::size_t keyLength = bytes.size() - tail;
      const std::size_t rp = keyLength;
      // Row pointers and child pages are big-endian in index entries.
      e.row.page = (static_cast<std::uint32_t>(bytes[rp]) << 16) | (bytes[rp + 1] << 8) | bytes[rp + 2];
      e.row.slot = bytes[rp + 3];
      if (!leaf)
        e.child = (static_cast<std::uint32_t>(bytes[rp + 4]) << 24) | (bytes[rp + 5] << 16) |
                  (bytes[rp + 6] << 8) | bytes[rp + 7];
      bytes.resize(keyLength);
      e.key = std::move(bytes);
      entries.push_back(std::move(e));
      start = end;
    }
  }
  return entries;
}

IndexKey IndexKeyOf(const TableDef& table, const IndexDef& index, std::span<const Value> values) {
  if (values.size() > index.columns.size())
    throw Error("more key values than index columns for index " + ToUtf8(index.name));
  IndexKey key;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int c = table.columnIndexByNumber(index.columns[i].columnNumber);
    if (c < 0) ThrowDamaged("an index names a missing column");
    AppendIndexKeyColumn(key, table.columns[static_cast<std::size_t>(c)].type, values[i],
                         index.columns[i].ascending);
  }
  return key;
}

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range) {
  const IndexKey lower = IndexKeyOf(table, index, range.lower);
  const IndexKey upper = IndexKeyOf(table, index, range.upper);
  std::vector<RowId> out;
  const std::uint32_t pageLimit = file.pageCount();
  std::unordered_set<PageNumber> visited;
  auto visit = [&](PageNumber n) {
    if (!visited.insert(n).second || visited.size() > pageLimit) ThrowDamaged("an index loops");
    return file.page(n);
  };

  // Down to the first leaf that may hold the lower bound.
  PageNumber current = index.firstPage;
  PageRef page = visit(current);
  if ((*page)[0] == kDataPageTypeForEmptyIndex) return out;
  while ((*page)[0] == kIndexNodePage) {
    const std::vector<IndexEntry> entries = ReadIndexPage(*page, current);
    if (entries.empty()) return out;
    auto it = entries.begin();
    if (!lower.empty())
      it = std::find_if(entries.begin(), entries.end(),
                        [&](const IndexEntry& e) { return ComparePrefix(e.key, lower) >= 0; });
    if (it == entries.end()) --it;
    current = it->child;
    page = visit(current);
  }
  // Along the leaves in key order.
  while (true) {
    const std::vector<IndexEntry> entries = ReadIndexPage(*page, current);
    for (const IndexEntry& e : entries) {
      if (!lower.empty()) {
        const int c = ComparePrefix(e.key, lower);
        if (c < 0 || (c == 0 && !range.lowerInclusive)) continue;
      }
      if (!upper.empty()) {
        const int c = ComparePrefix(e.key, upper);
        if (c > 0 || (c == 0 && !range.upperInclusive)) return out;
      }
      out.push_back(e.row);
    }
    const PageNumber next = U32(*page, kIndexNextPageOffset);
    if (next == 0) return out;
    current = next;
    page = visit(current);
    if ((*page)[0] != kIndexLeafPage) ThrowDamaged("an index leaf chain leads to page " + std::to_string(next));
  }
}

}  // namespace jet
