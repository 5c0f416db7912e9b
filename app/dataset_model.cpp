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

std::u16string_view ToU16(const QString& text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<size_t>(text.size()));
}

// Marks a change of our own, so that the dataset's notification resets nothing.
class OwnChange {
 public:
  explicit OwnChange(bool& flag) : flag_(flag) { flag_ = true; }
  ~OwnChange() { flag_ = false; }

 private:
  bool& flag_;
};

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

bool IsRightAligned(data::TFieldType type) {
  switch (type) {
    case data::ftSmallint:
    case data::ftInteger:
    case data::ftWord:
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD:
    case data::ftFMTBcd:
    case data::ftAutoInc:
    case data::ftLargeint:
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime:
    case data::ftTimeStamp:
      return true;
    default:
      return false;
  }
}

bool IsMemo(data::TFieldType type) {
  return type == data::ftMemo || type == data::ftWideMemo || type == data::ftFmtMemo;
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
  // Whoever changed the dataset ended a pending new row.
  appending_ = DataSet() && DataSet()->State() == data::TDataSetState::dsInsert;
  endResetModel();
}

void DataSetModel::Report(std::exception_ptr error) { reportError_(ExceptionMessage(error)); }

int DataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !DataSet() || !DataSet()->Active()) return 0;
  return DataSet()->RecordCount() + (appending_ ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !DataSet()) return 0;
  return DataSet()->FieldCount();
}

int DataSetModel::AppendedRow() const { return appending_ ? DataSet()->RecordCount() : -1; }

QVariant DataSetModel::CellValue(const QModelIndex& index, int role) const {
  data::TDataSet& dataSet = *DataSet();
  const jet::Value& value = index.row() == AppendedRow()
                                ? dataSet.CurrentValue(index.column())
                                : dataSet.ValueAt(index.row() + 1, index.column());
  const data::TFieldType type = dataSet.Fields().Fields(index.column()).DataType();
  if (type == data::ftBoolean) {
    if (role == Qt::CheckStateRole) {
      const bool set = data::FormatValueUnicode(value) == u"True";
      return set ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DisplayRole) return {};  // the check box says it
  }
  if (role == Qt::CheckStateRole) return {};
  return FromU16(data::FormatValueUnicode(value));
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !DataSet()) return {};
  if (role == Qt::TextAlignmentRole) {
    const data::TFieldType type = DataSet()->Fields().Fields(index.column()).DataType();
    if (IsRightAligned(type)) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole) return {};
  try {
    return CellValue(index, role);
  } catch (const std::exception&) {
    return {};  // a row that cannot be read shows empty cells
  }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section == AppendedRow() ? QVariant(QStringLiteral("*")) : section + 1;
  if (!DataSet() || section < 0 || section >= DataSet()->FieldCount()) return {};
  return ToQString(DataSet()->Fields().Fields(section).FieldName());
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Editable whenever the dataset is open: an edit it refuses (read-only database, a
  // saved query) is told to the user instead of being ignored.
  if (!index.isValid() || !DataSet() || !DataSet()->Active()) return flags;
  if (DataSet()->Fields().Fields(index.column()).DataType() == data::ftBoolean)
    return flags | Qt::ItemIsUserCheckable;
  return flags | Qt::ItemIsEditable;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || !DataSet()) return false;
  if (role != Qt::EditRole && role != Qt::CheckStateRole) return false;
  data::TDataSet& dataSet = *DataSet();
  const QString text = role == Qt::CheckStateRole
                           ? (value.toInt() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False"))
                           : value.toString();
  bool written = false;
  {
    OwnChange own(writing_);
    try {
      if (index.row() == AppendedRow()) {
        dataSet.Fields().Fields(index.column()).SetAsUnicode(ToU16(text));  // stored on post
      } else {
        dataSet.SetRecNo(index.row() + 1);
        dataSet.Edit();
        dataSet.Fields().Fields(index.column()).SetAsUnicode(ToU16(text));
        dataSet.Post();
      }
      written = true;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      try {
        if (dataSet.State() == data::TDataSetState::dsEdit) dataSet.Cancel();
      } catch (...) {
      }
      writing_ = false;
      Report(error);
    }
  }
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
  return written;
}

int DataSetModel::AppendRow() {
  if (appending_) return AppendedRow();
  if (!DataSet() || !DataSet()->Active()) return -1;
  data::TDataSet& dataSet = *DataSet();
  const int row = dataSet.RecordCount();
  try {
    OwnChange own(writing_);
    dataSet.Append();
  } catch (...) {
    Report(std::current_exception());
    return -1;
  }
  beginInsertRows({}, row, row);
  appending_ = true;
  endInsertRows();
  return row;
}

bool DataSetModel::PostAppended() {
  if (!appending_) return true;
  data::TDataSet& dataSet = *DataSet();
  try {
    OwnChange own(writing_);
    dataSet.Post();
  } catch (...) {
    Report(std::current_exception());  // the row stays, with what was typed
    return false;
  }
  // The stored row takes the place of the new one (same index: it is appended last).
  appending_ = false;
  const int row = dataSet.RecordCount() - 1;
  emit headerDataChanged(Qt::Vertical, row, row);
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return true;
}

void DataSetModel::CancelAppended() {
  if (!appending_) return;
  const int row = AppendedRow();
  beginRemoveRows({}, row, row);
  {
    OwnChange own(writing_);
    DataSet()->Cancel();
  }
  appending_ = false;
  endRemoveRows();
}

bool DataSetModel::DeleteRow(int row) {
  if (row == AppendedRow()) {
    CancelAppended();
    return true;
  }
  if (!DataSet() || row < 0 || row >= DataSet()->RecordCount()) return false;
  data::TDataSet& dataSet = *DataSet();
  try {
    dataSet.SetRecNo(row + 1);
    dataSet.Delete();  // the dataset's notification resets the rows
  } catch (...) {
    Report(std::current_exception());
    return false;
  }
  return true;
}

}  // namespace app
