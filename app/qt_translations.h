#pragma once
// Qt's own Russian translations (Debian's qt6-translations-l10n, "qtbase_ru"), so the
// standard dialogs and buttons speak the window's language.
class QCoreApplication;

namespace app {

// Installs them into `application`; false when the translation file is missing (the
// standard dialogs then stay English).
bool InstallRussianQtTranslations(QCoreApplication& application);

}  // namespace app
