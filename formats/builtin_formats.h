// The built-in database message formats as data, which the format registry
// loops over when they are registered.
#ifndef QVDYNAMIC_FORMATS_BUILTIN_FORMATS_H
#define QVDYNAMIC_FORMATS_BUILTIN_FORMATS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "qvdynamic/vardata.h"

namespace qvd {

// The tag a field's sample cell has.
enum class Sample : std::uint8_t { None, Unicode, Double, Bool, UInt64 };

struct BuiltinField {
  const char* name = nullptr;
  Sample sample = Sample::None;
};

inline constexpr std::size_t kMaxBuiltinFields = 15;

struct BuiltinFormat {
  const char* name;
  std::uint8_t emptyAllowed;
  std::array<BuiltinField, kMaxBuiltinFields> fields;  // the first with a null name ends the list
};

inline constexpr std::size_t kBuiltinFormatCount = 21;

// In registration order, fields in column order.
extern const BuiltinFormat kBuiltinFormats[kBuiltinFormatCount];

// The sample cell of a field: only its tag matters.
VarData SampleCell(Sample sample);

}  // namespace qvd

#endif  // QVDYNAMIC_FORMATS_BUILTIN_FORMATS_H
