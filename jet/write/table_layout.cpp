#include "jet/write/table_layout.h"

#include <algorithm>

#include "jet/error.h"
#include "jet/write/page_store.h"

namespace jet::write {
namespace {

constexpr std::size_t kHeaderSize = 63;   // through the free-pages pointer
constexpr std::size_t kColumnBlock = 25;
constexpr std::size_t kRealIndexBlock = 52;
constexpr std::size_t kLogicalIndexBlock = 28;

// Reads bounded fields from the joined definition bytes.
class Reader {
 public:
  Reader(const ByteVec& b, std::uint32_t page) : b_(b), page_(page) {}
  void need(std::size_t pos, std::size_t n) const {
    if (pos + n > b_.size())
      throw Error(text::ErrorKind::Damaged, "damaged table definition on page " + std::to_string(page_));
  }
  std::uint8_t u8(std::size_t pos) const { need(pos, 1); return b_[pos]; }
  std::uint16_t u16(std::size_t pos) const { need(pos, 2); return Get16(&b_[pos]); }
  std::uint32_t u32(std::size_t pos) const { need(pos, 4); return Get32(&b_[pos]); }
  std::u16string name(std::size_t& pos) const {
    std::uint16_t len = u16(pos);
    pos += 2;
    need(pos, len);
    std::u16string s;
    for (std::size_t i = 0; i + 1 < len; i += 2) s.push_back(char16_t(Get16(&b_[pos + i])));
    pos += len;
    return s;
  }
 private:
  const ByteVec& b_;
  std::uint32_t page_;
};

char16_t Fold(char16_t c) {
  if (c >= u'a' && c <= u'z') return char16_t(c - 32);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
  return c;
}

}  // namespace

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

int TableLayout::fixedSize() const {
  int size = 0;
  for (auto& c : columns)
    if (c.fixed()) size = std::max(size, c.fixedOffset + c.length);
  return size;
}

int TableLayout::varColumnCount() const {
  return int(std::count_if(columns.begin(), columns.end(), [](auto& c) { return !c.fixed(); }));
}

const LayoutColumn* TableLayout::columnByNumber(std::uint16_t number) const {
  for (auto& c : columns)
    if (c.number == number) return &c;
  return nullptr;
}

const LayoutColumn* TableLayout::columnByName(std::u16string_view name) const {
  for (auto& c : columns)
    if (SameName(c.name, name)) return &c;
  return nullptr;
}

TableLayout ReadTableLayout(PageStore& store, std::uint32_t page) {
  TableLayout t;
  t.page = page;
  ByteVec b;
  std::uint32_t next = page;
  while (next != 0) {
    if (t.pages.size() > 1000 || std::find(t.pages.begin(), t.pages.end(), next) != t.pages.end())
      throw Error(text::ErrorKind::Damaged, "damaged table definition on page " + std::to_string(page));
    const std::uint8_t* p = store.read(next);
    if (p[0] != 0x02) throw Error(text::ErrorKind::Damaged, "page " + std::to_string(next) + " is not a table definition");
    t.pages.push_back(next);
    if (b.empty())
      b.assign(p, p + kPageSize);
    else
      b.insert(b.end(), p + 8, p + kPageSize);
    next = Get32(p + 4);
  }
  Reader r(b, page);
  t.rowCount = r.u32(16);
  t.nextAutoNumber = r.u32(20);
  t.autoNumberFlag = r.u8(24);
  t.lastComplexKey = r.u32(28);
  t.tableType = r.u8(40);
  t.maxColumns = r.u16(41);
  std::uint16_t columnCount = r.u16(45);
  std::uint32_t logicalCount = r.u32(47);
  std::uint32_t realCount = r.u32(51);
  t.usedPages = r.u32(55);
  t.freePages = r.u32(59);
  if (logicalCount > 1000 || realCount > 1000)
    throw Error(text::ErrorKind::Damaged, "damaged table definition on page " + std::to_string(page));
  std::size_t pos = kHeaderSize;
  t.realIndexes.resize(realCount);
  for (auto& ri : t.realIndexes) {
    ri.rowCount = r.u32(pos + 4);
    pos += 12;
  }
  t.columns.resize(columnCount);
  for (auto& c : t.columns) {
    r.need(pos, kColumnBlock);
    c.type = ColumnType(r.u8(pos));
    c.number = r.u16(pos + 5);
    c.varIndex = r.u16(pos + 7);
    c.misc = r.u16(pos + 11);
    c.miscExt = r.u16(pos + 13);
    c.flags = r.u8(pos + 15);
    c.extFlags = r.u8(pos + 16);
    c.unknown = r.u32(pos + 17);
    c.fixedOffset = r.u16(pos + 21);
    c.length = r.u16(pos + 23);
    pos += kColumnBlock;
  }
  for (auto& c : t.columns) c.name = r.name(pos);
  for (auto& ri : t.realIndexes) {
    r.need(pos, kRealIndexBlock);
    for (int k = 0; k < 10; ++k) {
      std::uint16_t number = r.u16(pos + 4 + 3 * k);
      if (number == 0xFFFF) continue;
      ri.columns.push_back({number, (r.u8(pos + 6 + 3 * k) & 0x01) != 0});
    }
    ri.usageMap = r.u32(pos + 34);
    ri.firstPage = r.u32(pos + 38);
    ri.flags = r.u8(pos + 46);
    pos += kRealIndexBlock;
  }
  t.logicalIndexes.resize(logicalCount);
  for (auto& li : t.logicalIndexes) {
    r.need(pos, kLogicalIndexBlock);
    li.number = r.u32(pos + 4);
    li.realNumber = r.u32(pos + 8);
    li.relTableType = r.u8(pos + 12);
    li.relIndex = std::int32_t(r.u32(pos + 13));
    li.relTablePage = r.u32(pos + 17);
    li.cascadeUpdates = r.u8(pos + 21);
    li.cascadeDeletes = r.u8(pos + 22);
    li.type = r.u8(pos + 23);
    if (li.realNumber >= realCount)
      throw Error(text::ErrorKind::Damaged, "damaged table definition on page " + std::to_string(page));
    pos += kLogicalIndexBlock;
  }
  for (auto& li : t.logicalIndexes) li.name = r.name(pos);
  std::uint32_t length = r.u32(8);
  if (length > pos && length <= b.size()) t.trailer.assign(b.begin() + long(pos), b.begin() + long(length));
  std::sort(t.columns.begin(), t.columns.end(), [](auto& a, auto& c) { return a.number < c.number; });
  return t;
}

ByteVec TableLayout::serialize() const {
  ByteWriter w;
  w.u8(0x02);
  w.u8(0x01);
  w.u16(0);           // free space, set per page
  w.u32(0);           // next page, set per page
  w.u32(0);           // total length, set below
  w.u32(kTableMagic);
  w.u32(rowCount);
  w.u32(nextAutoNumber);
  w.u8(autoNumberFlag);
  w.zeros(3);
  w.u32(lastComplexKey);
  w.zeros(8);
  w.u8(tableType);
  w.u16(maxColumns);
  w.u16(std::uint16_t(varColumnCount()));
  w.u16(std::uint16_t(columns.size()));
  w.u32(std::uint32_t(logicalIndexes.size()));
  w.u32(std::uint32_t(realIndexes.size()));
  w.u32(usedPages);
  w.u32(freePages);
  for (auto& ri : realIndexes) {
    w.u32(kTableMagic);
    w.u32(ri.rowCount);
    w.u32(0);
  }
  for (auto& c : columns) {
    w.u8(std::uint8_t(c.type));
    w.u32(kTableMagic);
    w.u16(c.number);
    w.u16(c.varIndex);
    w.u16(c.number);
    w.u16(c.misc);
    w.u16(c.miscExt);
    w.u8(c.flags);
    w.u8(c.extFlags);
    w.u32(c.unknown);
    w.u16(c.fixed() ? c.fixedOffset : 0);
    w.u16(c.longValue() ? 0 : c.length);
  }
  for (auto& c : columns) {
    w.u16(std::uint16_t(c.name.size() * 2));
    w.utf16(c.name);
  }
  for (auto& ri : realIndexes) {
    w.u32(kIndexMagic);
    for (std::size_t k = 0; k < 10; ++k) {
      if (k < ri.columns.size()) {
        w.u16(ri.columns[k].number);
        w.u8(ri.columns[k].ascending ? 0x01 : 0x02);
      } else {
        w.u16(0xFFFF);
        w.u8(0);
      }
    }
    w.u32(ri.usageMap);
    w.u32(ri.firstPage);
    w.u32(0);
    w.u8(ri.flags);
    w.zeros(5);
  }
  for (auto& li : logicalIndexes) {
    w.u32(kTableMagic);
    w.u32(li.number);
    w.u32(li.realNumber);
    w.u8(li.relTableType);
    w.u32(std::uint32_t(li.relIndex));
    w.u32(li.relTablePage);
    w.u8(li.cascadeUpdates);
    w.u8(li.cascadeDeletes);
    w.u8(li.type);
    w.u32(0);
  }
  for (auto& li : logicalIndexes) {
    w.u16(std::uint16_t(li.name.size() * 2));
    w.utf16(li.name);
  }
  if (trailer.empty())
    w.u16(0xFFFF);
  else
    w.raw(trailer);
  ByteVec out = std::move(w.bytes());
  Put32(&out[8], std::uint32_t(out.size()));
  return out;
}

void WriteTableLayout(PageStore& store, TableLayout& layout,
                      const std::function<std::uint32_t()>& allocate,
                      std::vector<std::uint32_t>& freed) {
  ByteVec bytes = layout.serialize();
  constexpr std::size_t kBody = kPageSize - 8;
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
    std::size_t start = (i == 0) ? 0 : 8;
    std::size_t n = std::min(kPageSize - start, bytes.size() - pos);
    std::copy_n(bytes.begin() + long(pos), n, p + start);
    if (i == 0) {
      pos = n;
    } else {
      pos += n;
    }
    p[0] = 0x02;
    p[1] = 0x01;
    Put16(p + 2, std::uint32_t(kPageSize - start - n));
    Put32(p + 4, i + 1 < layout.pages.size() ? layout.pages[i + 1] : 0);
  }
}

}  // namespace jet::write
