// For the MSVC-ABI consumer (no Windows SDK): COM's IUnknown, GUID and result
// codes as the SDK declares them for MSVC.
#ifndef QVD_CONSUMER_UNKNWN_H
#define QVD_CONSUMER_UNKNWN_H
typedef long HRESULT;
typedef unsigned long ULONG;
// The fields take 4 + 2 + 2 + 8 = 16 bytes with no padding, as long is 32 bits for MSVC;
// operator== relies on that.
typedef struct _GUID {
  unsigned long Data1;
  unsigned short Data2;
  unsigned short Data3;
  unsigned char Data4[8];
} GUID;
typedef GUID IID;
#define REFIID const IID&
#define STDMETHODCALLTYPE __stdcall
#define S_OK ((HRESULT)0L)
// The literal does not fit a 32-bit signed long, so it is unsigned until the cast makes it a
// negative, failing HRESULT.
#define E_NOINTERFACE ((HRESULT)0x80004002L)
extern "C" const IID IID_IUnknown;
inline bool operator==(const GUID& a, const GUID& b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(&b);
  for (int i = 0; i < 16; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
struct __declspec(novtable) IUnknown {
  // Declaration order fixes the vtable slots, so these three must stay first and in this order.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
#endif
