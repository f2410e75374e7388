// QvdCheckLayout: the library's own figures, computed by the same header that
// a module compiles, compared with the module's.
#include "qvdynamic/layout.h"

#include "qvdynamic_conformance.h"

namespace {

// The bit of the group when the figures differ, else 0.
std::uint32_t Differs(bool differs, std::uint32_t bit) { return differs ? bit : 0u; }

}  // namespace

QVD_EXTERN_C_BEGIN

uint32_t QvdCheckLayout(const QvdLayoutFigures* module_figures) {
  // Computed on the first call and reused by later ones; the language makes this initialization
  // safe when threads race to it.
  static const QvdLayoutFigures kOwn = QvdModuleLayoutFigures();
  if (module_figures == nullptr) return QVD_LAYOUT_FIGURES;
  // struct_size comes first in every version: read it alone before trusting
  // the rest to be there.
  const QvdLayoutFigures& theirs = *module_figures;
  // The size test must stay on the left: it short-circuits, so version is read only from a struct
  // at least as large as this one. A larger struct is accepted and its extra tail ignored, while
  // the version has to match exactly.
  if (theirs.struct_size < kOwn.struct_size || theirs.version != kOwn.version) {
    return QVD_LAYOUT_FIGURES;
  }
  // Each group below adds its own bit, so one call reports all the groups that differ, and 0 means
  // full agreement.
  std::uint32_t mismatches = 0;
  // One bit stands for the whole group; it does not tell which of the four figures differs.
  mismatches |= Differs(theirs.vardata_size != kOwn.vardata_size ||
                            theirs.vardata_alignment != kOwn.vardata_alignment ||
                            theirs.vardata_type_offset != kOwn.vardata_type_offset ||
                            theirs.vardata_payload_offset != kOwn.vardata_payload_offset,
                        QVD_LAYOUT_VARDATA);
  // A digest condenses many values into one number, so a mismatch shows that some tag differs but
  // not which.
  mismatches |= Differs(theirs.tag_size != kOwn.tag_size || theirs.tags_digest != kOwn.tags_digest,
                        QVD_LAYOUT_TAGS);
  mismatches |= Differs(theirs.guids_digest != kOwn.guids_digest, QVD_LAYOUT_GUIDS);
  mismatches |= Differs(theirs.pointer_size != kOwn.pointer_size ||
                            theirs.guid_size != kOwn.guid_size ||
                            theirs.unknown_size != kOwn.unknown_size ||
                            theirs.guts_size != kOwn.guts_size ||
                            theirs.ansi_size != kOwn.ansi_size ||
                            theirs.unicode_size != kOwn.unicode_size ||
                            theirs.sequence_size != kOwn.sequence_size ||
                            theirs.raw_size != kOwn.raw_size ||
                            theirs.cell_size != kOwn.cell_size ||
                            theirs.dictionary_size != kOwn.dictionary_size ||
                            theirs.iterator_size != kOwn.iterator_size ||
                            theirs.ansi_guts_size != kOwn.ansi_guts_size,
                        QVD_LAYOUT_INTERFACES);
  mismatches |= Differs(theirs.wchar_size != kOwn.wchar_size ||
                            theirs.astring_size != kOwn.astring_size,
                        QVD_LAYOUT_STRINGS);
  mismatches |= Differs(theirs.table_size != kOwn.table_size ||
                            theirs.table_rows_offset != kOwn.table_rows_offset ||
                            theirs.table_columns_offset != kOwn.table_columns_offset,
                        QVD_LAYOUT_TABLE);
  // All slots share one bit, so two wrong slots report the same as one. The index stays within the
  // caller's array because the size test above has passed.
  for (std::uint32_t i = 0; i < QVD_LAYOUT_SLOT_COUNT; ++i) {
    mismatches |= Differs(theirs.slot_index[i] != kOwn.slot_index[i], QVD_LAYOUT_SLOTS);
  }
  // A module that differs in wchar_size and in one slot gets QVD_LAYOUT_STRINGS |
  // QVD_LAYOUT_SLOTS.
  return mismatches;
}

QVD_EXTERN_C_END
