// The platform layer on Windows: critical sections, a manual-reset event,
// real thread handles, GetLocalTime, OutputDebugStringA, and DllMain, which
// builds and destroys the module-lifetime objects.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <clocale>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/handle_census.h"
#include "runtime/module.h"
#include "runtime/platform.h"
#include "runtime/trace.h"

// The C runtime's raise of a C++ exception (msvcrt.dll), and the image base
// of this module, which the offsets of 64-bit exception tables count from.
#if defined(_WIN64)
extern "C" [[noreturn]] void _CxxThrowException(void* object, const void* info);
extern "C" IMAGE_DOS_HEADER __ImageBase;
#else
extern "C" [[noreturn]] void __stdcall _CxxThrowException(void* object, const void* info);
#endif

namespace qvd::platform {

namespace {

// Owns one kernel handle and closes it once, at Close or at destruction.
// Null owns nothing.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace

// ---- Mutex ----------------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= 64 && alignof(CRITICAL_SECTION) <= 8,
              "Mutex storage holds a critical section");

static CRITICAL_SECTION* AsSection(unsigned char* storage) {
  return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

Mutex::Mutex() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

Mutex::~Mutex() { DeleteCriticalSection(AsSection(storage_)); }

void Mutex::Lock() { EnterCriticalSection(AsSection(storage_)); }

void Mutex::Unlock() { LeaveCriticalSection(AsSection(storage_)); }

// ---- QuickLock ------------------------------------------------------------
//
// Sleepers wait on a semaphore that every unlock finding sleepers releases
// once. A release that finds no waiter leaves a count, so a wake is never
// lost; a spare count only makes a sleeper look at the lock once more.

void QuickLock::SpinPause() { YieldProcessor(); }

void QuickLock::OpenSleepers() {
  // Null when it cannot be made: sleepers then yield their time slice.
  if (sleepers_ == nullptr) sleepers_ = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
}

void QuickLock::CloseSleepers() {
  OwnedHandle(static_cast<HANDLE>(sleepers_)).Close();
  sleepers_ = nullptr;
}


void QuickLock::Sleep() {
  if (sleepers_ == nullptr) {
    SwitchToThread();
    return;
  }
  WaitForSingleObject(static_cast<HANDLE>(sleepers_), INFINITE);
}

void QuickLock::WakeOne() {
  if (sleepers_ != nullptr) ReleaseSemaphore(static_cast<HANDLE>(sleepers_), 1, nullptr);
}

// ---- Event ----------------------------------------------------------------

static_assert(sizeof(OwnedHandle) <= 128 && alignof(OwnedHandle) <= 8,
              "Event storage holds an owned handle");

static HANDLE AsHandle(unsigned char* storage) {
  return std::launder(reinterpret_cast<OwnedHandle*>(storage))->Get();
}

bool Event::Create(bool signalled) {
  if (present_) return true;
  // Manual reset, unnamed, default security.
  HANDLE event = CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
  if (event == nullptr) return false;
  new (storage_) OwnedHandle(event);
  present_ = true;
  return true;
}

void Event::Close() {
  if (!present_) return;
  std::launder(reinterpret_cast<OwnedHandle*>(storage_))->~OwnedHandle();
  present_ = false;
}

void Event::Set() { SetEvent(AsHandle(storage_)); }

void Event::Reset() { ResetEvent(AsHandle(storage_)); }

void Event::Wait() { WaitForSingleObject(AsHandle(storage_), INFINITE); }

bool Event::IsSignalled() { return WaitForSingleObject(AsHandle(storage_), 0) == WAIT_OBJECT_0; }

// ---- Thread handles ---------------------------------------------------------

ThreadHandle OpenCurrentThread() {
  HANDLE process = GetCurrentProcess();
  HANDLE handle = nullptr;
  if (!DuplicateHandle(process, GetCurrentThread(), process, &handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  CountHandleOpened(handle);
  return handle;
}

WaitResult WaitThread(ThreadHandle handle, bool poll) {
  if (handle == nullptr || !CountHandleWaited(handle)) return WaitResult::Failed;
  switch (WaitForSingleObject(static_cast<HANDLE>(handle), poll ? 0 : INFINITE)) {
    case WAIT_OBJECT_0:
      return WaitResult::Ended;
    case WAIT_TIMEOUT:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

void CloseThread(ThreadHandle handle) {
  if (handle == nullptr || !CountHandleClosed(handle)) return;
  OwnedHandle(static_cast<HANDLE>(handle)).Close();
}

std::uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

#if defined(QVD_TEST_HOOKS)
void ForceThreadExitNotifierForTests(bool) {}
#endif


// ---- Exceptions in MSVC's form --------------------------------------------------
//
// MSVC raises a C++ exception as the SEH exception of _CxxThrowException:
// the thrown object and a ThrowInfo that lists the types a catch clause may
// take it as (each a CatchableType: its type descriptor, where the base
// lies in the object, the object's size, its copy constructor), and the
// destructor that ends it. A catch clause matches a type descriptor by its
// decorated name, so descriptors made here match the module's own classes.
// The pointers in the tables are addresses on 32-bit Windows and offsets
// from the image base of the module that holds the tables (this DLL) on
// 64-bit Windows.

namespace {

// The object as MSVC lays out a class derived from std::exception without
// data of its own: the table of virtual functions (the scalar deleting
// destructor, then what), then std::exception's text and whether it owns it.
struct MsvcExceptionObject {
  const void* const* functions;
  const char* what;
  bool owns_what;
};
#if defined(_WIN64)
static_assert(sizeof(MsvcExceptionObject) == 24, "MSVC's std::exception on x64");
#define QVD_THISCALL
using TableRef = std::int32_t;  // an offset from the image base
#else
static_assert(sizeof(MsvcExceptionObject) == 12, "MSVC's std::exception on x86");
#define QVD_THISCALL __attribute__((thiscall))
using TableRef = const void*;
#endif

// MSVC's members are thiscall on x86: `this` in ECX.
void* QVD_THISCALL DeletingDestructor(MsvcExceptionObject* self, unsigned) { return self; }
const char* QVD_THISCALL What(const MsvcExceptionObject* self) { return self->what; }
void* QVD_THISCALL CopyObject(MsvcExceptionObject* to, const MsvcExceptionObject* from) {
  *to = *from;  // the text is static: nothing owned
  return to;
}
void QVD_THISCALL DestroyObject(MsvcExceptionObject*) {}

template <std::size_t N>
struct TypeDescriptor {
  const void* type_info_functions;  // the vtable of MSVC's type_info
  void* spare;
  char name[N];
};

struct CatchableType {
  std::uint32_t properties;  // 0: a class without virtual bases
  TableRef type;
  std::int32_t member_displacement;
  std::int32_t vbase_table;  // -1: no virtual base
  std::int32_t vbase_displacement;
  std::int32_t size;
  TableRef copy;
};

struct CatchableTypeArray {
  std::int32_t count;
  TableRef types[2];
};

struct ThrowInfo {
  std::uint32_t attributes;
  TableRef destructor;
  TableRef forward_compatibility;
  TableRef catchable_types;
};

TypeDescriptor<sizeof(".?AVKeyErrorException@@")> g_keyErrorType = {
    nullptr, nullptr, ".?AVKeyErrorException@@"};
TypeDescriptor<sizeof(".?AVbad_alloc@std@@")> g_badAllocType = {nullptr, nullptr,
                                                                  ".?AVbad_alloc@std@@"};
TypeDescriptor<sizeof(".?AVexception@std@@")> g_exceptionType = {nullptr, nullptr,
                                                                   ".?AVexception@std@@"};

// The run-time type information that MSVC puts before a class's table of
// virtual functions (its complete object locator), which dynamic_cast and
// typeid read from a module's std::exception& to the DLL's object: the
// class and its one base, std::exception, at offset 0.
struct BaseClassDescriptor {
  TableRef type;
  std::uint32_t contained_bases;
  std::int32_t member_displacement;
  std::int32_t vbase_table;  // -1: no virtual base
  std::int32_t vbase_displacement;
  std::uint32_t attributes;  // 0x40: `hierarchy` follows
  TableRef hierarchy;
};

struct ClassHierarchyDescriptor {
  std::uint32_t signature;
  std::uint32_t attributes;  // 0: single inheritance
  std::uint32_t base_count;
  TableRef bases;  // an array of TableRef to BaseClassDescriptor
};

struct CompleteObjectLocator {
  std::uint32_t signature;  // 1 where the references are offsets (x64)
  std::uint32_t offset;
  std::uint32_t constructor_displacement;
  TableRef type;
  TableRef hierarchy;
#if defined(_WIN64)
  TableRef self;
#endif
};

// One exception's tables: the catchable types (the class itself, then
// std::exception at offset 0), the throw info, and the class's run-time
// type information with its table of virtual functions, the locator first.
struct ThrowTables {
  CatchableType types[2];
  CatchableTypeArray array;
  ThrowInfo info;
  BaseClassDescriptor own_base;
  TableRef own_bases[2];
  ClassHierarchyDescriptor own_hierarchy;
  CompleteObjectLocator locator;
  const void* functions[3];  // the locator, the scalar deleting destructor, what
};
ThrowTables g_keyErrorTables;
ThrowTables g_badAllocTables;

// std::exception's own run-time type information, shared as the base.
struct ExceptionHierarchy {
  BaseClassDescriptor base;
  TableRef bases[1];
  ClassHierarchyDescriptor hierarchy;
};
ExceptionHierarchy g_exceptionHierarchy;

TableRef None() { return TableRef{}; }
#if defined(_WIN64)
TableRef Ref(const void* address) {
  return static_cast<TableRef>(reinterpret_cast<std::uintptr_t>(address) -
                               reinterpret_cast<std::uintptr_t>(&__ImageBase));
}
#else
TableRef Ref(const void* address) { return address; }
#endif
// A function, referred to as data is.
template <class Function>
TableRef FunctionRef(Function function) {
  return Ref(reinterpret_cast<const void*>(function));
}

void FillTables(ThrowTables& tables, const void* type) {
  for (std::size_t i = 0; i < 2; ++i) {
    tables.types[i] = CatchableType{0,
                                    Ref(i == 0 ? type : static_cast<const void*>(&g_exceptionType)),
                                    0,
                                    -1,
                                    0,
                                    static_cast<std::int32_t>(sizeof(MsvcExceptionObject)),
                                    FunctionRef(&CopyObject)};
    tables.array.types[i] = Ref(&tables.types[i]);
  }
  tables.array.count = 2;
  tables.info = ThrowInfo{0, FunctionRef(&DestroyObject), None(), Ref(&tables.array)};

  tables.own_base = BaseClassDescriptor{Ref(type), 1, 0, -1, 0, 0x40, Ref(&tables.own_hierarchy)};
  tables.own_bases[0] = Ref(&tables.own_base);
  tables.own_bases[1] = Ref(&g_exceptionHierarchy.base);
  tables.own_hierarchy = ClassHierarchyDescriptor{0, 0, 2, Ref(&tables.own_bases)};
#if defined(_WIN64)
  tables.locator = CompleteObjectLocator{1, 0, 0, Ref(type), Ref(&tables.own_hierarchy),
                                         Ref(&tables.locator)};
#else
  tables.locator = CompleteObjectLocator{0, 0, 0, Ref(type), Ref(&tables.own_hierarchy)};
#endif
  tables.functions[0] = &tables.locator;
  tables.functions[1] = reinterpret_cast<const void*>(&DeletingDestructor);
  tables.functions[2] = reinterpret_cast<const void*>(&What);
}

void FillExceptionHierarchy() {
  ExceptionHierarchy& e = g_exceptionHierarchy;
  e.base = BaseClassDescriptor{Ref(&g_exceptionType), 0, 0, -1, 0, 0x40, Ref(&e.hierarchy)};
  e.bases[0] = Ref(&e.base);
  e.hierarchy = ClassHierarchyDescriptor{0, 0, 1, Ref(&e.bases)};
}

// Fills the tables when the module loads: the offsets and the C runtime's
// type_info table are known only at run time, and a raise then runs no code
// of its own that the unwinding would have to pass (no guarded first use).
struct MsvcThrowTables {
  MsvcThrowTables() {
    HMODULE runtime = GetModuleHandleA("msvcrt.dll");
    const void* type_info = nullptr;
    if (runtime != nullptr) {
      type_info = reinterpret_cast<const void*>(GetProcAddress(runtime, "??_7type_info@@6B@"));
    }
    g_keyErrorType.type_info_functions = type_info;
    g_badAllocType.type_info_functions = type_info;
    g_exceptionType.type_info_functions = type_info;
    FillExceptionHierarchy();
    FillTables(g_keyErrorTables, &g_keyErrorType);
    FillTables(g_badAllocTables, &g_badAllocType);
  }
};
const MsvcThrowTables g_msvcThrowTables;

}  // namespace

void RaiseForMsvc(MsvcException exception) {
  // MSVC runs the handler before it unwinds the stack, so the object may
  // live here.
  const bool key_error = exception == MsvcException::KeyError;
  const ThrowTables& thrown = key_error ? g_keyErrorTables : g_badAllocTables;
  MsvcExceptionObject object{&thrown.functions[1], key_error ? "key error" : "bad allocation",
                             false};
  _CxxThrowException(&object, &thrown.info);
}

// ---- Local year and debug channel -----------------------------------------

int LocalYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

}  // namespace qvd::platform

// msvcrt.dll keeps the LC_CTYPE locale as a locale identifier and a code
// page, which are what its case functions fold by.
extern "C" __declspec(dllimport) LCID* __cdecl ___lc_handle_func(void);

namespace qvd::platform {

// Two numbers, no memory that setlocale frees: the locale identifier of
// LC_CTYPE and its code page.
bool ProcessCaseIdentity(std::uint64_t* identity) noexcept {
  const LCID* handles = ___lc_handle_func();
  const LCID locale = handles != nullptr ? handles[LC_CTYPE] : 0;
  *identity = (static_cast<std::uint64_t>(locale) << 32) | ___lc_codepage_func();
  return true;
}

// msvcrt.dll has one locale for the whole process: every thread folds by it.
void* EnterProcessLocale() noexcept { return nullptr; }
void LeaveProcessLocale(void*) noexcept {}

// No copy: the process locale itself, read as it is now. A change of it by
// another thread while the caller folds is the host's race with every C
// runtime function that reads the locale.
bool ProcessLocaleCopy::Enter(std::uint64_t* identity) noexcept {
  entered_ = true;
  return ProcessCaseIdentity(identity);
}

ProcessLocaleCopy::~ProcessLocaleCopy() = default;

void WriteDebugChannel(const char* text) { OutputDebugStringA(text); }

}  // namespace qvd::platform

// ---- Module entry -----------------------------------------------------------

#if !defined(QVD_STATIC_BUILD)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  QVD_TRACE("Qvdynamic::DllMain()\n");
  // The module-lifetime objects exist before process attach returns and go
  // at the process detach of FreeLibrary (reserved null). At the process
  // detach of a process exit (reserved not null) the other threads are gone,
  // perhaps holding a lock that the teardown would wait for: nothing is torn
  // down, and the system reclaims the memory. Every notification answers
  // true.
  if (reason == DLL_PROCESS_ATTACH) qvd::ModuleLoad();
  if (reason == DLL_PROCESS_DETACH) {
    qvd::ModuleUnload(reserved == nullptr ? qvd::Unload::Everything : qvd::Unload::Nothing);
  }
  return TRUE;
}
#endif
