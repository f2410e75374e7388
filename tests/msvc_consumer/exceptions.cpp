// A module of the product as MSVC builds it with C++ exceptions: compiled by
// Clang for the *-pc-windows-msvc targets with MSVC's exception handling,
// linked without a C or C++ runtime library but with the C runtime DLL's
// exception entries (_CxxThrowException, __CxxFrameHandler3), against the
// test-hook build of the DLL. It catches what the dictionary's slots raise
// in MSVC's form: KeyErrorException for a missing key, std::bad_alloc when
// the DLL's memory runs out (made to by the test hook), by reference, by
// value and as std::exception, and checks that its own frames unwind, that
// the dictionary stays as it was and that no guts object is left behind;
// its own exceptions work beside them, on several threads at once. It
// prints each failed check and, when there is none, "msvc_exceptions: all N
// checks passed"; its exit status is the number of failed checks.
#include "qvdynamic.h"

#include "module_support.h"

// ---- The few pieces of a runtime that the module needs -----------------------

extern "C" {
__declspec(dllimport) void* __stdcall CreateThread(void* attributes, size_t stack_size,
                                                  unsigned long(__stdcall* start)(void*),
                                                  void* parameter, unsigned long flags,
                                                  unsigned long* id);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void* handle,
                                                                 unsigned long milliseconds);
__declspec(dllimport) int __stdcall CloseHandle(void* handle);

// The test-hook DLL's entries: make the n-th allocation of the DLL from now
// fail (0: none), and the number of guts objects alive.
__declspec(dllimport) void QvdTestFailAllocationAfter(unsigned countdown);
__declspec(dllimport) long QvdTestLiveGuts(void);
}  // extern "C"

// The type descriptors of this module's thrown and caught types name
// type_info's table of virtual functions, which the C runtime DLL exports as
// data: its import gives only the address slot (__imp_), which the name is
// made to stand for. Nothing reads the table through a descriptor (catch
// clauses match the decorated names).
#pragma comment(linker, "/alternatename:??_7type_info@@6B@=__imp_??_7type_info@@6B@")

namespace {

[[noreturn]] void Abort(const char* why, unsigned int code) {
  Write("msvc_exceptions: ");
  Write(why);
  Write("\n");
  ExitProcess(code);
  for (;;) {
  }
}

}  // namespace

extern "C" {
// Called for a pure virtual function: never, unless a table is broken.
int __cdecl _purecall() { Abort("pure virtual call", 99); }
// Called where an exception leaves a noexcept function.
void __cdecl __std_terminate() { Abort("terminate", 98); }
}

namespace std {
void terminate() noexcept { Abort("terminate", 98); }
}  // namespace std

// ---- Checks ------------------------------------------------------------------

namespace {

static_assert(sizeof(std::exception) == 3 * sizeof(void*), "MSVC's std::exception");
static_assert(sizeof(KeyErrorException) == sizeof(std::exception), "no data of its own");

// Counts its destruction: a local that unwinding must end.
class Counted {
 public:
  explicit Counted(int* destroyed) noexcept : destroyed_(destroyed) {}
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { ++*destroyed_; }

 private:
  int* destroyed_;
};

// This module's own exception, with data of its own.
class ModuleError : public std::exception {
 public:
  explicit ModuleError(int code) noexcept : std::exception("module error", 1), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A dictionary of one entry, "present": 2.5.
IVarDataDictionary* NewDictionaryOfOne() {
  IVarDataDictionary* dictionary = NewVarDataDictionary();
  if (dictionary == nullptr) Abort("no dictionary", 97);
  dictionary->Set(VarData("present"), VarData(2.5));
  return dictionary;
}

// The value of the "present" entry, -1 when Get raises.
double PresentValue(IVarDataDictionary* dictionary) {
  try {
    return dictionary->Get(VarData("present")).ToDouble();
  } catch (...) {
    return -1.0;
  }
}

// Get of `key` from a frame of this module's own, with locals to destroy
// (one Counted, and the key's text, a guts object of the DLL).
__declspec(noinline) VarData& GetThrough(IVarDataDictionary* dictionary, const char* key,
                                         int* destroyed) {
  const Counted local(destroyed);
  const VarData text(key);
  return dictionary->Get(text);
}

// ---- A missing key ---------------------------------------------------------

void CheckMissingKey() {
  IVarDataDictionary* dictionary = NewDictionaryOfOne();
  const long live = QvdTestLiveGuts();

  // By reference, from two frames of this module, past a clause of another
  // type; the object is the DLL's, read through its table of functions.
  int destroyed = 0;
  int caught = 0;
  try {
    const Counted outer(&destroyed);
    GetThrough(dictionary, "missing", &destroyed);
    Check(false, __FILE_NAME__, __LINE__, "Get of a missing key returned");
  } catch (const std::bad_alloc&) {
    Check(false, __FILE_NAME__, __LINE__, "a missing key caught as std::bad_alloc");
  } catch (const KeyErrorException& error) {
    ++caught;
    CHECK(SameText(error.what(), "key error"));
    CHECK(destroyed == 2);
    CHECK(QvdTestLiveGuts() == live);
  }

  // By value: a copy in this frame, made by the raiser's copy function.
  destroyed = 0;
  try {
    const Counted local(&destroyed);
    dictionary->Get(VarData(1.0));
    Check(false, __FILE_NAME__, __LINE__, "Get of a missing key returned");
  } catch (KeyErrorException error) {
    ++caught;
    CHECK(SameText(error.what(), "key error"));
    CHECK(SameText(static_cast<const std::exception&>(error).what(), "key error"));
    CHECK(destroyed == 1);
  }

  // As its base.
  destroyed = 0;
  try {
    const Counted local(&destroyed);
    GetThrough(dictionary, "PRESENT ", &destroyed);
    Check(false, __FILE_NAME__, __LINE__, "Get of a missing key returned");
  } catch (const std::exception& error) {
    ++caught;
    CHECK(SameText(error.what(), "key error"));
    CHECK(destroyed == 2);
    // The object carries MSVC's run-time type information: the DLL's table
    // of functions is preceded by its complete object locator.
    CHECK(dynamic_cast<const KeyErrorException*>(&error) == &error);
    CHECK(dynamic_cast<const std::bad_alloc*>(&error) == nullptr);
  }
  CHECK(caught == 3);

  // Nothing changed, nothing left behind.
  CHECK(dictionary->GetCount() == 1);
  CHECK(!dictionary->HasKey(VarData("missing")) && !dictionary->HasKey(VarData(1.0)));
  CHECK(PresentValue(dictionary) == 2.5);
  CHECK(QvdTestLiveGuts() == live);

  // A present key: its entry, without raising.
  bool raised = false;
  try {
    VarData& entry = dictionary->Get(VarData("Present"));
    CHECK(entry.ToDouble() == 2.5);
    entry = VarData(3.5);
  } catch (...) {
    raised = true;
  }
  CHECK(!raised);
  CHECK(PresentValue(dictionary) == 3.5);
  CHECK(dictionary->Release() == 0);
}

// ---- This module's own exceptions beside the DLL's ----------------------------

void CheckOwnExceptions() {
  IVarDataDictionary* dictionary = NewDictionaryOfOne();
  const VarData missing("missing");
  const long live = QvdTestLiveGuts();

  // Each clause takes its own: this module's error past the DLL's type, the
  // DLL's past this module's type; by value, the copy is this module's.
  int taken = 0;
  for (int round = 0; round < 2; ++round) {
    try {
      if (round == 0) throw ModuleError(7);
      dictionary->Get(missing);
    } catch (const KeyErrorException& error) {
      taken += round == 1 && SameText(error.what(), "key error") ? 1 : 100;
    } catch (ModuleError error) {
      taken += round == 0 && error.code() == 7 && SameText(error.what(), "module error") ? 10 : 100;
    }
  }
  CHECK(taken == 11);

  // The DLL's exception raised again from a clause of this module, and an
  // exception of this module's raised in its place.
  const char* again = nullptr;
  try {
    try {
      dictionary->Get(missing);
    } catch (const KeyErrorException&) {
      throw;
    }
  } catch (const std::exception& error) {
    again = error.what();
  }
  CHECK(SameText(again, "key error"));
  int code = 0;
  try {
    try {
      dictionary->Get(missing);
    } catch (const KeyErrorException&) {
      throw ModuleError(8);
    }
  } catch (const KeyErrorException&) {
    code = -1;
  } catch (const ModuleError& error) {
    code = error.code();
  }
  CHECK(code == 8);

  // What the headers raise in this module's own code: AString's errors.
  const char* range = nullptr;
  try {
    const AString text("abc");
    text.compare(5, 1, "x", 1);
  } catch (const std::logic_error& error) {
    range = error.what();
  }
  CHECK(SameText(range, "AString: position past the end"));

  CHECK(dictionary->GetCount() == 1 && PresentValue(dictionary) == 2.5);
  CHECK(QvdTestLiveGuts() == live);
  CHECK(dictionary->Release() == 0);
}

// ---- Two threads missing keys at once ------------------------------------------

struct ThreadWork {
  IVarDataDictionary* dictionary;
  const char* missing;
  const int* go;
  int caught;      // KeyErrorException, with its text
  int wrong;       // anything else caught, or a Get that returned
  int destroyed;   // the locals unwound
  int reads;       // the present key read between the misses
};

constexpr int kThreadRounds = 300;

unsigned long __stdcall MissKeys(void* parameter) {
  auto* work = static_cast<ThreadWork*>(parameter);
  const VarData missing(work->missing);
  const VarData present("present");
  while (__atomic_load_n(work->go, __ATOMIC_ACQUIRE) == 0) {
  }
  for (int i = 0; i < kThreadRounds; ++i) {
    try {
      const Counted local(&work->destroyed);
      work->dictionary->Get(missing);
      ++work->wrong;
    } catch (const KeyErrorException& error) {
      if (SameText(error.what(), "key error")) {
        ++work->caught;
      } else {
        ++work->wrong;
      }
    } catch (...) {
      ++work->wrong;
    }
    try {
      if (work->dictionary->Get(present).ToDouble() == 2.5) ++work->reads;
    } catch (...) {
      ++work->wrong;
    }
  }
  return 0;
}

void CheckThreads() {
  IVarDataDictionary* dictionary = NewDictionaryOfOne();
  const long live = QvdTestLiveGuts();
  int go = 0;
  ThreadWork work[2] = {{dictionary, "missing one", &go, 0, 0, 0, 0},
                        {dictionary, "missing two", &go, 0, 0, 0, 0}};
  void* threads[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    threads[i] = CreateThread(nullptr, 0, &MissKeys, &work[i], 0, nullptr);
  }
  __atomic_store_n(&go, 1, __ATOMIC_RELEASE);
  for (int i = 0; i < 2; ++i) {
    CHECK(threads[i] != nullptr);
    if (threads[i] == nullptr) continue;
    WaitForSingleObject(threads[i], 0xFFFFFFFFul);
    CloseHandle(threads[i]);
    CHECK(work[i].caught == kThreadRounds && work[i].wrong == 0);
    CHECK(work[i].destroyed == kThreadRounds && work[i].reads == kThreadRounds);
  }
  CHECK(dictionary->GetCount() == 1);
  CHECK(QvdTestLiveGuts() == live);
  CHECK(dictionary->Release() == 0);
}

// ---- Out of memory ---------------------------------------------------------------

// Runs `change` (which adds the key "added" to `dictionary`, a dictionary of
// one) with the DLL's n-th allocation from now failing, for n = 1, 2, ...
// until it succeeds: each failure raises std::bad_alloc, caught as such and
// as std::exception, and leaves the dictionary as it was.
template <class Change>
void CheckOutOfMemory(IVarDataDictionary* dictionary, Change change, int line) {
  // Each failure is told at the line of the caller.
  const auto check = [line](bool ok, const char* what) { Check(ok, __FILE_NAME__, line, what); };
  const VarData added("added");
  const long live = QvdTestLiveGuts();
  int failures = 0;
  bool done = false;
  for (unsigned n = 1; n <= 64 && !done; ++n) {
    for (int form = 0; form < 2 && !done; ++form) {
      const char* text = nullptr;
      int destroyed = 0;
      QvdTestFailAllocationAfter(n);
      try {
        if (form == 0) {
          try {
            const Counted local(&destroyed);
            change(added);
            done = true;
          } catch (const std::bad_alloc& error) {
            text = error.what();
          }
        } else {
          try {
            const Counted local(&destroyed);
            change(added);
            done = true;
          } catch (const std::exception& error) {
            text = error.what();
          }
        }
      } catch (...) {
        text = "another exception";
      }
      QvdTestFailAllocationAfter(0);
      if (done) break;
      ++failures;
      check(SameText(text, "bad allocation"), "out of memory: std::bad_alloc");
      check(destroyed == 1, "out of memory: the local unwound");
      check(dictionary->GetCount() == 1 && !dictionary->HasKey(added) &&
                PresentValue(dictionary) == 2.5,
            "out of memory: the dictionary as it was");
      check(QvdTestLiveGuts() == live, "out of memory: no guts object left");
    }
  }
  check(failures >= 2, "out of memory: the change raised");
  check(done, "out of memory: the change succeeds with memory");
  check(dictionary->GetCount() == 2 && PresentValue(dictionary) == 2.5,
        "out of memory: the change made");
  check(dictionary->Release() == 0, "out of memory: the dictionary released");
}

void CheckSetOutOfMemory() {
  IVarDataDictionary* dictionary = NewDictionaryOfOne();
  CheckOutOfMemory(
      dictionary, [dictionary](const VarData& key) { dictionary->Set(key, VarData(4.5)); },
      __LINE__);
}

void CheckGetOrAddOutOfMemory() {
  IVarDataDictionary* dictionary = NewDictionaryOfOne();
  CheckOutOfMemory(
      dictionary, [dictionary](const VarData& key) { dictionary->GetOrAdd(key) = VarData(4.5); },
      __LINE__);
}

// Runs a group of checks; an exception that escapes it is a failure.
void Run(void (*group)(), const char* name) {
  try {
    group();
  } catch (const std::exception& error) {
    Check(false, __FILE_NAME__, 0, name);
    Write("  raised: ");
    Write(error.what());
    Write("\n");
  } catch (...) {
    Check(false, __FILE_NAME__, 0, name);
    Write("  raised an exception of another type\n");
  }
}

}  // namespace

extern "C" int mainCRTStartup(void) {
  const long live = QvdTestLiveGuts();
  // The threads first: the process's first exception of the DLL is raised
  // on two threads at once.
  Run(&CheckThreads, "CheckThreads");
  Run(&CheckMissingKey, "CheckMissingKey");
  Run(&CheckOwnExceptions, "CheckOwnExceptions");
  Run(&CheckSetOutOfMemory, "CheckSetOutOfMemory");
  Run(&CheckGetOrAddOutOfMemory, "CheckGetOrAddOutOfMemory");
  CHECK(QvdTestLiveGuts() == live);
  Finish("msvc_exceptions");
}
