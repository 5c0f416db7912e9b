#include "jet/index_page_views.h"

namespace jet {

const IndexPage& IndexPageViews::use(Slot& slot, const PageFile& file, PageNumber n, const PageRef& page) {
  if (slot.view && slot.page == page) {
    if (!slot.used) {
      slot.used = true;
      slot.view->tabulateEnds();
    }
    return *slot.view;
  }
  slot.view.reset();
  slot.page = page;
  slot.used = false;
  return slot.view.emplace(ByteSpan(*page), n, file.layout());
}

const IndexPage& IndexPageViews::view(const PageFile& file, PageNumber n, const PageRef& page) {
  if (&file != file_) {
    for (Slot& slot : nodes_) {
      slot.view.reset();
      slot.page.reset();
    }
    leafOf_.clear();
    leaves_.clear();
    file_ = &file;
  }
  if ((*page)[0] == kIndexNodePage) return use(nodes_[n % kNodeSlots], file, n, page);
  auto found = leafOf_.find(n);
  if (found != leafOf_.end()) {
    leaves_.splice(leaves_.begin(), leaves_, found->second);
  } else if (leaves_.size() < kLeaves) {
    leaves_.emplace_front(n, Slot{});
    leafOf_.emplace(n, leaves_.begin());
  } else {
    // The least recently used leaf makes room.
    leafOf_.erase(leaves_.back().first);
    leaves_.splice(leaves_.begin(), leaves_, std::prev(leaves_.end()));
    leaves_.front().first = n;
    leaves_.front().second.view.reset();
    leaves_.front().second.page.reset();
    leafOf_.emplace(n, leaves_.begin());
  }
  return use(leaves_.front().second, file, n, page);
}

}  // namespace jet
