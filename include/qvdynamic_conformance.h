/// \file
/// qvdynamic_conformance.h - proof that a module lays out the library's types
/// as the library does.
///
/// A module of the product includes this header in one of its source files.
/// Its static_asserts stop the build when the module's compiler, packing or
/// headers give VarData, the type tags, the interface identifiers, the
/// interfaces, AString or VarDataTable another size, offset or value than
/// these headers state. The library that the module meets at run time may
/// still have been built otherwise (another version, another compiler or
/// other packing), so the module also calls QvdCheckModuleLayout() once at
/// start-up: it hands the figures of the module's own compilation to the
/// library's QvdCheckLayout (qvdynamic/layout.h) and returns the bits of the
/// groups that differ, 0 when all agree:
///
/// \code
///   #include <qvdynamic_conformance.h>
///   if (std::uint32_t mismatches = QvdCheckModuleLayout()) { /* refuse to start */ }
/// \endcode
#ifndef QVDYNAMIC_CONFORMANCE_H
#define QVDYNAMIC_CONFORMANCE_H

#include <cstddef>
#include <cstdint>

#include "qvdynamic.h"
#include "qvdynamic/layout.h"

// ---- VarData -----------------------------------------------------------------

static_assert(sizeof(VarData) == 16, "VarData is 16 bytes");
static_assert(alignof(VarData) == 8, "VarData is 8-byte aligned");
static_assert(VarDataLayout::kTypeOffset == 0, "the type word is at offset 0");
static_assert(VarDataLayout::kPayloadOffset == 8, "the payload is at offset 8");

// ---- The type tags -----------------------------------------------------------

static_assert(sizeof(VarDataType) == 2, "a type tag is 16 bits");
static_assert(TagNumber(VarDataType::Void) == 0 && TagNumber(VarDataType::Empty) == 1 &&
                  TagNumber(VarDataType::Bool) == 2 && TagNumber(VarDataType::Double) == 3 &&
                  TagNumber(VarDataType::UInt64) == 4 && TagNumber(VarDataType::Reserved8) == 8 &&
                  TagNumber(VarDataType::Reserved11) == 11,
              "the tags of the payload values");
static_assert(TagNumber(VarDataType::Ansi) == 0x1005 &&
                  TagNumber(VarDataType::Unicode) == 0x1006 &&
                  TagNumber(VarDataType::Dictionary) == 0x100C &&
                  TagNumber(VarDataType::Raw) == 0x100D && TagNumber(VarDataType::Cell) == 0x100E &&
                  TagNumber(VarDataType::Sequence) == 0x3007,
              "the tags of the guts values");
static_assert(GutsFlag == 0x1000 && SequenceFlag == 0x2000, "the flag bits of a tag");

// ---- The interface identifiers -----------------------------------------------

/// Whether `iid` is the identifier {data1-data2-data3-data4}.
constexpr bool QvdIidIs(const IID& iid, std::uint32_t data1, std::uint16_t data2,
                        std::uint16_t data3, std::uint64_t data4) {
  for (int i = 0; i < 8; ++i) {
    if (iid.Data4[i] != static_cast<std::uint8_t>((data4 >> (8 * (7 - i))) & 0xFFu)) return false;
  }
  return iid.Data1 == data1 && iid.Data2 == data2 && iid.Data3 == data3;
}

static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");
static_assert(QvdIidIs(IID_IVarDataGuts, 0xCC498480, 0x9CDC, 0x11D1, 0x9AA30000C0FB83D0u),
              "IID_IVarDataGuts");
static_assert(QvdIidIs(IID_IVarDataSequence, 0xCC498481, 0x9CDC, 0x11D1, 0x9AA30000C0FB83D0u),
              "IID_IVarDataSequence");
static_assert(QvdIidIs(IID_IVarDataAnsi, 0xCC498482, 0x9CDC, 0x11D1, 0x9AA30000C0FB83D0u),
              "IID_IVarDataAnsi");
static_assert(QvdIidIs(IID_IVarDataUnicode, 0xCC498483, 0x9CDC, 0x11D1, 0x9AA30000C0FB83D0u),
              "IID_IVarDataUnicode");
static_assert(QvdIidIs(IID_IVarDataRaw, 0xDFDA5DA0, 0xD895, 0x11D1, 0x86BF00A0246DF448u),
              "IID_IVarDataRaw");
static_assert(QvdIidIs(IID_IVarDataCell, 0xB30C0A71, 0x6919, 0x11D2, 0x8C75006008C16337u),
              "IID_IVarDataCell");
static_assert(QvdIidIs(IID_IVarDataDictionary, 0x8024E857, 0x3B80, 0x4F7B, 0xAAE1BDF9D68DC9CAu),
              "IID_IVarDataDictionary");
static_assert(QvdIidIs(IID_IAnsiGuts, 0xA6B35961, 0x74EB, 0x11D2, 0x8C76006008C16337u),
              "IID_IAnsiGuts");

// ---- The interfaces, the strings, the message table --------------------------

static_assert(sizeof(IUnknown) == sizeof(void*) && sizeof(IVarDataGuts) == sizeof(void*) &&
                  sizeof(IVarDataAnsi) == sizeof(void*) &&
                  sizeof(IVarDataUnicode) == sizeof(void*) &&
                  sizeof(IVarDataSequence) == sizeof(void*) &&
                  sizeof(IVarDataRaw) == sizeof(void*) && sizeof(IVarDataCell) == sizeof(void*) &&
                  sizeof(IVarDataDictionary) == sizeof(void*) &&
                  sizeof(IVarDataIterator) == sizeof(void*) && sizeof(IAnsiGuts) == sizeof(void*),
              "an interface is one table pointer");
static_assert(sizeof(qvd_wchar) == 2, "16-bit text uses 16-bit characters");
static_assert(sizeof(AString) == 3 * sizeof(void*),
              "AString is a table pointer, a 32-bit length and a text pointer");
static_assert(offsetof(VarDataTable, rows) == 0 && offsetof(VarDataTable, columns) == 16 &&
                  sizeof(VarDataTable) == 24,
              "VarDataTable is its rows and then its column map");

// ---- The figures of this compilation -----------------------------------------

/// FNV-1a over the `bytes` low bytes of `value`, least significant first,
/// continuing from `hash`. The products wrap modulo 2^32.
constexpr std::uint32_t QvdLayoutDigest(std::uint32_t hash, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    hash ^= (value >> (8 * i)) & 0xFFu;
    hash = static_cast<std::uint32_t>((std::uint64_t{hash} * 16777619u) & 0xFFFFFFFFu);
  }
  return hash;
}

/// The FNV-1a offset basis, where every digest starts.
inline constexpr std::uint32_t kQvdDigestStart = 2166136261u;

/// The digest of every tag value, in the order of VarDataType, then the two
/// flag bits.
constexpr std::uint32_t QvdTagsDigest() {
  constexpr VarDataType kTags[] = {
      VarDataType::Void,      VarDataType::Empty,      VarDataType::Bool,
      VarDataType::Double,    VarDataType::UInt64,     VarDataType::Reserved8,
      VarDataType::Reserved11, VarDataType::Ansi,      VarDataType::Unicode,
      VarDataType::Dictionary, VarDataType::Raw,       VarDataType::Cell,
      VarDataType::Sequence};
  std::uint32_t hash = kQvdDigestStart;
  for (VarDataType tag : kTags) hash = QvdLayoutDigest(hash, TagNumber(tag), 2);
  hash = QvdLayoutDigest(hash, GutsFlag, 2);
  return QvdLayoutDigest(hash, SequenceFlag, 2);
}

/// The digest of the fields of every interface identifier, in the order of
/// qvdynamic/guts.h.
constexpr std::uint32_t QvdGuidsDigest() {
  const IID* const kIids[] = {&IID_IVarDataGuts, &IID_IVarDataSequence, &IID_IVarDataAnsi,
                              &IID_IVarDataUnicode, &IID_IVarDataRaw, &IID_IVarDataCell,
                              &IID_IVarDataDictionary, &IID_IAnsiGuts};
  std::uint32_t hash = kQvdDigestStart;
  for (const IID* iid : kIids) {
    hash = QvdLayoutDigest(hash, iid->Data1, 4);
    hash = QvdLayoutDigest(hash, iid->Data2, 2);
    hash = QvdLayoutDigest(hash, iid->Data3, 2);
    for (std::uint8_t byte : iid->Data4) hash = QvdLayoutDigest(hash, byte, 1);
  }
  return hash;
}

/// The figures as the compiler of the including source lays the types out.
constexpr QvdLayoutFigures QvdModuleLayoutFigures() {
  QvdLayoutFigures figures{};
  figures.struct_size = sizeof(QvdLayoutFigures);
  figures.version = QVD_LAYOUT_VERSION;
  figures.pointer_size = sizeof(void*);
  figures.vardata_size = sizeof(VarData);
  figures.vardata_alignment = alignof(VarData);
  figures.vardata_type_offset = VarDataLayout::kTypeOffset;
  figures.vardata_payload_offset = VarDataLayout::kPayloadOffset;
  figures.tag_size = sizeof(VarDataType);
  figures.tags_digest = QvdTagsDigest();
  figures.guid_size = sizeof(GUID);
  figures.guids_digest = QvdGuidsDigest();
  figures.unknown_size = sizeof(IUnknown);
  figures.guts_size = sizeof(IVarDataGuts);
  figures.ansi_size = sizeof(IVarDataAnsi);
  figures.unicode_size = sizeof(IVarDataUnicode);
  figures.sequence_size = sizeof(IVarDataSequence);
  figures.raw_size = sizeof(IVarDataRaw);
  figures.cell_size = sizeof(IVarDataCell);
  figures.dictionary_size = sizeof(IVarDataDictionary);
  figures.iterator_size = sizeof(IVarDataIterator);
  figures.ansi_guts_size = sizeof(IAnsiGuts);
  figures.wchar_size = sizeof(qvd_wchar);
  figures.astring_size = sizeof(AString);
  figures.table_size = sizeof(VarDataTable);
  figures.table_rows_offset = offsetof(VarDataTable, rows);
  figures.table_columns_offset = offsetof(VarDataTable, columns);
  return figures;
}

/// Checks this module's figures against the loaded library's: 0 when they
/// agree, else the QVD_LAYOUT_* bits of the groups that differ.
inline std::uint32_t QvdCheckModuleLayout() {
  const QvdLayoutFigures figures = QvdModuleLayoutFigures();
  return QvdCheckLayout(&figures);
}

#endif  // QVDYNAMIC_CONFORMANCE_H
