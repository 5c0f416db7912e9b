#include "jet/index_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "jet/byte_io.h"
#include "jet/text_codec.h"

namespace jet {

IndexKey IndexKeyOf(const TableDef& table, const IndexDef& index, std::span<const Value> values,
                    general_sort_order::Edition edition) {
  if (values.size() > index.columns.size())
    throw Error("more key values than index columns for index " + ToUtf8(index.name));
  IndexKey key;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int c = table.columnIndexByNumber(index.columns[i].columnNumber);
    if (c < 0) ThrowDamaged("an index names a missing column");
    AppendIndexKeyColumn(key, table.columns[static_cast<std::size_t>(c)].type, values[i],
                         index.columns[i].ascending, edition);
  }
  return key;
}

// Intermediate levels a sound index never reaches; more means its pages loop.
constexpr int kMaxIndexDepth = 32;

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range, general_sort_order::Edition edition) {
  const IndexKey lower = IndexKeyOf(table, index, range.lower, edition);
  const IndexKey upper = IndexKeyOf(table, index, range.upper, edition);
  std::vector<RowId> out;

  // Down to the first leaf that may hold the lower bound: the first child whose last
  // key is not below it, else the tail child past the last entry.
  PageNumber current = index.firstPage;
  PageRef page = file.page(current);
  if ((*page)[0] == kDataPageTypeForEmptyIndex) return out;
  for (int depth = 0; (*page)[0] == kIndexNodePage; ++depth) {
    if (depth > kMaxIndexDepth) ThrowDamaged("an index loops");
    const IndexPage node(*page, current);
    const std::size_t at = lower.empty() ? 0 : node.lowerBound(lower);
    if (at < node.size()) current = node.child(at);
    else if (node.tail()) current = node.tail();
    else if (node.size()) current = node.child(node.size() - 1);  // the leaf chain goes on from there
    else return out;
    page = file.page(current);
  }
  // Along the leaves in key order.
  const std::uint32_t pageLimit = file.pageCount();
  bool first = true;
  for (std::uint32_t steps = 0;; ++steps) {
    if (steps > pageLimit) ThrowDamaged("an index loops");
    const IndexPage leaf(*page, current);
    if (!leaf.leaf()) ThrowDamaged("an index leaf chain leads to page " + std::to_string(current));
    std::size_t i = first && !lower.empty() ? leaf.lowerBound(lower) : 0;
    first = false;
    for (; i < leaf.size(); ++i) {
      if (!lower.empty()) {
        const int c = leaf.compare(i, lower);
        if (c < 0 || (c == 0 && !range.lowerInclusive)) continue;
      }
      if (!upper.empty()) {
        const int c = leaf.compare(i, upper);
        if (c > 0 || (c == 0 && !range.upperInclusive)) return out;
      }
      out.push_back(leaf.row(i));
    }
    current = leaf.next();
    if (current == 0) return out;
    page = file.page(current);
  }
}

}  // namespace jet
