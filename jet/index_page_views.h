#pragma once
// Views of index pages kept between seeks. A join seeks an index once per row, and every
// seek goes down through the same root and upper pages: a kept view spares reading the
// page's entry mask again, and an upper page's view finds entries by table from its
// second use. A view is
// kept with the page buffer it was made of, and used only while the pager hands out that
// very buffer (pages are immutable; a changed page comes as a new buffer).
#include <array>
#include <list>
#include <optional>
#include <unordered_map>

#include "jet/format/index_page.h"
#include "jet/page_file.h"

namespace jet {

class IndexPageViews {
 public:
  // The view of page `n`, whose bytes the pager handed out as `page`: kept, or made and
  // kept. Error when the page is not a sound index page. Valid until the next call.
  const IndexPage& view(const PageFile& file, PageNumber n, const PageRef& page);

 private:
  struct Slot {
    PageRef page;
    std::optional<IndexPage> view;
    bool used = false;  // handed out again since it was made (its ends tabulated)
  };
  const IndexPage& use(Slot& slot, const PageFile& file, PageNumber n, const PageRef& page);

  // Intermediate pages and leaves apart, so that leaves read once each do not push out
  // the upper pages every seek needs. Leaves are many: the seeks of a join come back to
  // the leaves of an index of several hundred thousand rows, so the last 1024 leaves used
  // are kept (at most about 6 MB with their pages).
  static constexpr std::size_t kNodeSlots = 16;
  static constexpr std::size_t kLeaves = 1024;
  std::array<Slot, kNodeSlots> nodes_;
  std::list<std::pair<PageNumber, Slot>> leaves_;  // most recently used first
  std::unordered_map<PageNumber, std::list<std::pair<PageNumber, Slot>>::iterator> leafOf_;
  const PageFile* file_ = nullptr;
};

}  // namespace jet
