#pragma once
// The rollback journal of a database file (<file>.tabulon-journal): the original bytes
// of every page a change overwrites, so that a change cut short anywhere can be undone.
//
//   header (32 bytes): "TABJRNL2", the file's original page count (4), a nonce (8),
//                      zero (4), checksum of the first 24 bytes (8)
//   records:           page number (4), the page as it was (4096),
//                      checksum of nonce, number and page (8)
//
// Each record is checked on its own (the nonce keeps a record of an older journal from
// passing). A page goes into the database only after its record is synced, so playing
// back every valid record up to the first that is not, then cutting the file to its
// original length, undoes the change whether it reached the file in part, whole, or
// not at all. A journal whose header does not check was never synced: the file is as
// it was.
#include <cstdint>
#include <filesystem>

#include "jet/write/bytes.h"
#include "jet/write/file_io.h"

namespace jet::write {

class RollbackJournal {
 public:
  static std::filesystem::path PathOf(const std::filesystem::path& database);

  // Creates the journal of `database` (replacing a finished one) for a change that
  // starts from `originalPages` pages. Nothing is on disk before sync().
  RollbackJournal(const std::filesystem::path& database, std::uint32_t originalPages);
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;

  // Adds the original contents of `page` (buffered until sync()).
  void add(std::uint32_t page, const std::uint8_t* original);
  // Writes what was added and makes the journal durable (its folder entry too, the
  // first time): after it returns, the pages added may be overwritten in the file.
  void sync();
  // Removes the journal: the change is complete (or undone) in the file.
  void remove();

  // Puts back the original pages of `database` from a journal left beside it, cuts the
  // file to its original length, syncs it and removes the journal. Nothing happens
  // when there is none. The caller holds the exclusive lock.
  static void PlayBack(const std::filesystem::path& database);

 private:
  std::filesystem::path path_;
  FileDescriptor file_;
  std::uint64_t nonce_ = 0;
  off_t end_ = 0;        // bytes on disk
  ByteVec pending_;      // written at the next sync
  bool synced_ = false;  // the folder entry is durable
};

}  // namespace jet::write
