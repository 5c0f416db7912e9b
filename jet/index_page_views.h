#pragma once
// Views of index pages kept between seeks. A join seeks an index once per row, and every
// seek goes down through the same root and upper pages: a kept view spares reading the
// page's entry mask again, and from its second use it finds entries by table. A view is
// kept with the page buffer it was made of, and used only while the pager hands out that
// very buffer (pages are immutable; a changed page comes as a new buffer).
#include <array>
#include <memory>
#include <optional>
#include <vector>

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
    bool used = false;  // handed out again since it was made
  };
  // Intermediate pages and leaves apart, so that leaves read once each do not push out
  // the upper pages every seek needs. Leaves are many: a join's seeks come back to the
  // leaves of an index of a few hundred thousand rows (at most about 1.5 MB of views, each
  // made when first needed: a lookup of one row touches a few).
  static constexpr std::size_t kNodeSlots = 16;
  static constexpr std::size_t kLeafSlots = 1024;
  std::array<Slot, kNodeSlots> nodes_;
  std::vector<std::unique_ptr<Slot>> leaves_;
  const PageFile* file_ = nullptr;
};

}  // namespace jet
