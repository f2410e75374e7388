// What every guts class shares: the reference count, changed and read under
// GutsLock (or, in a build with QVD_ATOMIC_COUNTS, changed by one atomic
// operation of its own); QueryInterface over the identifiers the class
// answers; and destruction once the count reaches 0. A container's
// destruction releases the values it holds through a per-thread queue, so
// that a value nested however deep is destroyed in constant stack depth.
#ifndef QVDYNAMIC_GUTS_GUTS_OBJECT_H
#define QVDYNAMIC_GUTS_GUTS_OBJECT_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "qvdynamic/guts.h"
#include "runtime/alloc.h"
#include "runtime/borrowed_interface.h"
#include "runtime/guts_lock.h"

namespace qvd {

// COM's identifier of IUnknown, kept here so that the library needs no
// platform library to name it.
inline constexpr IID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Whether two identifiers are equal in all 16 bytes.
inline bool SameIid(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// Whether `iid` names IUnknown, IVarDataGuts or the kind's own interface.
inline bool AnswersGutsIid(const IID& iid, const IID& own) {
  return SameIid(iid, own) || SameIid(iid, IID_IVarDataGuts) || SameIid(iid, kIidUnknown);
}

#if QVD_ATOMIC_COUNTS
// The count field: one atomic word in the place and of the size and
// alignment of the 32-bit count of the lock build, so that the layout of
// every guts class is the same in both builds. Unsigned, so that it wraps
// modulo 2^32 as the lock build's does.
using CountField = std::atomic<std::uint32_t>;
static_assert(sizeof(CountField) == sizeof(std::int32_t) &&
                  alignof(CountField) == alignof(std::int32_t),
              "the atomic count has the layout of the plain one");
static_assert(CountField::is_always_lock_free, "the count changes without a lock");

// Adds 1 and returns the new count. Relaxed: a holder that copies a value
// already holds a reference, so nothing it reads depends on this order.
inline std::int32_t CountUp(CountField& count) {
  return static_cast<std::int32_t>(count.fetch_add(1u, std::memory_order_relaxed) + 1u);
}

// Subtracts 1 and returns the new count. Acquire-release: a holder's reads
// and writes of the contents happen before its drop (release), and whoever
// then sees the count at 0 (and destroys) or at 1 (and, being the only
// holder, may change the contents in place, the copy-on-write test) sees
// them all (acquire). Every change of the count is a read-modify-write, so
// the one that observes it synchronises with every drop before it.
inline std::int32_t CountDown(CountField& count) {
  return static_cast<std::int32_t>(count.fetch_sub(1u, std::memory_order_acq_rel) - 1u);
}
#else
// The count field of the lock build: changed and read only under GutsLock.
using CountField = std::int32_t;

// Adds `delta` (+1 or -1) to a count under GutsLock and returns the new count.
// The count wraps modulo 2^32 rather than overflow.
inline std::int32_t ChangeCount(std::int32_t& count, std::uint32_t delta) {
  platform::QuickLockHold lock(GutsLock());
  count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + delta);
  return count;
}
inline std::int32_t CountUp(CountField& count) { return ChangeCount(count, 1u); }
inline std::int32_t CountDown(CountField& count) { return ChangeCount(count, 0xFFFFFFFFu); }
#endif

#if defined(QVD_TEST_HOOKS)
// How many reference counts this thread has changed, for the tests that
// check which paths change none.
inline thread_local long t_countChanges = 0;
#define QVD_COUNT_CHANGE() (++::qvd::t_countChanges)
#else
#define QVD_COUNT_CHANGE() ((void)0)
#endif

// The address of the table of virtual functions that an interface pointer
// leads to. COM's binary contract puts it in the first word of every
// interface pointer, of any module's object, so reading it is always
// defined; and only an object of one of the library's classes leads to
// that class's table, whatever its QueryInterface answers or forwards. A
// class's table is thus an identity of its objects that no other object can
// borrow, and checking it costs one load.
inline const void* VtableOf(const void* object) noexcept {
  const void* table;
  std::memcpy(&table, object, sizeof table);
  return table;
}

// The table of virtual functions of one of the library's guts classes,
// noted by the class's constructor (where the object already leads to the
// class's own table); null until the first object of the class is made.
// Every thread that meets an object got it through some hand-over after
// the note, so a relaxed load there sees it.
template <class Class>
class ClassTable {
 public:
  static const void* Get() noexcept { return table_.load(std::memory_order_relaxed); }
  static void Note(const Class* object) noexcept {
    if (Get() == nullptr) table_.store(VtableOf(object), std::memory_order_relaxed);
  }
  // Whether `guts` is an object of the class.
  static bool Holds(const IUnknown* guts) noexcept {
    const void* table = Get();
    return guts != nullptr && table != nullptr && VtableOf(guts) == table;
  }

 private:
  static inline std::atomic<const void*> table_{nullptr};
};

// Runs `destroy(object)` now or, when a guts destruction already runs on this
// thread further up the stack, after that one has returned: the outermost
// call destroys everything queued below it before it returns, so nesting
// costs queue entries instead of stack frames. When the queue cannot grow the
// object is destroyed at once, one level deeper on the stack.
using DestroyFunction = void (*)(void* object);
void DestroyDeferred(void* object, DestroyFunction destroy);

// Whether a guts class holds values (declares kHoldsValues = true), so that
// its destruction may release further guts.
template <class T, class = void>
struct HoldsValues : std::false_type {};
template <class T>
struct HoldsValues<T, std::void_t<decltype(T::kHoldsValues)>>
    : std::bool_constant<T::kHoldsValues> {};

// The common part of a guts class. Derived lists its interfaces in order
// (the first is its primary one) and provides
//   void* FindInterface(const IID&)  the interface answering an identifier;
//   static void Destroy(Derived*)    frees an object whose count reached 0;
//   static constexpr bool kHoldsValues = true   when it holds values (optional).
// The count follows the interface parts, as the layout of every guts class
// has it.
template <class Derived, class... Interfaces>
class GutsObject : public Interfaces... {
 public:
  HRESULT QVD_COMCALL QueryInterface(REFIID iid, void** object) override {
    if (SameIid(iid, kIidBorrowInterface)) {
      // A look from inside the library: no reference (see LookThrough),
      // answered only when this very object was asked.
      auto* request = static_cast<BorrowRequest*>(*object);
      if (request == nullptr || !IsOwnInterface(request->asked)) {
        *object = nullptr;
        return E_NOINTERFACE;
      }
      request->found = static_cast<Derived*>(this)->FindInterface(*request->wanted);
      return request->found != nullptr ? S_OK : E_NOINTERFACE;
    }
    void* found = static_cast<Derived*>(this)->FindInterface(iid);
    *object = found;
    if (found == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  qvd_ulong QVD_COMCALL AddRef() override {
    QVD_COUNT_CHANGE();
    return static_cast<qvd_ulong>(CountUp(refs_));
  }

  qvd_ulong QVD_COMCALL Release() override {
    QVD_COUNT_CHANGE();
    std::int32_t count = CountDown(refs_);
    if (count != 0) return static_cast<qvd_ulong>(count);
    // Outside the lock (the lock build's only lock is held just for the
    // change itself). A container's nested releases are queued, not nested.
    if constexpr (HoldsValues<Derived>::value) {
      DestroyDeferred(static_cast<Derived*>(this), &DestroyErased);
    } else {
      Derived::Destroy(static_cast<Derived*>(this));
    }
    return 0;
  }

  // The number of references that hold this object, the caller's among
  // them, read without changing it: 1 tells the caller that it is the only
  // holder and may change the contents in place, having seen every change
  // that the other holders made before they let go (under the lock, or
  // through the acquire that pairs with their release).
  std::uint32_t Holders() const {
#if QVD_ATOMIC_COUNTS
    return refs_.load(std::memory_order_acquire);
#else
    platform::QuickLockHold lock(GutsLock());
    return static_cast<std::uint32_t>(refs_);
#endif
  }
  // Whether this object and `other` each have just one holder, as Holders
  // reads it, with the lock build's lock taken once for both.
  bool HeldAloneWith(const GutsObject& other) const {
#if QVD_ATOMIC_COUNTS
    return Holders() == 1 && other.Holders() == 1;
#else
    platform::QuickLockHold lock(GutsLock());
    return refs_ == 1 && other.refs_ == 1;
#endif
  }

 protected:
  GutsObject() { CountGutsObject(1); }
  ~GutsObject() { CountGutsObject(-1); }

  CountField refs_ = 1;

 private:
  // Whether `asked` is the address of one of this object's interface parts.
  bool IsOwnInterface(const void* asked) const noexcept {
    const Derived* self = static_cast<const Derived*>(this);
    return ((asked == static_cast<const void*>(static_cast<const Interfaces*>(self))) || ...);
  }

  static void DestroyErased(void* object) { Derived::Destroy(static_cast<Derived*>(object)); }
};

}  // namespace qvd

#endif  // QVDYNAMIC_GUTS_GUTS_OBJECT_H
