// What the fuzz targets share: the module load that the library's static
// build needs, a reader of the fuzzer's bytes, and the check that stops a run
// with a message when a property fails.
#ifndef QVDYNAMIC_FUZZ_FUZZ_SUPPORT_H
#define QVDYNAMIC_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/alloc.h"
#include "runtime/module.h"

// Stops the run, so that libFuzzer keeps the input and the replay fails.
#define FUZZ_CHECK(condition)                                                         \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::fflush(stderr);                                                            \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Every target loads the module once, before its first input. Each target is
// one source file, the only one that includes this header.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvd::ModuleLoad();
  return 0;
}

namespace fuzz {

// The fuzzer's bytes read front to back; past the end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return position_ >= size_; }
  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t U32() { return std::uint32_t{U16()} | (std::uint32_t{U16()} << 16); }
  std::uint64_t U64() { return std::uint64_t{U32()} | (std::uint64_t{U32()} << 32); }
  double Double() {
    const std::uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A number below `bound` (not 0).
  std::uint32_t Below(std::uint32_t bound) { return Byte() % bound; }
  // Up to `max_length` bytes, the length read first.
  std::string Text(std::size_t max_length) {
    std::size_t length = Byte() % (max_length + 1);
    std::string text;
    while (length-- != 0 && !Empty()) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  // Everything not read yet.
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(data_) + position_, size_ - position_);
    position_ = size_;
    return rest;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// The sign of a comparison result.
inline int Sign(long long c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Guts objects made by one input are all gone when it ends.
class LiveGutsCheck {
 public:
  LiveGutsCheck() : before_(qvd::LiveGutsCount()) {}
  ~LiveGutsCheck() { FUZZ_CHECK(qvd::LiveGutsCount() == before_); }
  LiveGutsCheck(const LiveGutsCheck&) = delete;
  LiveGutsCheck& operator=(const LiveGutsCheck&) = delete;

 private:
  long before_;
};

}  // namespace fuzz

#endif  // QVDYNAMIC_FUZZ_FUZZ_SUPPORT_H
