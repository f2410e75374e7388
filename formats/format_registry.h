// The format registry: message formats by name (without regard to letter
// case), one registry per loaded library, owned by the module.
#ifndef QVDYNAMIC_FORMATS_FORMAT_REGISTRY_H
#define QVDYNAMIC_FORMATS_FORMAT_REGISTRY_H

#include <cstdint>
#include <map>
#include <utility>

#include "formats/counted_text.h"
#include "qvdynamic/astring.h"
#include "qvdynamic/simap.h"
#include "qvdynamic/vardata.h"
#include "runtime/alloc.h"

namespace qvd {

// What the registry keeps of a format.
struct FormatEntry {
  VarData rows;                    // the template's rows
  SIMapHandle columns = nullptr;   // the registry's own copy of its column map
  std::uint8_t emptyAllowed = 0;   // nonzero: a table without data rows passes

  FormatEntry() = default;
  FormatEntry(const FormatEntry&) = delete;
  FormatEntry& operator=(const FormatEntry&) = delete;
  ~FormatEntry() { SIMapDestroy(columns); }
};

struct FormatRegistry {
  // Also found by a CountedText.
  std::map<AString, FormatEntry, NameOrder,
           LibraryAllocator<std::pair<const AString, FormatEntry>>>
      formats;
  std::int32_t registrations = 0;  // VDTRegister... less VDTUnregister... calls
};

// The module's format registry (defined with the module,
// library/module.cpp). Only while the module is loaded.
FormatRegistry& TheFormatRegistry();

}  // namespace qvd

#endif  // QVDYNAMIC_FORMATS_FORMAT_REGISTRY_H
