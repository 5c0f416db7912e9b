// Walks over a list of pages (jet::PageFile::pageOfWalk): every page handed out is the
// file's own, whatever the gaps, repeats or disorder of the list, in both page sizes;
// a page past the end is refused when the walk reaches it, not before.
#include <gtest/gtest.h>

#include "jet/error.h"
#include "jet/page_file.h"
#include "tests/jet/writer_support.h"
#include "tests/support/fixtures.h"

namespace {

struct WalkCase {
  const char* path;
  jet::FormatVersion version;
};

class PageWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PageWalk, HandsOutTheFilesOwnPagesWhateverTheList) {
  TABULON_REQUIRE_FIXTURE(file, GetParam().path);
  const auto bytes = writertest::FileBytes(file);
  // A small cache, so that walks evict and read again.
  auto pages = jet::PageFile::Open(file, true, 16);
  pages->setFormat(jet::format::FileFormat(GetParam().version, 1252));
  const std::size_t size = pages->pageSize();
  const jet::PageNumber count = pages->pageCount();
  ASSERT_GT(count, 8u);

  std::vector<std::vector<jet::PageNumber>> lists;
  std::vector<jet::PageNumber> every, odd, gaps, backwards;
  for (jet::PageNumber p = 1; p < count; ++p) every.push_back(p);
  for (jet::PageNumber p = 1; p < count; p += 2) odd.push_back(p);
  for (jet::PageNumber p = 1; p < count; p += 1 + p % 7) gaps.push_back(p);  // runs and holes
  for (jet::PageNumber p = count - 1; p > 0; p -= std::min<jet::PageNumber>(p, 3)) backwards.push_back(p);
  std::vector<jet::PageNumber> repeated{1, 1, 2, 2, 2, 5, 3, 4, 300, 5, 6};
  std::erase_if(repeated, [&](jet::PageNumber p) { return p >= count; });
  lists = {every, odd, gaps, backwards, repeated};

  for (const auto& list : lists) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const jet::PageRef page = pages->pageOfWalk(list[i], std::span(list).subspan(i + 1));
      ASSERT_EQ(page->size(), size);
      ASSERT_TRUE(std::equal(page->begin(), page->end(), bytes.begin() + std::ptrdiff_t(list[i] * size)))
          << "page " << list[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PageWalk,
                         ::testing::Values(WalkCase{"jet4/bigIndexTestV2000.mdb", jet::FormatVersion::Jet4},
                                           WalkCase{"jet3/indexTestV1997.mdb", jet::FormatVersion::Jet3},
                                           WalkCase{"ace/indexTestV2010.accdb", jet::FormatVersion::Ace14}));

TEST(PageWalk, APagePastTheEndIsRefusedWhenReachedNotBefore) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/bigIndexTestV2000.mdb");
  auto pages = jet::PageFile::Open(file, true);
  const jet::PageNumber count = pages->pageCount();
  const std::vector<jet::PageNumber> list{count - 2, count - 1, count, count + 1};
  EXPECT_NO_THROW(pages->pageOfWalk(list[0], std::span(list).subspan(1)));
  EXPECT_NO_THROW(pages->pageOfWalk(list[1], std::span(list).subspan(2)));
  EXPECT_THROW(pages->pageOfWalk(list[2], std::span(list).subspan(3)), jet::Error);
}

}  // namespace

namespace {

// Whether page `n` is still the cached buffer `held` (held, so it cannot be reused for
// another page: a page read again comes in another buffer).
bool StillCached(const jet::PageFile& pages, jet::PageNumber n, const jet::PageRef& held) {
  return pages.page(n).get() == held.get();
}

TEST(PageCache, ScansPassThroughWithoutPushingOutPagesUsedAgain) {
  TABULON_REQUIRE_FIXTURE(file, "jet4/testV2000.mdb");
  auto pages = jet::PageFile::Open(file, true, 64);
  const jet::PageNumber count = pages->pageCount();
  ASSERT_GT(count, 500u);
  const jet::PageRef likely = pages->page(3, jet::PageFile::Reuse::Likely);  // an index page, say
  const jet::PageRef twice = pages->page(5);
  ASSERT_EQ(pages->page(5).get(), twice.get());  // asked for again: kept
  const jet::PageRef once = pages->page(7);
  // A scan of many times the cache, by the walk and by single reads.
  std::vector<jet::PageNumber> walk;
  for (jet::PageNumber p = 10; p < count; p += 2) walk.push_back(p);
  for (std::size_t i = 0; i < walk.size(); ++i) pages->pageOfWalk(walk[i], std::span(walk).subspan(i + 1));
  for (jet::PageNumber p = 11; p < count; p += 2) pages->page(p);
  EXPECT_TRUE(StillCached(*pages, 3, likely));
  EXPECT_TRUE(StillCached(*pages, 5, twice));
  EXPECT_FALSE(StillCached(*pages, 7, once));  // read once: the scan took its place
}

}  // namespace
