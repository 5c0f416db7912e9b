#pragma once
// The link between a dataset and the grid that shows it.
#include "data/dataset.h"

namespace app {

struct TDataSource {
  data::TDataSet* DataSet = nullptr;
};

}  // namespace app
