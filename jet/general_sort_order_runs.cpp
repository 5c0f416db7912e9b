#include "jet/general_sort_order_runs.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "jet/error.h"

namespace jet::general_sort_order {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";
constexpr std::uint8_t kNotADigit = 0xFF;
constexpr std::uint8_t kMore = 32;

constexpr std::array<std::uint8_t, 128> DigitValues() {
  std::array<std::uint8_t, 128> values{};
  values.fill(kNotADigit);
  for (std::size_t d = 0; d < kDigits.size(); ++d) values[static_cast<unsigned char>(kDigits[d])] = static_cast<std::uint8_t>(d);
  return values;
}

[[noreturn]] void Damaged() { throw Error(text::ErrorKind::Internal, "the built-in sort order table is damaged"); }

class NumberReader {
 public:
  explicit NumberReader(std::string_view digits) : digits_(digits) {}

  std::uint64_t next() {
    static constexpr auto kValues = DigitValues();
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 5) {
      if (pos_ == digits_.size() || shift >= 64) Damaged();
      const auto c = static_cast<unsigned char>(digits_[pos_++]);
      const std::uint8_t d = c < kValues.size() ? kValues[c] : kNotADigit;
      if (d == kNotADigit) Damaged();
      value |= std::uint64_t{d & (kMore - 1u)} << shift;
      if (d < kMore) return value;
    }
  }
  bool done() const { return pos_ == digits_.size(); }

 private:
  std::string_view digits_;
  std::size_t pos_ = 0;
};

// The code a run gives the character `steps` after its first: what a new run's inline
// code is told apart from.
std::uint64_t Continued(const CodeRun& run, std::uint8_t inlineLength, std::uint64_t steps) {
  if (run.inlineLength != inlineLength) return 0;
  if (inlineLength >= 2 && (run.inlineCode & 0xFF) >= 2) return SteppedCode(run.inlineCode, steps);
  return run.inlineCode;
}

// Reads runs one after the other, each told from the run before it.
class RunReader {
 public:
  RunReader(std::string_view digits, std::size_t count) : numbers_(digits) { runs_.reserve(count); }

  NumberReader& numbers() { return numbers_; }
  const NumberReader& numbers() const { return numbers_; }
  std::vector<CodeRun>& runs() { return runs_; }
  const std::vector<CodeRun>& runs() const { return runs_; }

  // The run whose first number (not a repeat mark) is `head`.
  void read(std::uint64_t head) {
    const std::uint64_t first = next_ + (head - 1) / 2;
    if (first > 0xFFFF) Damaged();
    if ((head - 1) % 2) {
      const std::uint64_t shape = numbers_.next();
      if ((shape & 7) > static_cast<unsigned>(Kind::LowSurrogate) || (shape >> 3 & 15) > 8 || (shape >> 9) > 0xFF)
        Damaged();
      run_.kind = static_cast<Kind>(shape & 7);
      run_.extraLength = static_cast<std::uint8_t>(shape >> 7 & 3);
      run_.flag = static_cast<std::uint8_t>(shape >> 9);
      std::fill(std::begin(run_.extra), std::end(run_.extra), std::uint8_t{0});
      for (std::uint8_t e = 0; e < run_.extraLength; ++e) run_.extra[e] = static_cast<std::uint8_t>(numbers_.next());
      run_.inlineLength = static_cast<std::uint8_t>(shape >> 3 & 15);
    } else if (runs_.empty()) {
      Damaged();
    }
    run_.inlineCode = 0;
    if (run_.inlineLength) {
      const std::uint64_t continued = runs_.empty() ? 0 : Continued(runs_.back(), run_.inlineLength, first - runs_.back().first);
      const std::uint64_t z = numbers_.next();
      run_.inlineCode = z % 2 == 0 ? continued + z / 2 : continued - (z / 2 + 1);
    }
    run_.first = static_cast<char16_t>(first);
    runs_.push_back(run_);
    next_ = first + 1;
  }

 private:
  NumberReader numbers_;
  std::vector<CodeRun> runs_;
  CodeRun run_;            // the shape of the run before
  std::uint64_t next_ = 0;  // the first character the next run may start at
};

}  // namespace

struct RunUnpacker::State {
  explicit State(const PackedRuns& p) : packed(p), reader({p.digits, p.length}, p.count) {}

  // Reads one run, following a repeat mark where one stands.
  void step() {
    NumberReader& numbers = reader.numbers();
    auto& runs = reader.runs();
    if (timesLeft > 0 && groupLeft == 0 && --timesLeft > 0) {  // the group once more
      numbers = groupStart;
      groupLeft = group;
    }
    if (timesLeft > 0) {
      const std::uint64_t head = numbers.next();
      if (head == 0 || runs.size() == packed.count) Damaged();
      reader.read(head);
      --groupLeft;
      return;
    }
    if (const std::uint64_t head = numbers.next(); head != 0) {
      reader.read(head);
      return;
    }
    // A repeat mark: the numbers of `group` runs, read `times` over.
    group = numbers.next();
    timesLeft = numbers.next();
    if (group == 0 || timesLeft == 0 || group > packed.count || timesLeft > packed.count - runs.size()) Damaged();
    groupStart = numbers;
    groupLeft = group;
    step();
  }
  bool finished() const { return reader.runs().size() == packed.count; }

  const PackedRuns& packed;
  RunReader reader;
  NumberReader groupStart{{}};
  std::uint64_t group = 0, groupLeft = 0, timesLeft = 0;
};

RunUnpacker::RunUnpacker(const PackedRuns& packed) : state_(std::make_unique<State>(packed)) {}
RunUnpacker::~RunUnpacker() = default;

const std::vector<CodeRun>& RunUnpacker::runs() const { return state_->reader.runs(); }

void RunUnpacker::unpackPast(char16_t c) {
  State& s = *state_;
  const auto& runs = s.reader.runs();
  while (!s.finished() && (runs.empty() || runs.back().first <= c)) s.step();
  if (s.finished() && !s.reader.numbers().done()) Damaged();
  if (runs.empty() || runs.front().first != 0) Damaged();
}

std::vector<CodeRun> UnpackRuns(const PackedRuns& packed) {
  RunUnpacker unpacker(packed);
  unpacker.unpackPast(0xFFFF);
  return unpacker.runs();
}

}  // namespace jet::general_sort_order
