#include "jet/index_page_views.h"

namespace jet {

const IndexPage& IndexPageViews::view(const PageFile& file, PageNumber n, const PageRef& page) {
  if (&file != file_) {
    for (Slot& slot : nodes_) {
      slot.view.reset();
      slot.page.reset();
    }
    leaves_.reset();
    file_ = &file;
  }
  Slot* slot;
  if ((*page)[0] == kIndexNodePage) {
    slot = &nodes_[n % kNodeSlots];
  } else {
    if (!leaves_) leaves_ = std::make_unique<std::array<Slot, kLeafSlots>>();
    slot = &(*leaves_)[n % kLeafSlots];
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
