// RenderDouble over value bits, code and buffer size: the text is always
// NUL-terminated inside the buffer, its length matches the result, a
// negative result is that many asterisks (at most 15), nothing is written
// past the size, and a text that fits with room to spare is the text a large
// buffer gets.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "qvdynamic/text.h"

namespace {

constexpr std::uint32_t kLargeSize = 1024;
constexpr char kFill = '\x5A';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const double value = input.Double();
  const std::uint8_t code_byte = input.Byte();
  // Mostly the 74 formats and their neighbours, sometimes any 32-bit code.
  const std::int32_t code = (code_byte & 0x80) != 0 ? static_cast<std::int32_t>(input.U32())
                                                    : static_cast<std::int32_t>(code_byte) - 20;
  const std::uint32_t buffer_size = input.Byte() % 80;

  // A heap block of exactly the size, so that AddressSanitizer sees any
  // write past it (the bytes after the NUL are the renderer's to use).
  std::unique_ptr<char[]> exact(new char[buffer_size == 0 ? 1 : buffer_size]);
  std::memset(exact.get(), kFill, buffer_size == 0 ? 1 : buffer_size);
  const std::int32_t result = RenderDouble(value, code, exact.get(), buffer_size);
  if (buffer_size == 0) {
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(exact[0] == kFill);
  } else {
    const void* nul = std::memchr(exact.get(), '\0', buffer_size);
    FUZZ_CHECK(nul != nullptr);
    const std::size_t length = std::strlen(exact.get());
    if (result >= 0) {
      FUZZ_CHECK(length == static_cast<std::size_t>(result));
    } else {
      FUZZ_CHECK(result >= -15);
      FUZZ_CHECK(length == static_cast<std::size_t>(-result));
      FUZZ_CHECK(std::string(exact.get()) == std::string(length, '*'));
    }
  }
  FUZZ_CHECK(RenderDouble(value, code, nullptr, buffer_size) == 0);

  char large[kLargeSize + 8];
  std::memset(large, kFill, sizeof large);
  const std::int32_t large_result = RenderDouble(value, code, large, kLargeSize);
  FUZZ_CHECK(large[kLargeSize] == kFill);
  FUZZ_CHECK(std::strlen(large) == static_cast<std::size_t>(large_result < 0 ? -large_result
                                                                            : large_result));
  // An exponent may be measured one digit longer than it is written.
  if (large_result >= 0 && static_cast<std::uint32_t>(large_result) + 1 < buffer_size) {
    FUZZ_CHECK(result == large_result);
    FUZZ_CHECK(std::strcmp(exact.get(), large) == 0);
  }
  return 0;
}
