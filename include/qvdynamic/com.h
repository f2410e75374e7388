/// \file
/// qvdynamic/com.h - the COM base that every guts interface derives from.
///
/// On Windows this is the platform's own IUnknown, GUID, HRESULT, S_OK and
/// E_NOINTERFACE. Elsewhere the same names are declared here with the same
/// values, the same layout and the same order of operations, so that code
/// written against the guts interfaces compiles unchanged on both.
///
/// QVD_COMCALL is the calling convention of the three IUnknown operations
/// (COM's STDMETHODCALLTYPE on Windows, the default elsewhere); qvd_ulong is
/// the type of the counts that AddRef and Release return.
#ifndef QVDYNAMIC_COM_H
#define QVDYNAMIC_COM_H

#include "qvdynamic/cxx_only.h"

#include <cstdint>
#include <cstring>

#if defined(_WIN32)

#include <unknwn.h>

#define QVD_COMCALL STDMETHODCALLTYPE
typedef ULONG qvd_ulong;

#else

/// The calling convention of the three IUnknown operations: COM's
/// STDMETHODCALLTYPE on Windows, the default elsewhere.
#define QVD_COMCALL
/// The type of the counts that AddRef and Release return.
typedef std::uint32_t qvd_ulong;

/// A COM result code: 0 for success, negative for failure.
typedef std::int32_t HRESULT;

/// A 128-bit interface identifier, laid out as COM lays it out.
struct GUID {
  std::uint32_t Data1;    ///< the first 8 hexadecimal digits
  std::uint16_t Data2;    ///< the next 4
  std::uint16_t Data3;    ///< the next 4
  std::uint8_t Data4[8];  ///< the last 16, two to a byte
};
/// An interface identifier: a GUID.
typedef GUID IID;
/// How an identifier is passed: by reference to const.
#define REFIID const IID&

/// Whether two identifiers are equal in all 16 bytes.
inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
/// Whether two identifiers differ in any byte.
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

/// The result code of success.
#define S_OK (static_cast<HRESULT>(0))
/// The result code of QueryInterface for an interface the object lacks.
#define E_NOINTERFACE (static_cast<HRESULT>(-2147467262))  // 0x80004002

/// COM's base interface: identity and reference counting. No virtual
/// destructor: an object destroys itself in its final Release.
struct IUnknown {
  /// Sets *object to the interface named by iid and adds a reference, or sets
  /// it to null and returns E_NOINTERFACE.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  /// Adds a reference; returns the count after the increment.
  virtual qvd_ulong AddRef() = 0;
  /// Drops a reference; returns the count after the decrement. At 0 the
  /// object is destroyed.
  virtual qvd_ulong Release() = 0;

 protected:
  /// Not public, so no pointer to the interface deletes an object (and a
  /// build with -Wnon-virtual-dtor sees no accessible non-virtual one).
  ~IUnknown() = default;
};

#endif

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(alignof(GUID) == 4, "GUID is aligned as its first field");
static_assert(sizeof(HRESULT) == 4, "HRESULT is a 32-bit code");
static_assert(sizeof(qvd_ulong) == 4, "reference counts are 32-bit");

#endif  // QVDYNAMIC_COM_H
