// The page-map format (jet/usage_map.h): inline and reference rows decoded, slots that
// name no page, damage; and what the encoders write reads back the same.
#include <gtest/gtest.h>

#include <map>

#include "jet/error.h"
#include "jet/usage_map.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

struct Pages {
  std::map<jet::PageNumber, Bytes> pages;
  jet::PageBytes source() const {
    return [this](jet::PageNumber n) { return jet::ByteSpan(pages.at(n)); };
  }
};

Bytes BitmapPage(std::initializer_list<std::uint32_t> bits) {
  Bytes page(jet::kPageSize, 0);
  page[0] = jet::kUsageMapPageType;
  page[1] = 0x01;
  for (std::uint32_t bit : bits) page[4 + bit / 8] |= std::uint8_t(1u << (bit % 8));
  return page;
}

Bytes ReferenceRow(std::initializer_list<std::uint32_t> slots) {
  Bytes row(jet::kUsageMapRowSize, 0);
  row[0] = jet::kUsageMapReference;
  std::size_t k = 0;
  for (std::uint32_t s : slots) Put32(row, 1 + 4 * k++, s);
  return row;
}

TEST(UsageMapFormat, InlineRowsListPagesFromTheirStart) {
  Bytes row(jet::kUsageMapRowSize, 0);
  Put32(row, 1, 96);
  row[5] = 0b00000101;   // 96, 98
  row[68] = 0b10000000;  // 96 + 63 * 8 + 7 = 607
  Pages none;
  auto map = jet::DecodeUsageMap(row, 600, none.source());
  EXPECT_FALSE(map.reference);
  EXPECT_EQ(map.pages, (std::vector<jet::PageNumber>{96, 98}));
  EXPECT_EQ(map.pagesBeyondEnd, 1u);
  EXPECT_TRUE(map.namesPagesPastEnd());
}

TEST(UsageMapFormat, ReferenceSlotsThatNameNoPageAreEmpty) {
  // Slot 0 names page 40; slot 1 is 0; slot 2 holds what Access leaves in unused slots;
  // slot 3 names page 40 000 of a 40 000-page file (past its end); slot 4 a real page.
  Pages file;
  file.pages[40] = BitmapPage({7, 9});
  file.pages[41] = BitmapPage({3});
  auto map = jet::DecodeUsageMap(ReferenceRow({40, 0, 0xFFFFFF80u, 40000, 41}), 40000, file.source());
  EXPECT_TRUE(map.reference);
  EXPECT_EQ(map.bitmapPages, (std::vector<jet::PageNumber>{40, 0, 0, 0, 41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(map.pages, (std::vector<jet::PageNumber>{7, 9}));  // slot 4 starts at 130 944, past the end
  EXPECT_EQ(map.pagesBeyondEnd, 1u);
  EXPECT_EQ(map.slotsPastEnd, 1u) << "0xFFFFFF80 names no page; 40 000 names one past the end";
}

TEST(UsageMapFormat, DamageIsAnError) {
  Pages file;
  file.pages[5] = Bytes(jet::kPageSize, 0x01);  // a data page, not a bitmap page
  struct Case {
    const char* what;
    Bytes row;
  };
  Bytes unknown(jet::kUsageMapRowSize, 0);
  unknown[0] = 0x02;
  for (const Case& c : {Case{"unknown type", unknown}, Case{"slot names no map page", ReferenceRow({5})},
                        Case{"row too short", Bytes{0x00, 1, 0}}}) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(jet::DecodeUsageMap(c.row, 100, file.source()), jet::Error);
  }
}

TEST(UsageMapFormat, EncodedMapsReadBack) {
  const std::set<std::uint32_t> pages{3, 8, 200, 32735, 32736, 70000};
  Bytes inlineRow(jet::kUsageMapRowSize, 0);
  jet::EncodeInlineMap(inlineRow, 200, {200, 300, 711}, 705);  // from 705 on: all set
  Pages none;
  auto inlineMap = jet::DecodeUsageMap(inlineRow, 708, none.source());
  EXPECT_EQ(inlineMap.pages, (std::vector<jet::PageNumber>{200, 300, 705, 706, 707}));

  Pages file;
  std::vector<jet::PageNumber> slots{100000, 100001, 100002};
  for (std::size_t k = 0; k < slots.size(); ++k) {
    Bytes page(jet::kPageSize, 0xEE);
    jet::EncodeMapPage(page, k, pages);
    file.pages[slots[k]] = page;
  }
  Bytes row(jet::kUsageMapRowSize, 0xEE);
  jet::EncodeReferenceMap(row, slots);
  auto map = jet::DecodeUsageMap(row, 100003, file.source());
  EXPECT_EQ(map.bitmapPages.size(), 17u);
  EXPECT_EQ(std::set<std::uint32_t>(map.pages.begin(), map.pages.end()), pages);
}

}  // namespace
