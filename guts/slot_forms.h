// The two forms of the container slots whose signatures the compilers lay
// out differently (qvdynamic/guts.h, QVD_MSVC_SLOT_FORMS), written once for
// the library's guts classes: a class derives from SequenceObject or
// DictionaryObject (each a GutsObject) and provides the plain operations
// the forms are made of.
#ifndef QVDYNAMIC_GUTS_SLOT_FORMS_H
#define QVDYNAMIC_GUTS_SLOT_FORMS_H

#include <cstdint>
#include <new>

#include "guts/guts_object.h"
#include "qvdynamic/guts.h"
#include "qvdynamic/vardata.h"
#include "runtime/platform.h"

namespace qvd {

// A sequence class provides
//   VarData ElementAt(std::uint32_t index) const    a copy, Empty past the end;
//   void StoreAt(std::uint32_t index, VarData&&)     SetAt's store.
template <class Derived>
class SequenceObject : public GutsObject<Derived, IVarDataSequence> {
 public:
#if QVD_MSVC_SLOT_FORMS
  VarDataImage* GetAtSlot(VarDataImage* result, std::uint32_t index) override {
    *result = Self().ElementAt(index).TakeImage();
    return result;
  }
  void SetAtSlot(std::uint32_t index, VarDataImage value) override {
    Self().StoreAt(index, VarData::AdoptImage(value));
  }
#else
  VarData GetAt(std::uint32_t index) override { return Self().ElementAt(index); }
  void SetAt(std::uint32_t index, VarData value) override {
    Self().StoreAt(index, static_cast<VarData&&>(value));
  }
#endif

 private:
  Derived& Self() { return *static_cast<Derived*>(this); }
};

// A dictionary class provides, none of them raising:
//   bool TrySet(const VarData& key, const VarData& value)   false out of memory;
//   VarData* TryEntry(const VarData& key)                    null out of memory;
//   VarData* Value(const VarData& key)                       null when missing;
// each leaving the dictionary as it was when it fails.
template <class Derived>
class DictionaryObject : public GutsObject<Derived, IVarDataDictionary> {
 public:
#if QVD_MSVC_SLOT_FORMS
  // The slots that modules built by MSVC call raise MSVC's form of the
  // exceptions (runtime/platform.h), each as the slot's last act, with
  // nothing of the slot's own left to destroy: on 32-bit Windows MSVC's
  // unwinding passes over the library's frames without running their
  // destructors.
  void SetSlot(const VarData& key, const VarData& value) override {
    if (!Self().TrySet(key, value)) platform::RaiseForMsvc(platform::MsvcException::BadAlloc);
  }
  VarData& GetEntry(const VarData& key) override {
    VarData* value = Self().Value(key);
    if (value == nullptr) platform::RaiseForMsvc(platform::MsvcException::KeyError);
    return *value;
  }
  VarData& GetOrAddSlot(const VarData& key) override {
    VarData* entry = Self().TryEntry(key);
    if (entry == nullptr) platform::RaiseForMsvc(platform::MsvcException::BadAlloc);
    return *entry;
  }
#else
  // KeyErrorException for a missing key; std::bad_alloc out of memory, the
  // dictionary as it was.
  void Set(const VarData& key, const VarData& value) override {
    if (!Self().TrySet(key, value)) throw std::bad_alloc();
  }
  VarData& Get(const VarData& key) override {
    VarData* value = Self().Value(key);
    if (value == nullptr) throw KeyErrorException();
    return *value;
  }
  VarData& GetOrAdd(const VarData& key) override {
    VarData* entry = Self().TryEntry(key);
    if (entry == nullptr) throw std::bad_alloc();
    return *entry;
  }
#endif

 private:
  Derived& Self() { return *static_cast<Derived*>(this); }
};

}  // namespace qvd

#endif  // QVDYNAMIC_GUTS_SLOT_FORMS_H
