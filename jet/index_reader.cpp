#include "jet/index_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "jet/byte_io.h"
#include "jet/text_codec.h"

namespace jet {

IndexKey IndexKeyOf(const TableDef& table, const IndexDef& index, std::span<const Value> values,
                    TextKeyOrder textOrder) {
  if (values.size() > index.columns.size())
    throw Error(text::ErrorKind::Internal, "more key values than index columns for index " + ToUtf8(index.name));
  IndexKey key;
  key.reserve(32);  // whole-number keys and short texts without growing
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int c = table.columnIndexByNumber(index.columns[i].columnNumber);
    if (c < 0) ThrowDamaged("an index names a missing column");
    AppendIndexKeyColumn(key, table.columns[static_cast<std::size_t>(c)].type, values[i],
                         index.columns[i].ascending, textOrder);
  }
  return key;
}

// Intermediate levels a sound index never reaches; more means its pages loop.
constexpr int kMaxIndexDepth = 32;

namespace {

// The bounds of a walk as key bytes; `afterLower`: start past every entry whose whole
// key is `lower` or sorts before it (the next distinct key), else at the range's lower bound.
struct KeyRange {
  IndexKey lower, upper;
  bool lowerInclusive = true, upperInclusive = true, afterLower = false;
  bool upperIsLower = false;  // one key sought: `upper` left empty, `lower` stands for it
  const IndexKey& upperKey() const { return upperIsLower ? lower : upper; }
};

// The entries of one leaf within the range: [begin, end). Entries are in key order, so
// each bound splits a leaf in two and a leaf wholly inside the range costs two compares.
struct LeafSpan {
  std::size_t begin = 0, end = 0;
  bool last = false;  // the range ends on this leaf
};

LeafSpan SpanOf(const IndexPage& leaf, const KeyRange& range, bool first) {
  const IndexKey& lower = range.lower;
  const IndexKey& upper = range.upperKey();
  LeafSpan span{0, leaf.size(), false};
  if (span.end == 0) return span;
  // The first entry of [lo, hi) that is not `before` the bound (hi when none): steps
  // doubling from lo, then a binary search, so a range of a few entries costs a few compares.
  auto partition = [&](std::size_t lo, std::size_t hi, auto before) {
    std::size_t probe = lo;
    for (std::size_t step = 1; probe < hi && before(probe); step *= 2) {
      lo = probe + 1;
      probe = lo + step - 1;
    }
    hi = std::min(probe, hi);
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (before(mid)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  if (!lower.empty()) {
    if (range.afterLower) {
      if (first) span.begin = leaf.upperBound(lower);
    } else {
      const IndexPage::Probe lowerProbe = leaf.probe(lower);
      auto below = [&](std::size_t i) {
        const int c = leaf.compare(i, lowerProbe);
        return c < 0 || (c == 0 && !range.lowerInclusive);
      };
      if (first) span.begin = leaf.lowerBound(lower);  // where the descent was headed
      if (span.begin < span.end && below(span.begin)) span.begin = partition(span.begin + 1, span.end, below);
    }
  }
  if (!upper.empty()) {
    const IndexPage::Probe upperProbe = leaf.probe(upper);
    auto within = [&](std::size_t i) {
      const int c = leaf.compare(i, upperProbe);
      return c < 0 || (c == 0 && range.upperInclusive);
    };
    if (!within(span.end - 1)) {
      span.end = partition(span.begin, span.end - 1, within);
      span.last = true;
    }
  }
  span.end = std::max(span.begin, span.end);
  return span;
}

// Calls onSpan(leaf, begin, end) for the entries of each leaf within `range`, leaves in
// key order, until it returns false.
template <typename F>
void WalkIndex(const PageFile& file, const IndexDef& index, const KeyRange& range, IndexPageViews* views, F onSpan) {
  const IndexKey& lower = range.lower;
  // Kept views for the way down and the leaf it lands on (where seeks come back); the
  // leaves a range walks on along the chain are read once, through a view of the moment.
  std::optional<IndexPage> made;
  auto viewOf = [&](PageNumber n, const PageRef& p, bool keep) -> const IndexPage& {
    return views && keep ? views->view(file, n, p) : made.emplace(*p, n, file.layout());
  };
  auto start = [&](const IndexPage& page) { return range.afterLower ? page.upperBound(lower) : page.lowerBound(lower); };

  // Down to the first leaf that may hold the lower bound: the first child whose last
  // key is not below it, else the tail child past the last entry.
  PageNumber current = index.firstPage;
  PageRef page = file.page(current, PageFile::Reuse::Likely);
  if ((*page)[0] == kDataPageTypeForEmptyIndex) return;
  for (int depth = 0; (*page)[0] == kIndexNodePage; ++depth) {
    if (depth > kMaxIndexDepth) ThrowDamaged("an index loops");
    const IndexPage& node = viewOf(current, page, true);
    const std::size_t at = lower.empty() ? 0 : start(node);
    if (at < node.size()) current = node.child(at);
    else if (node.tail()) current = node.tail();
    else if (node.size()) current = node.child(node.size() - 1);  // the leaf chain goes on from there
    else return;
    page = file.page(current, PageFile::Reuse::Likely);
  }
  // Along the leaves in key order.
  const std::uint32_t pageLimit = file.pageCount();
  for (std::uint32_t steps = 0;; ++steps) {
    if (steps > pageLimit) ThrowDamaged("an index loops");
    const IndexPage& leaf = viewOf(current, page, steps == 0);
    if (!leaf.leaf()) ThrowDamaged("an index leaf chain leads to page " + std::to_string(current));
    const LeafSpan span = SpanOf(leaf, range, steps == 0);
    if (span.begin < span.end && !onSpan(leaf, span.begin, span.end)) return;
    if (span.last) return;
    current = leaf.next();
    if (current == 0) return;
    page = file.page(current);  // a range's next leaf: read once, most likely
  }
}

KeyRange KeysOf(const PageFile& file, const TableDef& table, const IndexDef& index, const IndexRange& range) {
  const TextKeyOrder order = TextKeyOrderOf(file);
  IndexKey lower = IndexKeyOf(table, index, range.lower, order);
  if (range.upper == range.lower)  // a seek for one key
    return {std::move(lower), {}, range.lowerInclusive, range.upperInclusive, false, true};
  IndexKey upper = IndexKeyOf(table, index, range.upper, order);
  return {std::move(lower), std::move(upper), range.lowerInclusive, range.upperInclusive, false};
}

}  // namespace

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range, SeekKeys keys, IndexPageViews* views) {
  std::vector<RowId> out;
  KeyRange walk = KeysOf(file, table, index, range);
  if (keys == SeekKeys::All) {
    WalkIndex(file, index, walk, views, [&](const IndexPage& leaf, std::size_t begin, std::size_t end) {
      leaf.appendRows(begin, end, out);
      return true;
    });
    return out;
  }
  // One descent per distinct key: from the root to the first entry past the last key found.
  if (walk.upperIsLower) {
    walk.upper = walk.lower;
    walk.upperIsLower = false;
  }
  for (bool found = true; found;) {
    found = false;
    WalkIndex(file, index, walk, views, [&](const IndexPage& leaf, std::size_t i, std::size_t) {
      out.push_back(leaf.row(i));
      walk.lower = leaf.key(i);
      found = true;
      return false;
    });
    walk.afterLower = true;
  }
  return out;
}

std::size_t CountIndexEntries(const PageFile& file, const TableDef& table, const IndexDef& index,
                              const IndexRange& range, std::size_t limit, IndexPageViews* views) {
  std::size_t n = 0;
  WalkIndex(file, index, KeysOf(file, table, index, range), views, [&](const IndexPage&, std::size_t begin, std::size_t end) {
    n += end - begin;
    return n < limit;
  });
  return std::min(n, limit);
}

TextKeyOrder TextKeyOrderOf(const PageFile& file) { return file.format().textKeyOrder(); }

std::vector<IndexEntry> ReadIndexEntries(const PageFile& file, PageNumber root) {
  std::vector<IndexEntry> out;
  PageNumber current = root;
  PageRef page = file.page(current);
  if ((*page)[0] == kDataPageTypeForEmptyIndex) return out;
  for (int depth = 0; (*page)[0] == kIndexNodePage; ++depth) {
    if (depth > kMaxIndexDepth) ThrowDamaged("an index loops");
    const IndexPage node(*page, current, file.layout());
    if (node.size()) current = node.child(0);
    else if (node.tail()) current = node.tail();
    else return out;
    page = file.page(current);
  }
  const std::uint32_t pageLimit = file.pageCount();
  for (std::uint32_t steps = 0; current != 0; ++steps) {
    if (steps > pageLimit) ThrowDamaged("an index loops");
    page = file.page(current);
    const IndexPage leaf(*page, current, file.layout());
    if (!leaf.leaf()) ThrowDamaged("an index leaf chain leads to page " + std::to_string(current));
    for (std::size_t i = 0; i < leaf.size(); ++i) out.push_back({leaf.key(i), leaf.row(i)});
    current = leaf.next();
  }
  return out;
}

void ForEachIndexTreePage(const PageFile& file, PageNumber root, const std::function<void(PageNumber)>& visit) {
  std::vector<PageNumber> pending{root};
  std::unordered_set<PageNumber> seen;
  while (!pending.empty()) {
    const PageNumber n = pending.back();
    pending.pop_back();
    if (n == 0 || !seen.insert(n).second) continue;
    if (seen.size() > file.pageCount()) ThrowDamaged("an index loops");
    const PageRef page = file.page(n);
    if (n == root && (*page)[0] == kDataPageTypeForEmptyIndex) return;
    visit(n);
    const IndexPage view(*page, n, file.layout());
    if (!view.leaf()) {
      for (std::size_t i = 0; i < view.size(); ++i) pending.push_back(view.child(i));
      pending.push_back(view.tail());
    }
    pending.push_back(view.next());
  }
}

}  // namespace jet
