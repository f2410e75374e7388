/// \file
/// qvdynamic/guts.h - the guts interfaces, their identifiers and factories.
///
/// A VarData whose tag has GutsFlag keeps its contents in a guts object: a
/// reference-counted heap object reached only through these interfaces, which
/// follow COM's IUnknown contract (qvdynamic/com.h). Copying a value adds a
/// reference; the object destroys itself when its count reaches 0.
///
/// The order of the operations in every interface below is a layout contract
/// with the other modules of the product: never reorder, insert or remove one.
/// Every reference count of every guts object changes under one process-wide
/// lock, so copies of a value may be made and dropped on any thread; the
/// contents of a sequence or dictionary are not guarded and must be changed by
/// one thread at a time.
///
/// The factories return a new object with reference count 1, owned by the
/// caller, or null when the object cannot be allocated.
///
/// Out of memory. No factory and no operation below raises an exception,
/// except the dictionary's Set and GetOrAdd: they raise std::bad_alloc and
/// leave the dictionary as it was, to modules of every compiler in the
/// compiler's own form (below). An operation that gives a new object (Clone,
/// the string operations, Begin, End, Find) gives null, ToText gives null,
/// and a store (SetAt) leaves the object as it was.
///
/// Slot forms. The interfaces are shared with modules built by MSVC, whose
/// C++ ABI differs from GCC's in four places that touch them: MSVC puts each
/// group of overloaded virtual functions in the reverse of their declaration
/// order; it gives a virtual destructor one slot (the scalar deleting
/// destructor, with a flags argument) where GCC gives two; it passes a VarData
/// argument by value in the argument area (32-bit) or as a pointer to a copy
/// (64-bit) that the callee destroys; and it returns a VarData through a hidden
/// result pointer that follows `this` and comes back in the result register.
/// Under MSVC the interfaces below are declared in their natural form. Where a
/// GNU compiler builds for Windows (QVD_MSVC_SLOT_FORMS, qvdynamic/export.h)
/// the same slots are declared in MSVC's order and forms: the overload pairs of
/// IAnsiGuts swapped, IVarDataIterator's destructor replaced by DestructorSlot,
/// and IVarDataSequence's GetAt and SetAt and IVarDataDictionary's Get reached
/// through GetAtSlot, SetAtSlot and GetEntry behind inline members with the
/// natural signatures. Code that calls the interfaces compiles unchanged with
/// either compiler; a class that implements them on Windows with a GNU compiler
/// overrides the slot members. Other platforms keep the natural declarations
/// and their own ABI. QvdCheckLayout (qvdynamic/layout.h) compares the slot
/// index of every operation between a module and the library.
#ifndef QVDYNAMIC_GUTS_H
#define QVDYNAMIC_GUTS_H

#include "qvdynamic/cxx_only.h"

#include <cstdint>
#include <exception>

#include "qvdynamic/com.h"
#include "qvdynamic/export.h"
#include "qvdynamic/types.h"

class VarData;
class IVarDataIterator;

/// The 16 bytes of a VarData as a trivially copyable value: the form in which
/// a VarData crosses a slot where MSVC passes or returns it by value
/// (QVD_MSVC_SLOT_FORMS). An image carries the reference of the value it was
/// taken from; whoever receives it adopts that reference
/// (VarData::AdoptImage, VarData::TakeImage in qvdynamic/vardata.h).
struct VarDataImage {
  std::uint32_t words[4];  ///< the type word, 4 bytes of padding, the payload
};
static_assert(sizeof(VarDataImage) == 16, "an image is as large as a VarData");

/// The identifier of IVarDataGuts.
inline constexpr IID IID_IVarDataGuts = {
    0xCC498480, 0x9CDC, 0x11D1, {0x9A, 0xA3, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0}};
/// The identifier of IVarDataSequence.
inline constexpr IID IID_IVarDataSequence = {
    0xCC498481, 0x9CDC, 0x11D1, {0x9A, 0xA3, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0}};
/// The identifier of IVarDataAnsi.
inline constexpr IID IID_IVarDataAnsi = {
    0xCC498482, 0x9CDC, 0x11D1, {0x9A, 0xA3, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0}};
/// The identifier of IVarDataUnicode.
inline constexpr IID IID_IVarDataUnicode = {
    0xCC498483, 0x9CDC, 0x11D1, {0x9A, 0xA3, 0x00, 0x00, 0xC0, 0xFB, 0x83, 0xD0}};
/// The identifier of IVarDataRaw.
inline constexpr IID IID_IVarDataRaw = {
    0xDFDA5DA0, 0xD895, 0x11D1, {0x86, 0xBF, 0x00, 0xA0, 0x24, 0x6D, 0xF4, 0x48}};
/// The identifier of IVarDataCell.
inline constexpr IID IID_IVarDataCell = {
    0xB30C0A71, 0x6919, 0x11D2, {0x8C, 0x75, 0x00, 0x60, 0x08, 0xC1, 0x63, 0x37}};
/// The identifier of IVarDataDictionary.
inline constexpr IID IID_IVarDataDictionary = {
    0x8024E857, 0x3B80, 0x4F7B, {0xAA, 0xE1, 0xBD, 0xF9, 0xD6, 0x8D, 0xC9, 0xCA}};
/// The identifier of IAnsiGuts.
inline constexpr IID IID_IAnsiGuts = {
    0xA6B35961, 0x74EB, 0x11D2, {0x8C, 0x76, 0x00, 0x60, 0x08, 0xC1, 0x63, 0x37}};
#if !defined(_WIN32)
/// COM's own identifier of IUnknown (the Windows headers declare it there).
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
#endif

/// What every guts object answers besides IUnknown: the boolean and numeric
/// readings of its contents and the ordering of two objects of one class.
class IVarDataGuts : public IUnknown {
 public:
  /// The contents read as a boolean (VarData::ToBool gives it for guts).
  virtual bool ToBool() = 0;
  /// The contents read as a number (VarData::ToDouble gives it for guts).
  virtual double ToDouble() = 0;
  /// Negative, zero or positive as this object's contents order before, equal
  /// to or after those of `other`, which must be an object of the same class.
  virtual std::int32_t Compare(IVarDataGuts* other) = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IVarDataGuts() = default;
};

/// An 8-bit string. The text never changes after construction.
class IVarDataAnsi : public IVarDataGuts {
 public:
  /// The object's own NUL-terminated text, borrowed: valid while the object
  /// lives. Never null.
  virtual const char* GetText() = 0;
  /// The number of bytes before the terminating NUL.
  virtual std::uint32_t GetLength() = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IVarDataAnsi() = default;
};

/// A 16-bit string. The text never changes after construction.
class IVarDataUnicode : public IVarDataGuts {
 public:
  /// The object's own zero-terminated text, borrowed. Never null.
  virtual const qvd_wchar* GetText() = 0;
  /// The number of 16-bit characters before the terminating zero.
  virtual std::uint32_t GetLength() = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IVarDataUnicode() = default;
};

/// An ordered list of values, indexed from 0.
class IVarDataSequence : public IVarDataGuts {
 public:
#if QVD_MSVC_SLOT_FORMS
  /// A copy of the element at `index`, or Empty at or past the end (through
  /// GetAtSlot).
  VarData GetAt(std::uint32_t index);
  /// Stores `value` at `index` (through SetAtSlot). Past the end the sequence
  /// grows with Empty elements, except that storing Empty past the end
  /// changes nothing. Out of memory the sequence stays as it was.
  void SetAt(std::uint32_t index, VarData value);
  /// GetAt's slot as MSVC lays it out: writes the element's image, with its
  /// reference, to *result and returns result.
  virtual VarDataImage* GetAtSlot(VarDataImage* result, std::uint32_t index) = 0;
  /// SetAt's slot as MSVC lays it out: the callee adopts the reference that
  /// `value` carries.
  virtual void SetAtSlot(std::uint32_t index, VarDataImage value) = 0;
#else
  /// A copy of the element at `index`, or Empty at or past the end.
  virtual VarData GetAt(std::uint32_t index) = 0;
  /// Stores `value` at `index`. Past the end the sequence grows with Empty
  /// elements, except that storing Empty past the end changes nothing. Out
  /// of memory the sequence stays as it was.
  virtual void SetAt(std::uint32_t index, VarData value) = 0;
#endif
  /// The number of elements.
  virtual std::uint32_t GetCount() = 0;
  /// A new sequence (count 1, the caller's) holding copies of the elements,
  /// or null when it cannot be allocated.
  virtual IVarDataSequence* Clone() = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IVarDataSequence() = default;
};

/// An immutable block of bytes.
class IVarDataRaw : public IVarDataGuts {
 public:
  /// Sets *data to the block's own buffer (borrowed, never null) and *length
  /// to its size in bytes. Always returns true.
  virtual bool GetData(const std::uint8_t** data, std::uint32_t* length) = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IVarDataRaw() = default;
};

/// An immutable value carrying two 16-bit numbers beside it.
class IVarDataCell : public IVarDataGuts {
 public:
  /// Sets the two numbers and assigns the held value to *value.
  virtual void GetContents(std::uint16_t* first, std::uint16_t* second,
                           VarData* value) = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IVarDataCell() = default;
};

/// A dictionary from VarData keys to VarData values, in ascending key order.
/// References it returns point into an entry and stay valid until that entry
/// is removed or the dictionary destroyed. Iterators are the caller's, ended
/// with their Destroy, and must not outlive the dictionary.
///
/// Exceptions and compilers. Get of a missing key raises KeyErrorException,
/// and Set and GetOrAdd out of memory raise std::bad_alloc, to every module
/// in its own compiler's form. A module built by MSVC calls the slots
/// itself, and on Windows the library's slots raise MSVC's form of the
/// exception (built by the DLL and raised through the C runtime's
/// _CxxThrowException): the module catches it as its own KeyErrorException
/// (declared below for MSVC, derived from its std::exception) or its own
/// std::bad_alloc, by reference, by value or as std::exception. Code of a
/// GNU compiler cannot catch that form, so where a GNU compiler builds for
/// Windows (QVD_MSVC_SLOT_FORMS) Get, Set and GetOrAdd are inline members
/// that reach a dictionary through the exported QvdAbiDictionaryGet,
/// QvdAbiDictionarySet and QvdAbiDictionaryGetOrAdd, which report a missing
/// key or a lack of memory, and raise the exception in the caller's own
/// code; the slots are GetEntry, SetSlot and GetOrAddSlot. Elsewhere the
/// slots raise the exceptions themselves. Find and HasKey tell a missing key
/// without raising anything, for every compiler.
///
/// Keys and the locale. String keys compare without regard to letter case
/// by the library's one rule: characters fold as tolower and towlower fold
/// them in the process locale (the one setlocale(LC_CTYPE) puts in force)
/// when the operation runs, on every thread, whatever locale a thread has
/// set for itself with uselocale; strings, dictionary keys and the names of
/// maps and formats all fold so. An operation reads the locale once, and
/// only when it folds a string (a lookup by a Double key reads none). The
/// entries stay in the order in
/// which they were placed: after a change to a locale that folds otherwise,
/// keys that differ only in the letters concerned may be found or not as the
/// new folding and the old placement together decide; every other key is
/// found as before. Beside the order the library's dictionaries keep a hash
/// of their Void, Empty, Bool, Double, UInt64 and string keys, which gives
/// Get, GetOrAdd, Find, HasKey, Remove and Set of an existing key in expected
/// constant time; it is made for one folding, and the first Set, GetOrAdd or
/// Remove after a change of folding makes it anew (time linear in the
/// entries) while lookups meanwhile search the order. Without memory for the
/// hash a dictionary does without it; no operation fails for its sake.
/// Lookups may run on several threads at once when no thread changes the
/// dictionary.
///
/// Memory. The library's dictionaries take their entries from blocks of
/// their own, a few entries to a block at first and up to 256 in large
/// dictionaries. The room of a removed entry serves the dictionary's next
/// entries; the blocks go back to the heap when the last entry is removed or
/// the dictionary is destroyed.
class IVarDataDictionary : public IVarDataGuts {
 public:
#if QVD_MSVC_SLOT_FORMS
  /// The key's entry (added when absent) holds a copy of `value`. Out of
  /// memory the dictionary stays as it was and std::bad_alloc is raised
  /// (through QvdAbiDictionarySet, not the slot).
  void Set(const VarData& key, const VarData& value);
  /// Set's slot, as a module built by MSVC calls it: out of memory the
  /// library's dictionaries raise MSVC's std::bad_alloc, which code of a GNU
  /// compiler cannot catch. Call Set instead.
  virtual void SetSlot(const VarData& key, const VarData& value) = 0;
  /// The key's value; raises KeyErrorException ("key error") when absent
  /// (through QvdAbiDictionaryGet, not the slot).
  VarData& Get(const VarData& key);
  /// Get's slot, as a module built by MSVC calls it: for a missing key the
  /// library's dictionaries raise MSVC's form of KeyErrorException, which
  /// code of a GNU compiler cannot catch. Call Get instead.
  virtual VarData& GetEntry(const VarData& key) = 0;
  /// The key's value; an entry with an Empty value is added when absent.
  /// Out of memory the dictionary stays as it was and std::bad_alloc is
  /// raised (through QvdAbiDictionaryGetOrAdd, not the slot).
  VarData& GetOrAdd(const VarData& key);
  /// GetOrAdd's slot, as a module built by MSVC calls it: out of memory the
  /// library's dictionaries raise MSVC's std::bad_alloc. Call GetOrAdd
  /// instead.
  virtual VarData& GetOrAddSlot(const VarData& key) = 0;
#else
  /// The key's entry (added when absent) holds a copy of `value`. Out of
  /// memory the dictionary stays as it was and std::bad_alloc is raised.
  virtual void Set(const VarData& key, const VarData& value) = 0;
  /// The key's value; raises KeyErrorException ("key error") when absent.
  virtual VarData& Get(const VarData& key) = 0;
  /// The key's value; an entry with an Empty value is added when absent.
  /// Out of memory the dictionary stays as it was and std::bad_alloc is
  /// raised.
  virtual VarData& GetOrAdd(const VarData& key) = 0;
#endif
  /// A new iterator at the first entry (the end position when there is none),
  /// or null when it cannot be allocated.
  virtual IVarDataIterator* Begin() = 0;
  /// A new iterator at the end position, or null when it cannot be allocated.
  virtual IVarDataIterator* End() = 0;
  /// A new iterator at the key's entry, or at the end position; null when it
  /// cannot be allocated.
  virtual IVarDataIterator* Find(const VarData& key) = 0;
  /// Erases the key's entry when present.
  virtual void Remove(const VarData& key) = 0;
  /// Whether the key has an entry.
  virtual bool HasKey(const VarData& key) = 0;
  /// A new dictionary (count 1, the caller's) holding copies of the entries,
  /// or null when it cannot be allocated.
  virtual IVarDataDictionary* Clone() = 0;
  /// The text {key:value,...} in a buffer from qvd_malloc that the caller
  /// releases with qvd_free. Dictionaries are rendered kMaxNestingDepth deep,
  /// this one counted; a dictionary nested deeper, and one that holds itself
  /// where it repeats, is written "{...}". Null when memory runs out.
  virtual qvd_wchar* ToText() = 0;
  /// The number of entries.
  virtual std::uint32_t GetCount() = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IVarDataDictionary() = default;
};

#if defined(_MSC_VER)
/// The exception of a key that a dictionary lacks, for modules built by
/// MSVC: the module's own class, which the library's Get slot raises in
/// MSVC's form (the DLL matches it by its name, KeyErrorException, and its
/// base std::exception).
class KeyErrorException : public std::exception {
 public:
  /// The exception, without data.
  KeyErrorException() noexcept = default;
  /// "key error".
  const char* what() const noexcept override { return "key error"; }
};
#else
/// Raised by IVarDataDictionary::Get for a key the dictionary lacks. Carries
/// no data; what() gives "key error". Its type information is exported by the
/// library, so that modules built by the library's own compiler catch it.
class QVD_API KeyErrorException : public std::exception {
 public:
  /// The exception, without data.
  KeyErrorException() noexcept = default;
  /// "key error".
  const char* what() const noexcept override;
};
#endif

/// A position in a dictionary. Not a guts interface: no identifier, no count.
///
/// An iterator holds no reference on its dictionary. Misuse that it cannot
/// detect, and that callers must avoid: using an iterator, or a reference it
/// gave, after its dictionary is destroyed or after Remove took the entry it
/// stands at (adding and removing other entries is safe; Set of an existing
/// key keeps its entry); and Equals with an iterator of another class.
class IVarDataIterator {
 public:
  /// Deletes the iterator; the dictionary is not touched.
  virtual void Destroy() = 0;
#if QVD_MSVC_SLOT_FORMS
  /// The destructor's one slot, as MSVC lays it out (its scalar deleting
  /// destructor): destroys the iterator, frees it when bit 0 of `flags` is
  /// set, and returns its address. A module built by MSVC calls it with 1 for
  /// `delete iterator`. Call Destroy instead.
  virtual void* DestructorSlot(unsigned int flags) = 0;
#else
  /// Called by Destroy; delete an iterator only through Destroy.
  virtual ~IVarDataIterator() = default;
#endif
  /// The current entry's value; changing it changes the dictionary. At the
  /// end position: an Empty value of the iterator's own, not in the
  /// dictionary, made Empty again at each call.
  virtual VarData& Value() = 0;
  /// The current entry's key; at the end position an Empty value.
  virtual const VarData& Key() = 0;
  /// The current entry's value, read only; at the end position as Value.
  virtual const VarData& ConstValue() = 0;
  /// Moves to the next entry in key order, or from the last to the end
  /// position; at the end position it stays there.
  virtual void Next() = 0;
  /// Moves to the previous entry in key order, or from the end position to
  /// the last entry; at the first entry (or the end of a dictionary without
  /// entries) it stays there.
  virtual void Prev() = 0;
  /// Whether both stand at the same entry, or both at the same end position.
  virtual bool Equals(IVarDataIterator* other) = 0;
  /// A new iterator at the same position, or null.
  virtual IVarDataIterator* Clone() = 0;
#if QVD_MSVC_SLOT_FORMS

 protected:
  /// Not virtual and not public: DestructorSlot holds the destructor's slot,
  /// and an iterator is deleted only through Destroy.
  ~IVarDataIterator() = default;
#endif
};

/// The second interface of an 8-bit string: comparisons and derived strings.
/// A derived string is a new object (count 1, the caller's), returned through
/// its IAnsiGuts interface, or null when it cannot be allocated. `other` is
/// always the IAnsiGuts interface of an 8-bit string.
class IAnsiGuts : public IUnknown {
 public:
  /// The string's own NUL-terminated text, borrowed, as IVarDataAnsi gives it.
  virtual const char* GetText() = 0;
  /// The number of bytes before the terminating NUL.
  virtual std::uint32_t GetLength() = 0;
#if QVD_MSVC_SLOT_FORMS
  // MSVC's slot order: each overload pair in reverse declaration order.
  /// As CompareNoCase with the other string's text.
  virtual std::int32_t CompareNoCase(IAnsiGuts* other) = 0;
  /// Without regard to letter case: the difference of the first differing
  /// lower-cased characters, 0 when equal. A null text counts as empty.
  virtual std::int32_t CompareNoCase(const char* text) = 0;
  /// As CompareExact with the other string's text.
  virtual std::int32_t CompareExact(IAnsiGuts* other) = 0;
  /// Byte by byte: -1, 0 or 1. A null text counts as empty.
  virtual std::int32_t CompareExact(const char* text) = 0;
#else
  /// Without regard to letter case: the difference of the first differing
  /// lower-cased characters, 0 when equal. A null text counts as empty.
  virtual std::int32_t CompareNoCase(const char* text) = 0;
  /// As CompareNoCase with the other string's text.
  virtual std::int32_t CompareNoCase(IAnsiGuts* other) = 0;
  /// Byte by byte: -1, 0 or 1. A null text counts as empty.
  virtual std::int32_t CompareExact(const char* text) = 0;
  /// As CompareExact with the other string's text.
  virtual std::int32_t CompareExact(IAnsiGuts* other) = 0;
#endif
  /// The text with every letter lower-cased.
  virtual IAnsiGuts* ToLower() = 0;
  /// The text with every letter upper-cased.
  virtual IAnsiGuts* ToUpper() = 0;
#if QVD_MSVC_SLOT_FORMS
  /// This text followed by the other string's text.
  virtual IAnsiGuts* Concat(IAnsiGuts* other) = 0;
  /// This text followed by `text` (a null text counts as empty).
  virtual IAnsiGuts* Concat(const char* text) = 0;
#else
  /// This text followed by `text` (a null text counts as empty).
  virtual IAnsiGuts* Concat(const char* text) = 0;
  /// This text followed by the other string's text.
  virtual IAnsiGuts* Concat(IAnsiGuts* other) = 0;
#endif
  /// The first n characters; n is clamped to the length.
  virtual IAnsiGuts* Left(std::uint32_t n) = 0;
  /// The last n characters; n is clamped to the length.
  virtual IAnsiGuts* Right(std::uint32_t n) = 0;
  /// `count` characters from position `start`, both clamped to the text.
  virtual IAnsiGuts* Mid(std::uint32_t start, std::uint32_t count) = 0;
  /// The first letter of every word upper-cased, the word's other letters
  /// lower-cased; a word is a run of letters.
  virtual IAnsiGuts* Capitalize() = 0;

 protected:
  /// Not virtual and not public: an object goes with its last Release,
  /// never through a pointer to the interface (no layout changes).
  ~IAnsiGuts() = default;
};

QVD_EXTERN_C_BEGIN

/// A new 8-bit string holding a copy of `text` (null counts as empty).
QVD_API IVarDataAnsi* NewAnsiGuts(const char* text);
/// A new 16-bit string holding a copy of `text` (null counts as empty).
QVD_API IVarDataUnicode* NewUnicodeGuts(const qvd_wchar* text);
/// A new sequence without elements.
QVD_API IVarDataSequence* NewVectorGuts(void);
/// A new raw block holding a copy of the `length` bytes at `data` (which may
/// be null only when `length` is 0: a null `data` with a `length` above 0
/// gives null).
QVD_API IVarDataRaw* NewRawGuts(const void* data, std::uint32_t length);
/// A new cell holding the two numbers and a copy of `value`.
QVD_API IVarDataCell* NewCellGuts(std::uint16_t first, std::uint16_t second, const VarData& value);
/// A new dictionary without entries.
QVD_API IVarDataDictionary* NewVarDataDictionary(void);

/// The dictionary operations that report a missing key or a lack of memory
/// instead of raising, behind the inline Get, Set and GetOrAdd of modules of
/// a GNU compiler on Windows (see IVarDataDictionary). They serve any
/// dictionary: the library's own directly, another module's through its
/// slots, where only exceptions of the library's own compiler are reported
/// (a dictionary of a module built by MSVC raises MSVC's form, which no code
/// of a GNU compiler can catch). Null arguments give the failure result.
///
/// The key's value, or null when the dictionary has no entry for the key.
QVD_API VarData* QvdAbiDictionaryGet(IVarDataDictionary* dictionary, const VarData* key);
/// Set: true, or false with the dictionary as it was when memory runs out.
QVD_API bool QvdAbiDictionarySet(IVarDataDictionary* dictionary, const VarData* key,
                                 const VarData* value);
/// GetOrAdd: the key's value, or null with the dictionary as it was when
/// memory runs out.
QVD_API VarData* QvdAbiDictionaryGetOrAdd(IVarDataDictionary* dictionary, const VarData* key);

QVD_EXTERN_C_END

// The inline members above that take or give a VarData are defined with it.
#include "qvdynamic/vardata.h"

#endif  // QVDYNAMIC_GUTS_H
