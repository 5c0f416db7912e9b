#include "jet/index_reader.h"

namespace jet {

std::vector<RowId> SeekIndex(const PageFile& file, const TableDef& table, const IndexDef& index,
                             const IndexRange& range) {
  throw Error("index seek is not available yet");
}

}  // namespace jet
