// The format registry: message formats by name (without regard to letter
// case), one registry per loaded library, owned by the module.
#ifndef QVDYNAMIC_FORMATS_FORMAT_REGISTRY_H
#define QVDYNAMIC_FORMATS_FORMAT_REGISTRY_H

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "formats/counted_text.h"
#include "qvdynamic/astring.h"
#include "qvdynamic/simap.h"
#include "qvdynamic/vardata.h"
#include "runtime/alloc.h"

namespace qvd {

// A format resolved once, when it is added, for its checks: its fields in
// header order with their names (as written and folded), whether the
// template's column map knows each, and the tag each sample row wants of
// each field. A template never changes while it is registered (its rows and
// its column map are copied on write), so neither does its plan.
struct FormatPlan {
  struct Field {
    std::uint32_t name = 0;     // offset of the name in `names`, NUL-terminated
    std::uint32_t folded = 0;   // offset of the folded name, NUL-terminated
    std::uint32_t length = 0;   // bytes of the name
    bool inTemplate = false;    // the template's column map holds the name
  };
  std::vector<Field, LibraryAllocator<Field>> fields;
  std::vector<char, LibraryAllocator<char>> names;
  // wanted[r * fields.size() + f]: the tag of the sample of field f in
  // sample row r (Empty accepts any cell).
  std::vector<VarDataType, LibraryAllocator<VarDataType>> wanted;
  std::uint32_t sampleRows = 0;

  FoldedText Name(const Field& field) const {
    return {{names.data() + field.name, field.length}, names.data() + field.folded};
  }
};

// What the registry keeps of a format.
struct FormatEntry {
  VarData rows;                    // the template's rows
  SIMapHandle columns = nullptr;   // the registry's own copy of its column map
  std::uint8_t emptyAllowed = 0;   // nonzero: a table without data rows passes
  FormatPlan plan;                 // rows and columns resolved for the checks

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
  // The last registration of the built-in formats ran out of memory and
  // added none of them: the next VDTRegister... call tries again.
  bool builtinsMissing = false;
};

// The module's format registry (defined with the module,
// library/module.cpp). Only while the module is loaded.
FormatRegistry& TheFormatRegistry();

}  // namespace qvd

#endif  // QVDYNAMIC_FORMATS_FORMAT_REGISTRY_H
