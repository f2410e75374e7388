// The library's own path to an interface of one of its guts objects
// without a reference count change, shared by the value core and the guts
// classes (which answer it, see GutsObject).
#ifndef QVDYNAMIC_RUNTIME_BORROWED_INTERFACE_H
#define QVDYNAMIC_RUNTIME_BORROWED_INTERFACE_H

#include "qvdynamic/com.h"

namespace qvd {

// The library's own path to an interface of one of its guts objects without
// a reference. COM's contract has QueryInterface add a reference to what it
// gives, so the public identifiers always count; a caller inside the library
// that only looks through an interface for the length of a call asks with
// kIidBorrowInterface instead, passing in `*object` a BorrowRequest naming
// the interface it wants and the pointer it asked.
//
// The answer is also the library's proof that the object is one of its own:
// a guts class answers only when the pointer asked is one of its own
// interface pointers. An object of another module answers E_NOINTERFACE,
// and so does one of the library's objects that a module's object contains
// and forwards the identifier to (blind delegation, as aggregation often
// does it): the request names the outer object, not the inner one, so no
// forwarding QueryInterface can pass the inner object off as the one asked.
// The caller then takes the public, counted path.
inline constexpr IID kIidBorrowInterface = {
    0x3F6A1D52, 0x8B47, 0x4C19, {0xA5, 0x3E, 0x61, 0xD0, 0x2B, 0x9C, 0x7F, 0x84}};

struct BorrowRequest {
  const void* asked;  // the interface pointer whose QueryInterface was called
  const IID* wanted;
  void* found;
};

// The interface `iid` of `guts`, borrowed (no reference), when `guts` is one
// of the library's own objects; null for any other object, and for one of
// the library's that does not answer `iid`.
inline void* BorrowInterface(IUnknown* guts, const IID& iid) noexcept {
  if (guts == nullptr) return nullptr;
  BorrowRequest request{guts, &iid, nullptr};
  void* answer = &request;
  if (guts->QueryInterface(kIidBorrowInterface, &answer) != S_OK) return nullptr;
  if (answer != &request) {
    // An object that answers every identifier with a counted interface of
    // its own: it is not one of the library's, and the reference goes back.
    if (answer != nullptr) static_cast<IUnknown*>(answer)->Release();
    return nullptr;
  }
  return request.found;
}

// An interface of a guts object for the length of a look: borrowed (no
// count change) from the library's own objects, obtained by QueryInterface
// (and released at the end) from another module's. Null when the object
// does not answer the identifier.
template <class Interface>
class LookThrough {
 public:
  LookThrough(IUnknown* guts, const IID& iid) {
    if (guts == nullptr) return;
    if (void* own = BorrowInterface(guts, iid)) {
      interface_ = static_cast<Interface*>(own);
      return;
    }
    void* counted = nullptr;
    if (guts->QueryInterface(iid, &counted) == S_OK && counted != nullptr) {
      interface_ = static_cast<Interface*>(counted);
      counted_ = true;
    }
  }
  ~LookThrough() {
    if (counted_ && interface_ != nullptr) interface_->Release();
  }
  LookThrough(const LookThrough&) = delete;
  LookThrough& operator=(const LookThrough&) = delete;

  Interface* get() const { return interface_; }
  Interface* operator->() const { return interface_; }
  explicit operator bool() const { return interface_ != nullptr; }
  // Whether the object is one of the library's own, the very object asked
  // (the interface borrowed).
  bool Borrowed() const { return interface_ != nullptr && !counted_; }

 private:
  Interface* interface_ = nullptr;
  bool counted_ = false;
};

}  // namespace qvd

#endif  // QVDYNAMIC_RUNTIME_BORROWED_INTERFACE_H
