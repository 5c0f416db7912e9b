#pragma once
// A new file put in place of another only once it is whole: written beside its
// destination under a temporary name, synced, then renamed over it (the folder synced
// too), so a crash leaves either the old file or the new one.
#include <filesystem>

namespace upkeep {

class PendingFile {
 public:
  // The temporary name for `destination` (a stale one from a killed run is removed).
  explicit PendingFile(std::filesystem::path destination);
  // Removes the temporary file (and its journal) unless it was put in place.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& path() const { return temporary_; }
  // Syncs the temporary file, renames it to the destination and syncs the folder.
  void putInPlace();

 private:
  void removeTemporary() const;

  std::filesystem::path destination_, temporary_;
  bool placed_ = false;
};

}  // namespace upkeep
