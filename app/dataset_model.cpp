#include "app/dataset_model.h"

#include <algorithm>
#include <exception>

#include "app/exception_display.h"
#include "app/file_names.h"
#include "data/field.h"

namespace app {

namespace {

QString FromU16(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

int DefaultDisplayChars(const data::TField& field) {
  switch (field.DataType()) {
    case data::ftString:
    case data::ftWideString:
    case data::ftFixedChar:
    case data::ftFixedWideChar:
      return std::clamp(field.DataSize(), 4, 30);
    case data::ftMemo:
    case data::ftWideMemo:
    case data::ftFmtMemo:
      return 30;
    case data::ftBoolean:
      return 5;
    case data::ftSmallint:
    case data::ftWord:
      return 6;
    case data::ftInteger:
    case data::ftAutoInc:
      return 10;
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime:
      return 19;
    case data::ftGuid:
      return 38;
    default:
      return 14;
  }
}

DataSetModel::DataSetModel(TDataSource& source, ErrorReporter reportError, QObject* parent)
    : QAbstractTableModel(parent), source_(source), reportError_(std::move(reportError)) {
  if (DataSet()) listenerId_ = DataSet()->AddChangeListener([this] { DataSetChanged(); });
}

DataSetModel::~DataSetModel() {
  if (DataSet() && listenerId_ >= 0) DataSet()->RemoveChangeListener(listenerId_);
}

void DataSetModel::DataSetChanged() {
  if (writing_) return;
  beginResetModel();
  endResetModel();
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !DataSet() || !DataSet()->Active()) return 0;
  return DataSet()->RecordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !DataSet()) return 0;
  return DataSet()->FieldCount();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  try {
    return FromU16(data::FormatValueUnicode(DataSet()->ValueAt(index.row() + 1, index.column())));
  } catch (const std::exception&) {
    return {};  // a row that cannot be read shows empty cells
  }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (!DataSet() || section < 0 || section >= DataSet()->FieldCount()) return {};
  return ToQString(DataSet()->Fields().Fields(section).FieldName());
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && DataSet() && DataSet()->CanModify()) flags |= Qt::ItemIsEditable;
  return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !DataSet()) return false;
  data::TDataSet& dataSet = *DataSet();
  const QString text = value.toString();
  writing_ = true;
  bool written = false;
  try {
    dataSet.SetRecNo(index.row() + 1);
    dataSet.Edit();
    dataSet.Fields().Fields(index.column())
        .SetAsUnicode(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<size_t>(text.size())));
    dataSet.Post();
    written = true;
  } catch (...) {
    const QString message = ExceptionMessage(std::current_exception());
    try {
      if (dataSet.State() != data::TDataSetState::dsBrowse) dataSet.Cancel();
    } catch (...) {
    }
    writing_ = false;
    reportError_(message);
  }
  writing_ = false;
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
  return written;
}

}  // namespace app
