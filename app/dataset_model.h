#pragma once
// The rows of a dataset as a Qt table model. Nothing is read when the dataset opens: the
// view asks for the cells it shows, and each is read from the dataset's record by number,
// so a table of a million rows opens at once. An edit is written through the dataset; an
// edit the engine refuses is reported and the row keeps its stored values.
#include <functional>

#include <QAbstractTableModel>

#include "app/data_source.h"

namespace app {

// How many characters a column of this field shows before fitting.
int DefaultDisplayChars(const data::TField& field);

class DataSetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using ErrorReporter = std::function<void(const QString& message)>;

  DataSetModel(TDataSource& source, ErrorReporter reportError, QObject* parent = nullptr);
  ~DataSetModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  data::TDataSet* DataSet() const { return source_.DataSet; }
  void DataSetChanged();

  TDataSource& source_;
  ErrorReporter reportError_;
  int listenerId_ = -1;
  bool writing_ = false;  // our own post: the row is refreshed, not the whole model
};

}  // namespace app
