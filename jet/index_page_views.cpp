#include "jet/index_page_views.h"

namespace jet {

const IndexPage& IndexPageViews::view(const PageFile& file, PageNumber n, const PageRef& page) {
  if (&file != file_) {
    for (Slot& slot : nodes_) {
      slot.view.reset();
      slot.page.reset();
    }
    leaves_.clear();
    file_ = &file;
  }
  Slot* slot;
  if ((*page)[0] == kIndexNodePage) {
    slot = &nodes_[n % kNodeSlots];
  } else {
    if (leaves_.empty()) leaves_.resize(kLeafSlots);
    auto& kept = leaves_[n % kLeafSlots];
    if (!kept) kept = std::make_unique<Slot>();
    slot = kept.get();
  }
  if (slot->view && slot->page == page) {
    if (!slot->used) {
      slot->used = true;
      slot->view->tabulateEnds();
    }
    return *slot->view;
  }
  slot->view.reset();
  slot->page = page;
  slot->used = false;
  return slot->view.emplace(ByteSpan(*page), n, file.layout());
}

}  // namespace jet
