/** \file
 * qvdynamic/layout.h - the run-time check that a module lays out the
 * library's types as the library does.
 *
 * A module fills a QvdLayoutFigures with the sizes, offsets and identifier
 * digests that its own compiler gives (qvdynamic_conformance.h does it with
 * QvdModuleLayoutFigures) and hands it to QvdCheckLayout at start-up: a
 * module built with other packing, another compiler or older headers then
 * learns of it before it stores a value that the library would misread. The
 * figures are all 32-bit unsigned numbers, so their own layout does not
 * depend on packing. Besides sizes and offsets they hold the slot index of
 * every interface operation, so that a module whose compiler lays out the
 * interfaces otherwise than the library's (on Windows: MSVC's layout, which
 * the library follows whatever its own compiler, qvdynamic/guts.h) learns of
 * it too.
 *
 * This header is valid C as well as C++.
 */
#ifndef QVDYNAMIC_LAYOUT_H
#define QVDYNAMIC_LAYOUT_H

#include <stdint.h>

#include "qvdynamic/export.h"

/** The version of QvdLayoutFigures; it changes whenever a field is added. */
#define QVD_LAYOUT_VERSION 2u

/** The number of interface operations whose slot indexes the figures hold. */
#define QVD_LAYOUT_SLOT_COUNT 50u

/** The bits of QvdCheckLayout's result, one for each group of figures that
 * differs from the library's. */
#define QVD_LAYOUT_FIGURES 0x01u    /**< no figures, or figures of another version */
#define QVD_LAYOUT_VARDATA 0x02u    /**< VarData: size, alignment, field offsets */
#define QVD_LAYOUT_TAGS 0x04u       /**< the type tag values and flag bits */
#define QVD_LAYOUT_GUIDS 0x08u      /**< the interface identifiers */
#define QVD_LAYOUT_INTERFACES 0x10u /**< pointer, GUID and interface sizes */
#define QVD_LAYOUT_STRINGS 0x20u    /**< qvd_wchar and AString sizes */
#define QVD_LAYOUT_TABLE 0x40u      /**< VarDataTable: size, field offsets */
#define QVD_LAYOUT_SLOTS 0x80u      /**< the slot index of an interface operation */

/** How one compiler lays out the library's types, in bytes where nothing else
 * is said. */
typedef struct QvdLayoutFigures {
  uint32_t struct_size; /**< sizeof(QvdLayoutFigures) */
  uint32_t version;     /**< QVD_LAYOUT_VERSION */

  uint32_t pointer_size;           /**< sizeof(void*) */
  uint32_t vardata_size;           /**< sizeof(VarData) */
  uint32_t vardata_alignment;      /**< alignof(VarData) */
  uint32_t vardata_type_offset;    /**< the offset of VarData's type word */
  uint32_t vardata_payload_offset; /**< the offset of VarData's payload */

  uint32_t tag_size;    /**< sizeof(VarDataType) */
  uint32_t tags_digest; /**< FNV-1a of every tag value and flag bit */

  uint32_t guid_size;    /**< sizeof(GUID) */
  uint32_t guids_digest; /**< FNV-1a of the bytes of every interface identifier */

  /* The interfaces: each is one table pointer. */
  uint32_t unknown_size;    /**< sizeof(IUnknown) */
  uint32_t guts_size;       /**< sizeof(IVarDataGuts) */
  uint32_t ansi_size;       /**< sizeof(IVarDataAnsi) */
  uint32_t unicode_size;    /**< sizeof(IVarDataUnicode) */
  uint32_t sequence_size;   /**< sizeof(IVarDataSequence) */
  uint32_t raw_size;        /**< sizeof(IVarDataRaw) */
  uint32_t cell_size;       /**< sizeof(IVarDataCell) */
  uint32_t dictionary_size; /**< sizeof(IVarDataDictionary) */
  uint32_t iterator_size;   /**< sizeof(IVarDataIterator) */
  uint32_t ansi_guts_size;  /**< sizeof(IAnsiGuts) */

  uint32_t wchar_size;   /**< sizeof(qvd_wchar) */
  uint32_t astring_size; /**< sizeof(AString) */

  uint32_t table_size;           /**< sizeof(VarDataTable) */
  uint32_t table_rows_offset;    /**< the offset of VarDataTable::rows */
  uint32_t table_columns_offset; /**< the offset of VarDataTable::columns */

  /** The slot index (the position in the table of virtual functions, from 0)
   * at which the module calls each interface operation, in this order:
   * IUnknown QueryInterface, AddRef, Release; IVarDataGuts ToBool, ToDouble,
   * Compare; IVarDataAnsi GetText, GetLength; IVarDataUnicode GetText,
   * GetLength; IVarDataSequence GetAt, SetAt, GetCount, Clone; IVarDataRaw
   * GetData; IVarDataCell GetContents; IVarDataDictionary Set, Get, GetOrAdd,
   * Begin, End, Find, Remove, HasKey, Clone, ToText, GetCount;
   * IVarDataIterator Destroy, the destructor (its first slot), Value, Key,
   * ConstValue, Next, Prev, Equals, Clone; IAnsiGuts GetText, GetLength,
   * CompareNoCase (text), CompareNoCase (IAnsiGuts), CompareExact (text),
   * CompareExact (IAnsiGuts), ToLower, ToUpper, Concat (text), Concat
   * (IAnsiGuts), Left, Right, Mid, Capitalize. */
  uint32_t slot_index[QVD_LAYOUT_SLOT_COUNT];
} QvdLayoutFigures;

QVD_EXTERN_C_BEGIN

/** Compares a module's figures with the library's own: 0 when every figure
 * agrees, else the QVD_LAYOUT_* bits of the groups that differ. A null
 * pointer, a struct_size smaller than the library's or another version gives
 * QVD_LAYOUT_FIGURES alone (nothing else of the figures is read). Changes
 * nothing; any thread may call it. */
QVD_API uint32_t QvdCheckLayout(const QvdLayoutFigures* module_figures);

QVD_EXTERN_C_END

#endif /* QVDYNAMIC_LAYOUT_H */
