#include "cli/parallel_rows.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace cli {

namespace {

// A thread hands its text in once it holds this much; a chunk that is not the one handed
// on next keeps at most two such pieces waiting (its thread waits for its turn), so the
// chunks in flight hold a few megabytes whatever their rows carry.
constexpr std::size_t kPieceBytes = 1 << 20;
constexpr std::size_t kWaitingPieces = 2;

struct Chunk {
  std::deque<std::string> pieces;  // formatted, not yet handed on
  bool finished = false;
  std::uint64_t rows = 0;
  std::exception_ptr failure;  // the chunk's rows end before it
};

// What the threads share, under one lock.
class ChunkQueue {
 public:
  ChunkQueue(std::size_t chunks, std::size_t window) : chunks_(chunks), window_(window) {}

  // The next chunk to format, and a text to format it into (the storage of one handed on
  // before, when there is such); false when there is none left or the work stopped.
  bool take(std::size_t& chunk, std::string& text) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_ >= chunks_ || next_ < handedOn_ + window_; });
    if (stopped_ || next_ >= chunks_) return false;
    chunk = next_++;
    inFlight_[chunk];
    text = spareText();
    return true;
  }
  // A piece of chunk `index`'s text; waits while the chunk is not the next to be handed
  // on and has enough waiting. `text` comes back empty (with storage when there is such).
  void handIn(std::size_t index, std::string& text) {
    {
      std::unique_lock lock(mutex_);
      Chunk& chunk = inFlight_[index];
      chunk.pieces.push_back(std::move(text));
      changed_.notify_all();
      changed_.wait(lock, [&] { return stopped_ || index == handedOn_ || chunk.pieces.size() < kWaitingPieces; });
      text = spareText();
    }
  }
  void finish(std::size_t index, std::string text, std::uint64_t rows, std::exception_ptr failure) {
    {
      const std::lock_guard lock(mutex_);
      Chunk& chunk = inFlight_[index];
      chunk.pieces.push_back(std::move(text));
      chunk.rows = rows;
      chunk.failure = std::move(failure);
      chunk.finished = true;
    }
    changed_.notify_all();
  }
  // Hands on the next chunk's pieces in order as they come; its row count at the end
  // (its failure thrown after its pieces).
  std::uint64_t handOnNext(const std::function<void(std::string& text)>& handOn) {
    for (;;) {
      std::string piece;
      std::uint64_t rows = 0;
      std::exception_ptr failure;
      bool last = false;
      {
        std::unique_lock lock(mutex_);
        Chunk& chunk = inFlight_[handedOn_];
        changed_.wait(lock, [&] { return chunk.finished || !chunk.pieces.empty(); });
        if (!chunk.pieces.empty()) {
          piece = std::move(chunk.pieces.front());
          chunk.pieces.pop_front();
        } else {
          last = true;
          rows = chunk.rows;
          failure = chunk.failure;
          inFlight_.erase(handedOn_++);
        }
      }
      changed_.notify_all();
      if (last) {
        if (failure) std::rethrow_exception(failure);
        return rows;
      }
      handOn(piece);
      const std::lock_guard lock(mutex_);
      if (spare_.size() < window_ * kWaitingPieces) spare_.push_back(std::move(piece));
    }
  }
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::string spareText() {
    if (spare_.empty()) return {};
    std::string text = std::move(spare_.back());
    spare_.pop_back();
    text.clear();
    return text;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::size_t chunks_, window_;
  std::size_t next_ = 0, handedOn_ = 0;
  bool stopped_ = false;
  std::map<std::size_t, Chunk> inFlight_;  // taken, not yet handed on whole
  std::vector<std::string> spare_;                 // storage of texts handed on
};

}  // namespace

std::uint64_t FormatRowsInParallel(std::span<const RowReader> readers, const std::vector<std::uint32_t>& pages,
                                   std::size_t chunkPages, const RowFormatter& format,
                                   const std::function<void(std::string& text)>& handOn) {
  const std::size_t chunks = (pages.size() + chunkPages - 1) / chunkPages;
  ChunkQueue queue(chunks, 2 * readers.size());
  auto work = [&](const RowReader& reader) {
    std::size_t index = 0;
    std::string text;
    while (queue.take(index, text)) {
      std::uint64_t rows = 0;
      std::exception_ptr failure;
      try {
        const auto first = pages.begin() + static_cast<std::ptrdiff_t>(index * chunkPages);
        const auto last = pages.begin() + static_cast<std::ptrdiff_t>(std::min(pages.size(), (index + 1) * chunkPages));
        const auto cursor = reader.database->scan(*reader.table, std::vector<std::uint32_t>(first, last));
        while (cursor->next()) {
          format(text, cursor->row());
          ++rows;
          if (text.size() >= kPieceBytes) queue.handIn(index, text);
        }
      } catch (...) {
        failure = std::current_exception();
      }
      queue.finish(index, std::move(text), rows, std::move(failure));
      text = std::string();
    }
  };
  std::vector<std::jthread> threads;
  // Declared after the threads: stops them (before they are joined) however this ends.
  struct Stopper {
    ChunkQueue& queue;
    ~Stopper() { queue.stop(); }
  } stopper{queue};
  for (const RowReader& reader : readers) threads.emplace_back(work, std::cref(reader));

  std::uint64_t rows = 0;
  for (std::size_t i = 0; i < chunks; ++i) rows += queue.handOnNext(handOn);
  return rows;
}

}  // namespace cli
