#include "tests/app/app_fixture.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include "app/automation/dao_engine.h"
#include "app/file_names.h"
#include "app/pending_path.h"
#include "app/speed_button.h"

namespace apptest {

namespace {

std::unique_ptr<QApplication> application;

// The application goes before the program's exit handlers run, while Qt's own
// process-wide objects still exist.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { application.reset(); }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

QApplication& Application() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  if (!application) {
    // The window tests run without a desktop unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QApplication>(argc, argv);
  }
  return *application;
}

std::optional<QString> ScriptedDialogs::Next(const app::FileDialogSettings& s) {
  asked.push_back(s);
  if (answers.empty()) return std::nullopt;
  const QString answer = answers.front();
  answers.pop_front();
  if (answer.isEmpty()) return std::nullopt;
  return answer;
}

Window::Window(std::optional<QString> argument, const automation::ClassRegistry* registry) {
  Application();
  app::PendingDatabasePath.clear();
  std::optional<std::string> bytes;  // as the shell gives them
  if (argument) bytes = app::ToFsPath(*argument).native();
  form = std::make_unique<app::TForm1>(fakes.services, bytes,
                                       registry ? *registry : automation::SystemRegistry());
  form->show();
  form->activateWindow();
  QApplication::processEvents();
}

Window::~Window() {
  form.reset();
  app::PendingDatabasePath.clear();
}

void Window::OpenThroughButton(const QString& file) {
  fakes.dialogs.answers.push_back(file);
  form->SpeedButton1->click();
  QApplication::processEvents();
}

QWidget* Window::Focus() const { return form->focusWidget(); }

QString ToQ(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace apptest
