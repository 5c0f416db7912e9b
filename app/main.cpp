// The entry point: the application, the one main window, the message loop.
#include <optional>

#include <QApplication>

#include "app/automation/com_runtime.h"
#include "app/automation/dao_engine.h"
#include "app/exception_display.h"
#include "app/file_names.h"
#include "app/form1.h"
#include "app/qt_ui_services.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tabulon"));
  automation::CoInitialize();  // the user-interface thread, before the window exists
  app::UiServices& services = app::DesktopServices();
  try {
    std::optional<text::AnsiString> argument;
    try {
      if (argc > 1) argument = app::ToAnsiFileName(QString::fromLocal8Bit(argv[1]));
    } catch (...) {
      // A name the window cannot keep: said once, and the window starts without it.
      services.messages.ShowException(nullptr, app::ExceptionMessage(std::current_exception()));
    }
    app::TForm1 form(services, argument, automation::SystemRegistry());
    form.show();
    QApplication::exec();
  } catch (...) {
    services.messages.ShowException(nullptr, app::ExceptionMessage(std::current_exception()));
  }
  automation::CoUninitialize();
  return 0;
}
