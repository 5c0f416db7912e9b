#include "app/qt_ui_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>
#include <QThread>

namespace app {

QString ToQtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    const QString& description = parts[i];
    // Qt reads the patterns from the last parentheses of an entry.
    if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
      out << description;
    else
      out << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return out.join(u";;");
}

namespace {

std::optional<QString> RunDialog(QWidget* parent, const FileDialogSettings& settings,
                                 QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, settings.title, settings.initialDir);
  dialog.setAcceptMode(mode);
  // The exports give their own answer for an existing file (the DBF export refuses it,
  // the text export replaces it); a question first would contradict the first one.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  if (!settings.filter.isEmpty()) dialog.setNameFilter(ToQtNameFilters(settings.filter));
  if (!settings.defaultExt.isEmpty()) dialog.setDefaultSuffix(settings.defaultExt);
  if (!settings.fileName.isEmpty()) dialog.selectFile(settings.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace

std::optional<QString> QtFileDialogs::OpenFile(QWidget* parent, const FileDialogSettings& s) {
  return RunDialog(parent, s, QFileDialog::AcceptOpen);
}

std::optional<QString> QtFileDialogs::SaveFile(QWidget* parent, const FileDialogSettings& s) {
  return RunDialog(parent, s, QFileDialog::AcceptSave);
}

void QtMessageBoxes::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  box.exec();
}

void QtMessageBoxes::ShowException(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                  QMessageBox::Ok, parent);
  box.exec();
}

Answer QtMessageBoxes::AskYesNoCancel(QWidget* parent, const QString& title,
                                      const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

bool QtMessageBoxes::Confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void QtClipboard::SetText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString QtClipboard::Text() const { return QGuiApplication::clipboard()->text(); }

QString DesktopKeyboardLayout::CurrentName() const { return QString(); }

bool DesktopKeyboardLayout::Activate(const QString&) { return false; }

void SleepingClock::Sleep(int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); }

UiServices& DesktopServices() {
  static QtFileDialogs dialogs;
  static QtMessageBoxes messages;
  static QtClipboard clipboard;
  static DesktopKeyboardLayout keyboard;
  static SleepingClock clock;
  static UiServices services{dialogs, messages, clipboard, keyboard, clock};
  return services;
}

}  // namespace app
