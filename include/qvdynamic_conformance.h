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
/// The figures include the slot index at which the module's compiler calls
/// each interface operation: measured from the compiler's own pointers to
/// virtual members where it is GCC or Clang in GNU mode on x86 (whose
/// representation holds the slot's offset), and otherwise the layout these
/// headers state for the compiler (QvdStatedSlotIndexes).
///
/// \code
///   #include <qvdynamic_conformance.h>
///   if (std::uint32_t mismatches = QvdCheckModuleLayout()) { /* refuse to start */ }
/// \endcode
#ifndef QVDYNAMIC_CONFORMANCE_H
#define QVDYNAMIC_CONFORMANCE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// ---- The slots of the interfaces ---------------------------------------------

/// The slot indexes of the interface operations as these headers declare them
/// for the including compiler, in the order of QvdLayoutFigures::slot_index: MSVC's
/// layout on Windows (under MSVC, and under GNU compilers through the slot
/// forms of qvdynamic/guts.h), the Itanium C++ ABI's elsewhere. The two differ
/// in IAnsiGuts, whose overload pairs MSVC reverses, and in IVarDataIterator,
/// whose destructor takes one slot under MSVC and two under Itanium.
struct QvdSlotIndexes {
  std::uint32_t index[QVD_LAYOUT_SLOT_COUNT];  ///< one slot index per operation
};

/// The stated slot indexes (see QvdSlotIndexes).
constexpr QvdSlotIndexes QvdStatedSlotIndexes() {
#if defined(_WIN32)
  constexpr std::uint32_t kIterator = 0;  // the destructor takes one slot
  constexpr bool kReversedOverloads = true;
#else
  constexpr std::uint32_t kIterator = 1;  // the destructor takes two slots
  constexpr bool kReversedOverloads = false;
#endif
  // The first and second slot of an overload pair declared in that order.
  constexpr std::uint32_t kFirst = kReversedOverloads ? 1 : 0;
  constexpr std::uint32_t kSecond = kReversedOverloads ? 0 : 1;
  return QvdSlotIndexes{{
      0, 1, 2,                                                 // IUnknown
      3, 4, 5,                                                 // IVarDataGuts
      6, 7,                                                    // IVarDataAnsi
      6, 7,                                                    // IVarDataUnicode
      6, 7, 8, 9,                                              // IVarDataSequence
      6,                                                       // IVarDataRaw
      6,                                                       // IVarDataCell
      6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,                  // IVarDataDictionary
      0, 1, 2 + kIterator, 3 + kIterator, 4 + kIterator,       // IVarDataIterator
      5 + kIterator, 6 + kIterator, 7 + kIterator, 8 + kIterator,
      3, 4,                                                    // IAnsiGuts
      5 + kFirst, 5 + kSecond, 7 + kFirst, 7 + kSecond,
      9, 10, 11 + kFirst, 11 + kSecond, 13, 14, 15, 16,
  }};
}

#if defined(__GNUC__) && !defined(_MSC_VER) && (defined(__i386__) || defined(__x86_64__))
/// 1 where the slot indexes are measured from the compiler's pointers to
/// virtual members, 0 where they are the stated ones.
#define QVD_LAYOUT_MEASURED_SLOTS 1

/// The slot of a virtual member function: its pointer holds 1 plus the
/// slot's byte offset in the table, as the Itanium ABI represents it (which
/// GCC and Clang also use on Windows).
template <class Member>
inline std::uint32_t QvdSlotOf(Member member) {
  static_assert(sizeof(Member) >= sizeof(std::uintptr_t), "a pointer and an adjustment");
  std::uintptr_t offset = 0;
  std::memcpy(&offset, &member, sizeof offset);
  return static_cast<std::uint32_t>((offset - 1u) / sizeof(void*));
}

/// The slot indexes of this compilation, measured.
inline QvdSlotIndexes QvdMeasuredSlotIndexes() {
  using Text = const char*;
  using Ansi = IAnsiGuts;
#if QVD_MSVC_SLOT_FORMS
  const std::uint32_t get_at = QvdSlotOf(&IVarDataSequence::GetAtSlot);
  const std::uint32_t set_at = QvdSlotOf(&IVarDataSequence::SetAtSlot);
  const std::uint32_t set = QvdSlotOf(&IVarDataDictionary::SetSlot);
  const std::uint32_t get = QvdSlotOf(&IVarDataDictionary::GetEntry);
  const std::uint32_t get_or_add = QvdSlotOf(&IVarDataDictionary::GetOrAddSlot);
  const std::uint32_t destructor = QvdSlotOf(&IVarDataIterator::DestructorSlot);
#else
  const std::uint32_t get_at = QvdSlotOf(&IVarDataSequence::GetAt);
  const std::uint32_t set_at = QvdSlotOf(&IVarDataSequence::SetAt);
  const std::uint32_t set = QvdSlotOf(&IVarDataDictionary::Set);
  const std::uint32_t get = QvdSlotOf(&IVarDataDictionary::Get);
  const std::uint32_t get_or_add = QvdSlotOf(&IVarDataDictionary::GetOrAdd);
  // A destructor has no member pointer: its first slot follows Destroy.
  const std::uint32_t destructor = QvdSlotOf(&IVarDataIterator::Destroy) + 1;
#endif
  return QvdSlotIndexes{{
      QvdSlotOf(static_cast<HRESULT (QVD_COMCALL IUnknown::*)(REFIID, void**)>(
          &IUnknown::QueryInterface)),
      QvdSlotOf(&IUnknown::AddRef),
      QvdSlotOf(&IUnknown::Release),
      QvdSlotOf(&IVarDataGuts::ToBool),
      QvdSlotOf(&IVarDataGuts::ToDouble),
      QvdSlotOf(&IVarDataGuts::Compare),
      QvdSlotOf(&IVarDataAnsi::GetText),
      QvdSlotOf(&IVarDataAnsi::GetLength),
      QvdSlotOf(&IVarDataUnicode::GetText),
      QvdSlotOf(&IVarDataUnicode::GetLength),
      get_at,
      set_at,
      QvdSlotOf(&IVarDataSequence::GetCount),
      QvdSlotOf(&IVarDataSequence::Clone),
      QvdSlotOf(&IVarDataRaw::GetData),
      QvdSlotOf(&IVarDataCell::GetContents),
      set,
      get,
      get_or_add,
      QvdSlotOf(&IVarDataDictionary::Begin),
      QvdSlotOf(&IVarDataDictionary::End),
      QvdSlotOf(&IVarDataDictionary::Find),
      QvdSlotOf(&IVarDataDictionary::Remove),
      QvdSlotOf(&IVarDataDictionary::HasKey),
      QvdSlotOf(&IVarDataDictionary::Clone),
      QvdSlotOf(&IVarDataDictionary::ToText),
      QvdSlotOf(&IVarDataDictionary::GetCount),
      QvdSlotOf(&IVarDataIterator::Destroy),
      destructor,
      QvdSlotOf(&IVarDataIterator::Value),
      QvdSlotOf(&IVarDataIterator::Key),
      QvdSlotOf(&IVarDataIterator::ConstValue),
      QvdSlotOf(&IVarDataIterator::Next),
      QvdSlotOf(&IVarDataIterator::Prev),
      QvdSlotOf(&IVarDataIterator::Equals),
      QvdSlotOf(&IVarDataIterator::Clone),
      QvdSlotOf(&Ansi::GetText),
      QvdSlotOf(&Ansi::GetLength),
      QvdSlotOf(static_cast<std::int32_t (Ansi::*)(Text)>(&Ansi::CompareNoCase)),
      QvdSlotOf(static_cast<std::int32_t (Ansi::*)(Ansi*)>(&Ansi::CompareNoCase)),
      QvdSlotOf(static_cast<std::int32_t (Ansi::*)(Text)>(&Ansi::CompareExact)),
      QvdSlotOf(static_cast<std::int32_t (Ansi::*)(Ansi*)>(&Ansi::CompareExact)),
      QvdSlotOf(&Ansi::ToLower),
      QvdSlotOf(&Ansi::ToUpper),
      QvdSlotOf(static_cast<Ansi* (Ansi::*)(Text)>(&Ansi::Concat)),
      QvdSlotOf(static_cast<Ansi* (Ansi::*)(Ansi*)>(&Ansi::Concat)),
      QvdSlotOf(&Ansi::Left),
      QvdSlotOf(&Ansi::Right),
      QvdSlotOf(&Ansi::Mid),
      QvdSlotOf(&Ansi::Capitalize),
  }};
}
#else
/// 0: this compiler's slot indexes are the stated ones.
#define QVD_LAYOUT_MEASURED_SLOTS 0
#endif

/// The slot indexes of this compilation: measured where the compiler allows
/// it, else stated.
inline QvdSlotIndexes QvdModuleSlotIndexes() {
#if QVD_LAYOUT_MEASURED_SLOTS
  return QvdMeasuredSlotIndexes();
#else
  return QvdStatedSlotIndexes();
#endif
}

/// The figures as the compiler of the including source lays the types out.
inline QvdLayoutFigures QvdModuleLayoutFigures() {
  // The digests are evaluated by the compiler, so that no module computes
  // them at run time.
  constexpr std::uint32_t kTagsDigest = QvdTagsDigest();
  constexpr std::uint32_t kGuidsDigest = QvdGuidsDigest();
  QvdLayoutFigures figures{};
  figures.struct_size = sizeof(QvdLayoutFigures);
  figures.version = QVD_LAYOUT_VERSION;
  figures.pointer_size = sizeof(void*);
  figures.vardata_size = sizeof(VarData);
  figures.vardata_alignment = alignof(VarData);
  figures.vardata_type_offset = VarDataLayout::kTypeOffset;
  figures.vardata_payload_offset = VarDataLayout::kPayloadOffset;
  figures.tag_size = sizeof(VarDataType);
  figures.tags_digest = kTagsDigest;
  figures.guid_size = sizeof(GUID);
  figures.guids_digest = kGuidsDigest;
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
  const QvdSlotIndexes slots = QvdModuleSlotIndexes();
  for (std::uint32_t i = 0; i < QVD_LAYOUT_SLOT_COUNT; ++i) figures.slot_index[i] = slots.index[i];
  return figures;
}

/// Checks this module's figures against the loaded library's: 0 when they
/// agree, else the QVD_LAYOUT_* bits of the groups that differ.
inline std::uint32_t QvdCheckModuleLayout() {
  const QvdLayoutFigures figures = QvdModuleLayoutFigures();
  return QvdCheckLayout(&figures);
}

#endif  // QVDYNAMIC_CONFORMANCE_H
