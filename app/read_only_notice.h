#pragma once
// What the window tells the user when a database cannot be changed, and the true
// reason: the file's format (Tabulon does not write it), the file or the disk it is on
// may not be written, or the folder may not be written (the journal of a change is
// made beside the file, so no change can be saved). Other programs holding the file
// are no reason: changes take turns under the shared lock.
#include <filesystem>
#include <string>

#include <QString>

#include "text/exception.h"

namespace jet {
class Database;
}

namespace app {

enum class ReadOnlyCause {
  None,                // changes can be saved
  Format,              // the engine does not write this format
  FileNotWritable,     // no permission to write the file
  ReadOnlyFileSystem,  // the file is on a disk mounted read-only
  FolderNotWritable,   // the journal beside the file cannot be made
  Other,               // read-only as asked, or for a reason of the file's content
};

// The facts the cause is told from: the engine's view, and access(2) of the file and
// its folder (0, or the errno of the refusal).
struct ReadOnlyFacts {
  bool engineReadOnly = false;
  std::string formatReason;  // the database state's readOnlyReason
  int fileAccess = 0;
  int folderAccess = 0;
};
ReadOnlyCause CauseOf(const ReadOnlyFacts& facts);
ReadOnlyFacts FactsOf(const jet::Database& database);

// The caption mark of a database that cannot be changed.
QString ReadOnlyCaptionMark();
// The notice for a cause; `formatName` names the format, `file` the database. Empty
// for ReadOnlyCause::None.
QString ReadOnlyNotice(ReadOnlyCause cause, const std::filesystem::path& file, const QString& formatName);
// The notice for an open database, empty when changes can be saved.
QString ReadOnlyNotice(const jet::Database& database);
// A change refused for a reason the notice gives (read-only, the format, the journal).
bool IsReadOnlyRefusal(text::ErrorKind kind);

}  // namespace app
