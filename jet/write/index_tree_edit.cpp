#include "jet/write/index_tree_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jet/write/index_page_codec.h"
#include "jet/write/page_store.h"

namespace jet::write {
namespace {

struct Step {
  std::uint32_t page;
  std::ptrdiff_t child;  // entry of the node followed; -1 for its tail page
};

std::uint32_t ChildOf(const ByteVec& nodeEntry, std::uint32_t page) {
  if (nodeEntry.size() < 8) IndexPageDamaged(page);
  return Get32BE(nodeEntry.data() + nodeEntry.size() - 4);
}

// The leaf where `e` belongs: at each node the first child whose last entry is not
// before it, the tail page past the last entry, or the last child when the node has
// no tail (the entry becomes that child's last).
std::uint32_t Descend(PageStore& store, std::uint32_t root, EntrySpan e, std::vector<Step>* path) {
  ByteVec scratch;
  std::uint32_t page = root;
  for (int depth = 0;; ++depth) {
    if (depth > 32) IndexPageDamaged(root);
    IndexPageView view(store, page);
    if (view.type() == kIndexLeaf) return page;
    std::size_t i = view.lowerBound(e, scratch);
    std::ptrdiff_t child = std::ptrdiff_t(i);
    std::uint32_t next = 0;
    if (i == view.size()) {
      if (view.tail()) child = -1, next = view.tail();
      else if (view.size()) child = std::ptrdiff_t(i) - 1;
      else IndexPageDamaged(page);
    }
    if (child >= 0) {
      view.entry(std::size_t(child), scratch);
      next = ChildOf(scratch, page);
    }
    if (path) path->push_back({page, child});
    page = next;
  }
}

// Lays the entries out again on `page`, keeping its links; false when they do not fit.
bool Rewrite(PageStore& store, std::uint32_t page, const std::vector<ByteVec>& entries) {
  const std::uint8_t* old = store.read(page);
  std::vector<EntrySpan> spans(entries.begin(), entries.end());
  // Leaves share their prefix; node pages keep the form they have.
  bool compress = old[0] == kIndexLeaf || Get16(old + 24) > 0;
  std::uint8_t scratch[kPageSize];
  if (!BuildIndexPage(scratch, old[0], Get32(old + 4), spans, compress)) return false;
  std::memcpy(scratch + 8, old + 8, 16);  // previous, next and tail pages
  scratch[26] = old[26];
  if (std::memcmp(old, scratch, kPageSize) != 0) std::memcpy(store.modify(page), scratch, kPageSize);
  return true;
}

bool StartsWith(const ByteVec& e, const ByteVec& key) {
  return e.size() >= key.size() && std::equal(key.begin(), key.end(), e.begin());
}

}  // namespace

std::optional<ByteVec> FindKeyInTree(PageStore& store, std::uint32_t root, const ByteVec& key,
                                     const std::function<bool(const ByteVec&)>& skip) {
  if (root == 0) return std::nullopt;
  std::uint32_t leaf = Descend(store, root, key, nullptr);
  ByteVec e;
  // Entries of one key differ in their row pointer only, so they sit together; longer
  // keys that start with this one may sit among them.
  std::uint32_t hops = 0;
  for (std::uint32_t page = leaf; page != 0;) {
    IndexPageView view(store, page);
    if (view.type() != kIndexLeaf || ++hops > store.pageCount()) IndexPageDamaged(page);
    for (std::size_t i = page == leaf ? view.lowerBound(key, e) : 0; i < view.size(); ++i) {
      view.entry(i, e);
      if (!StartsWith(e, key)) return std::nullopt;
      if (e.size() == key.size() + 4 && !skip(e)) return e;
    }
    page = view.next();
  }
  return std::nullopt;
}

bool EditTreeInPlace(PageStore& store, std::uint32_t root, EntrySpan entry, bool add) {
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
  if (!Rewrite(store, leaf, entries)) return false;
  if (!lastChanges || entries.empty()) return true;
  // Up the path while the changed child is the last one a node names.
  const ByteVec& last = entries.back();
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    if (step->child < 0) continue;  // a tail page has no entry; the node's own last moved
    std::vector<ByteVec> nodeEntries = ReadIndexPage(store, step->page).entries;
    ByteVec& named = nodeEntries[std::size_t(step->child)];
    std::uint32_t child = ChildOf(named, step->page);
    named = last;
    named.resize(named.size() + 4);
    Put32BE(named.data() + named.size() - 4, child);
    if (!Rewrite(store, step->page, nodeEntries)) return false;
    if (std::size_t(step->child) + 1 != nodeEntries.size() || IndexPageView(store, step->page).tail()) break;
  }
  return true;
}

}  // namespace jet::write
