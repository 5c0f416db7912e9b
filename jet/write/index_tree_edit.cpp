#include "jet/write/index_tree_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jet/write/file_format.h"
#include "jet/write/index_image.h"
#include "jet/write/page_store.h"

namespace jet::write {
namespace {

struct Step {
  std::uint32_t page;
  std::ptrdiff_t child;  // entry of the node followed; -1 for its tail page
};

std::uint32_t ChildOf(const ByteVec& nodeEntry, std::uint32_t page) {
  if (nodeEntry.size() < 8) ThrowIndexPageDamaged(page);
  return Get32BE(nodeEntry.data() + nodeEntry.size() - 4);
}

// The leaf where `e` belongs: at each node the first child whose last entry is not
// before it, the tail page past the last entry, or the last child when the node has
// no tail (the entry becomes that child's last).
std::uint32_t Descend(PageStore& store, std::uint32_t root, EntrySpan e, std::vector<Step>* path) {
  ByteVec scratch;
  std::uint32_t page = root;
  for (int depth = 0;; ++depth) {
    if (depth > 32) ThrowIndexPageDamaged(root);
    const IndexPage view = OpenIndexPage(store, page);
    if (view.type() == kIndexLeafPage) return page;
    std::size_t i = view.entryLowerBound(e);
    std::ptrdiff_t child = std::ptrdiff_t(i);
    std::uint32_t next = 0;
    if (i == view.size()) {
      if (view.tail()) child = -1, next = view.tail();
      else if (view.size()) child = std::ptrdiff_t(i) - 1;
      else ThrowIndexPageDamaged(page);
    }
    if (child >= 0) {
      view.entry(std::size_t(child), scratch);
      next = ChildOf(scratch, page);
    }
    if (path) path->push_back({page, child});
    page = next;
  }
}

// Lays the entries out again as `page` into `out`, keeping its links; false when they
// do not fit.
bool Lay(PageStore& store, std::uint32_t page, const std::vector<ByteVec>& entries, std::uint8_t* out) {
  const IndexPage old = OpenIndexPage(store, page);
  std::vector<EntrySpan> spans(entries.begin(), entries.end());
  // Leaves share their prefix; node pages keep the form they have.
  bool compress = old.leaf() || old.prefixLength() > 0;
  const std::span<std::uint8_t> to(out, kPageSize);
  if (!BuildIndexPage(to, WriterLayout(), old.type(), old.owner(), spans, compress)) return false;
  KeepIndexPageHeader(to, EntrySpan(store.read(page), kPageSize), WriterLayout(), true);
  return true;
}

void Store(PageStore& store, std::uint32_t page, const std::uint8_t* bytes) {
  if (std::memcmp(store.read(page), bytes, kPageSize) != 0) std::memcpy(store.modify(page), bytes, kPageSize);
}

// Lays the entries out again on `page`, keeping its links; false when they do not fit.
bool Rewrite(PageStore& store, std::uint32_t page, const std::vector<ByteVec>& entries) {
  std::uint8_t scratch[kPageSize];
  if (!Lay(store, page, entries, scratch)) return false;
  Store(store, page, scratch);
  return true;
}

// The node entry naming `child` (a page of `type`) by its last entry `last`.
ByteVec NodeEntry(const ByteVec& last, std::uint8_t type, std::uint32_t child) {
  ByteVec e(last.begin(), last.end() - (type == kIndexNodePage ? 4 : 0));
  e.resize(e.size() + 4);
  Put32BE(e.data() + e.size() - 4, child);
  return e;
}

struct SplitResult {
  // Steps of the path above the topmost node rewritten, and whether that node's last
  // entry moved (so the entries naming it must follow).
  std::size_t above = 0;
  bool lastMoved = false;
};

// Divides the full page `page` (`entries`: its entries with the added one) between
// itself and a new page linked after it, and names both in its parent, path[up]; a
// parent without room is split the same way. An entry added past the end of the index
// goes alone onto the new page, so that appending leaves full pages behind; otherwise
// each page takes half. False, with no page changed, when the root would have to
// split or the tree has a form not handled here (a page taken may be left unused).
bool SplitPage(PageStore& store, std::uint32_t page, const std::vector<ByteVec>& entries, bool append,
               const std::vector<Step>& path, std::ptrdiff_t up, const std::function<std::uint32_t()>& allocate,
               SplitResult& result) {
  if (up < 0 || entries.size() < 2) return false;
  const Step& step = path[std::size_t(up)];
  const IndexPage view = OpenIndexPage(store, page);
  std::uint8_t type = view.type();
  std::uint32_t prev = view.prev(), next = view.next();
  if (view.tail() != 0 || step.child < 0) return false;
  if (next != 0) {
    const IndexPage nextView = OpenIndexPage(store, next);
    if (nextView.type() != type || nextView.prev() != page) return false;
  }
  IndexPageEntries parent = ReadIndexPage(store, step.page);
  std::size_t c = std::size_t(step.child);
  if (parent.type != kIndexNodePage || parent.tail != 0 || c >= parent.entries.size()) return false;
  if (ChildOf(parent.entries[c], step.page) != page) return false;

  std::size_t cut = append ? entries.size() - 1 : entries.size() / 2;
  std::vector<EntrySpan> left(entries.begin(), entries.begin() + std::ptrdiff_t(cut));
  std::vector<EntrySpan> right(entries.begin() + std::ptrdiff_t(cut), entries.end());
  bool compress = type == kIndexLeafPage || view.prefixLength() > 0;
  const format::Layout& layout = WriterLayout();
  std::uint8_t leftPage[kPageSize], rightPage[kPageSize], parentPage[kPageSize];
  if (!BuildIndexPage(leftPage, layout, type, view.owner(), left, compress) ||
      !BuildIndexPage(rightPage, layout, type, view.owner(), right, compress))
    return false;
  KeepIndexPageHeader(leftPage, EntrySpan(store.read(page), kPageSize), layout, false);
  bool parentLast = c + 1 == parent.entries.size();
  ByteVec oldNamed = parent.entries[c];
  std::vector<ByteVec> nodeEntries = std::move(parent.entries);
  nodeEntries[c] = NodeEntry(entries[cut - 1], type, page);
  nodeEntries.insert(nodeEntries.begin() + std::ptrdiff_t(c) + 1, NodeEntry(entries.back(), type, 0));
  bool moved = parentLast && CompareEntries(EntrySpan(oldNamed).first(oldNamed.size() - 4),
                                            EntrySpan(nodeEntries[c + 1]).first(nodeEntries[c + 1].size() - 4)) != 0;
  // The new page's number only ends its entry: whether the parent has room is known
  // before taking it.
  bool fits = Lay(store, step.page, nodeEntries, parentPage);
  if (!fits && up == 0) return false;
  std::uint32_t added = allocate();
  Put32BE(nodeEntries[c + 1].data() + nodeEntries[c + 1].size() - 4, added);
  if (fits) {
    if (!Lay(store, step.page, nodeEntries, parentPage)) return false;
    Store(store, step.page, parentPage);
    result = {std::size_t(up), moved};
  } else if (!SplitPage(store, step.page, nodeEntries, append && parentLast, path, up - 1, allocate, result)) {
    return false;
  }
  Put32(leftPage + layout.indexPrevPage, prev);
  Put32(leftPage + layout.indexNextPage, added);
  Put32(rightPage + layout.indexPrevPage, page);
  Put32(rightPage + layout.indexNextPage, next);
  std::memcpy(store.modify(added), rightPage, kPageSize);
  Store(store, page, leftPage);
  if (next != 0) Put32(store.modify(next) + layout.indexPrevPage, added);
  return true;
}

bool StartsWith(const ByteVec& e, const ByteVec& key) {
  return e.size() >= key.size() && std::equal(key.begin(), key.end(), e.begin());
}

}  // namespace

void ForEachKeyInTree(PageStore& store, std::uint32_t root, const ByteVec& key,
                      const std::function<bool(const ByteVec&)>& visit) {
  if (root == 0) return;
  std::uint32_t leaf = Descend(store, root, key, nullptr);
  ByteVec e;
  // Entries of one key differ in their row pointer only, so they sit together; longer
  // keys that start with this one may sit among them.
  std::uint32_t hops = 0;
  for (std::uint32_t page = leaf; page != 0;) {
    const IndexPage view = OpenIndexPage(store, page);
    if (view.type() != kIndexLeafPage || ++hops > store.pageCount()) ThrowIndexPageDamaged(page);
    for (std::size_t i = page == leaf ? view.entryLowerBound(key) : 0; i < view.size(); ++i) {
      view.entry(i, e);
      if (!StartsWith(e, key)) return;
      if (e.size() == key.size() + 4 && !visit(e)) return;
    }
    page = view.next();
  }
}

bool EditTreeInPlace(PageStore& store, std::uint32_t root, EntrySpan entry, bool add,
                     const std::function<std::uint32_t()>& allocate) {
  std::vector<Step> path;
  std::uint32_t leaf = Descend(store, root, entry, &path);
  std::vector<ByteVec> entries = ReadIndexPage(store, leaf).entries;
  auto pos = std::lower_bound(entries.begin(), entries.end(), entry,
                              [](const ByteVec& a, EntrySpan b) { return CompareEntries(a, b) < 0; });
  bool found = pos != entries.end() && CompareEntries(*pos, entry) == 0;
  if (add && found) return true;
  if (!add && !found) return false;
  bool lastChanges = pos == entries.end() - (add ? 0 : 1);
  if (add) entries.emplace(pos, entry.begin(), entry.end());
  else entries.erase(pos);
  if (entries.empty() && leaf != root) return false;
  if (!Rewrite(store, leaf, entries)) {
    if (!add || path.empty()) return false;
    bool append = lastChanges && OpenIndexPage(store, leaf).next() == 0;
    SplitResult split;
    if (!SplitPage(store, leaf, entries, append, path, std::ptrdiff_t(path.size()) - 1, allocate, split)) return false;
    if (!split.lastMoved) return true;
    path.resize(split.above);  // the nodes up to there name the new last entry already
  }
  if (!lastChanges || entries.empty()) return true;
  // Up the path while the changed child is the last one a node names.
  const ByteVec& last = entries.back();
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    if (step->child < 0) continue;  // a tail page has no entry; the node's own last moved
    std::vector<ByteVec> nodeEntries = ReadIndexPage(store, step->page).entries;
    ByteVec& named = nodeEntries[std::size_t(step->child)];
    named = NodeEntry(last, kIndexLeafPage, ChildOf(named, step->page));
    if (!Rewrite(store, step->page, nodeEntries)) return false;
    if (std::size_t(step->child) + 1 != nodeEntries.size() || OpenIndexPage(store, step->page).tail()) break;
  }
  return true;
}

}  // namespace jet::write
