// The serial link's receive framing on arbitrary traffic: reads of any size, ends of the input
// queue and pauses in any order. Every answer is well formed and fits the answer buffer, FINS
// answers do not depend on how the bytes were split into reads, and after a pause a clean
// answer comes through whole, whatever garbage came before.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plclink/rx_framing.h"

namespace {

using sumlet::kProtcolFins;
using sumlet::kProtcolSysway;
using sumlet::kResponseBufferSize;
using sumlet::RxFraming;
using Bytes = std::vector<unsigned char>;

constexpr std::chrono::milliseconds kGap{20};

class Checker : public RxFraming::Sink {
 public:
  explicit Checker(int protcol) : protcol_(protcol) {}

  bool Answer(const RxFraming::Buffer& buffer, int size) override {
    if (size <= 0 || size > kResponseBufferSize) std::abort();
    if (protcol_ == kProtcolFins) {
      if (size < 3 || buffer[0] != 0xAB || size != 3 + (buffer[1] << 8 | buffer[2])) std::abort();
    } else if (std::memchr(buffer.data(), 0x0D, static_cast<std::size_t>(size)) == nullptr) {
      std::abort();
    }
    answers_.emplace_back(buffer.begin(), buffer.begin() + size);
    return true;
  }
  void SyncAnswer() override { ++syncs_; }
  void Dropped() override {}

  const std::vector<Bytes>& Answers() const { return answers_; }
  int Syncs() const { return syncs_; }

 private:
  int protcol_;
  std::vector<Bytes> answers_;
  int syncs_ = 0;
};

// A pause as the receive thread sees one: the input queue has ended, then the deadline passes.
void Pause(RxFraming& framing, RxFraming::TimePoint& now, Checker& checker) {
  framing.EndOfQueue(checker);
  now += 2 * kGap;
  if (const auto deadline = framing.Deadline(kGap)) {
    if (*deadline > now) std::abort();
    framing.Expire(checker);
  }
  if (framing.Deadline(kGap)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int protcol = input.ConsumeBool() ? kProtcolFins : kProtcolSysway;
  RxFraming framing;
  framing.Reset(protcol);
  Checker checker(protcol);
  // FINS only: the same bytes in one read per stretch between pauses.
  RxFraming whole;
  whole.Reset(protcol);
  Checker wholeChecker(protcol);
  Bytes stretch;

  RxFraming::TimePoint now{};
  while (input.remaining_bytes() > 0) {
    now += std::chrono::milliseconds(1);
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
      case 1: {
        const Bytes read = input.ConsumeBytes<unsigned char>(
            input.ConsumeIntegralInRange<std::size_t>(1, 2 * kResponseBufferSize));
        framing.Feed(read.data(), read.size(), now, checker);
        stretch.insert(stretch.end(), read.begin(), read.end());
        break;
      }
      case 2:
        framing.EndOfQueue(checker);
        break;
      case 3: {
        Pause(framing, now, checker);
        RxFraming::TimePoint wholeNow = now;
        whole.Feed(stretch.data(), stretch.size(), wholeNow, wholeChecker);
        Pause(whole, wholeNow, wholeChecker);
        stretch.clear();
        break;
      }
    }
  }
  Pause(framing, now, checker);

  if (protcol == kProtcolFins) {
    RxFraming::TimePoint wholeNow = now;
    whole.Feed(stretch.data(), stretch.size(), wholeNow, wholeChecker);
    Pause(whole, wholeNow, wholeChecker);
    if (wholeChecker.Answers() != checker.Answers() || wholeChecker.Syncs() != checker.Syncs()) {
      std::abort();
    }
  }

  // After the pause a clean answer comes through whole.
  static const Bytes kFinsAnswer{0xAB, 0x00, 0x02, 0x12, 0x34};
  static const Bytes kSyswayAnswer{'@', '0', '0', 'R', 'D', 0x0D};
  const Bytes& clean = protcol == kProtcolFins ? kFinsAnswer : kSyswayAnswer;
  const std::size_t before = checker.Answers().size();
  framing.Feed(clean.data(), clean.size(), now + std::chrono::milliseconds(1), checker);
  framing.EndOfQueue(checker);
  if (checker.Answers().size() != before + 1 || checker.Answers().back() != clean) std::abort();
  return 0;
}
