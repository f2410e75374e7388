// The text of a dictionary: {key:value,key:value}, nested dictionaries
// rendered in place, strings between quotation marks, nothing escaped and no
// blank written.
#include <cstring>
#include <limits>
#include <vector>

#include "dictionary/dictionary.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/text.h"
#include "runtime/alloc.h"

namespace qvd {

namespace {

// A growable 16-bit text. Once an allocation fails it stays failed.
class WideText {
 public:
  WideText() = default;
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  ~WideText() { Deallocate(text_); }

  void Append(const qvd_wchar* text, std::size_t length) {
    if (failed_ || length == 0) return;
    if (length > capacity_ - length_ && !Grow(length)) return;
    std::memcpy(text_ + length_, text, length * sizeof(qvd_wchar));
    length_ += length;
  }
  void Append(qvd_wchar c) { Append(&c, 1); }
  void AppendAscii(const char* text) {
    for (; *text != '\0'; ++text) Append(static_cast<qvd_wchar>(static_cast<unsigned char>(*text)));
  }
  // Appends an 8-bit text widened character by character when all of it is
  // ASCII, which every locale's charset shares, and returns true; returns
  // false, appending nothing, when it is not.
  bool AppendWidenedAscii(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    if (failed_ || length == 0) return true;
    if (length > capacity_ - length_ && !Grow(length)) return true;
    qvd_wchar* out = text_ + length_;
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<qvd_wchar>(text[i]);
    length_ += length;
    return true;
  }

  // The text in a new qvd_malloc buffer with its terminator, or null.
  qvd_wchar* Release() const {
    if (failed_) return nullptr;
    const std::size_t bytes_max = std::numeric_limits<std::uint32_t>::max();
    if (length_ >= bytes_max / sizeof(qvd_wchar)) return nullptr;
    auto* result = static_cast<qvd_wchar*>(
        qvd_malloc(static_cast<std::uint32_t>((length_ + 1) * sizeof(qvd_wchar))));
    if (result == nullptr) return nullptr;
    if (length_ != 0) std::memcpy(result, text_, length_ * sizeof(qvd_wchar));
    result[length_] = 0;
    return result;
  }

 private:
  bool Grow(std::size_t extra) {
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(qvd_wchar) / 2;
    if (extra > limit - length_) return Fail();
    std::size_t capacity = capacity_ * 2;
    if (capacity < length_ + extra) capacity = length_ + extra;
    if (capacity < 64) capacity = 64;
    auto* grown = static_cast<qvd_wchar*>(Allocate(capacity * sizeof(qvd_wchar)));
    if (grown == nullptr) return Fail();
    if (length_ != 0) std::memcpy(grown, text_, length_ * sizeof(qvd_wchar));
    Deallocate(text_);
    text_ = grown;
    capacity_ = capacity;
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  qvd_wchar* text_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
  bool failed_ = false;
};

class Renderer {
 public:
  explicit Renderer(WideText& out) : out_(out) {}

  void Dictionary(const VarDataDictionary& dictionary) {
    // A dictionary that holds itself, directly or further down, is written
    // as "{...}" where it repeats.
    for (const VarDataDictionary* open : open_) {
      if (open == &dictionary) {
        out_.AppendAscii("{...}");
        return;
      }
    }
    open_.push_back(&dictionary);
    out_.Append('{');
    bool first = true;
    for (const auto& entry : dictionary.entries()) {
      if (!first) out_.Append(',');
      first = false;
      Item(entry.first);
      out_.Append(':');
      Item(entry.second);
    }
    out_.Append('}');
    open_.pop_back();
  }

 private:
  void Item(const VarData& item) {
    // Numbers and ASCII strings are written straight into the text, as their
    // conversion to 16-bit text would write them.
    if (item.Type() == VarDataType::Double) {
      char number[32];
      number[0] = '\0';
      RenderDouble(item.ToDouble(), 0, number, sizeof number);
      if (out_.AppendWidenedAscii(number, std::strlen(number))) return;
    }
    if (item.Type() == VarDataType::Ansi) {
      const char* text = nullptr;
      if (item.GetText(&text) && IsAscii(text, item.Size())) {
        out_.Append('"');
        out_.AppendWidenedAscii(text, item.Size());
        out_.Append('"');
        return;
      }
    }
    // Work on a copy, so that the dictionary is not changed.
    VarData copy(item);
    const VarDataType type = copy.Type();
    if (type == VarDataType::Dictionary && copy.Guts() != nullptr) {
      IVarDataDictionary* nested = nullptr;
      if (copy.Guts()->QueryInterface(IID_IVarDataDictionary, reinterpret_cast<void**>(&nested)) ==
          S_OK) {
        Dictionary(*static_cast<VarDataDictionary*>(nested));
        nested->Release();
        return;
      }
    }
    const bool quoted = type == VarDataType::Ansi || type == VarDataType::Unicode;
    copy.ChangeType(VarDataType::Unicode);
    const qvd_wchar* text = nullptr;
    if (!copy.GetText(&text)) return;
    if (quoted) out_.Append('"');
    out_.Append(text, copy.Size());
    if (quoted) out_.Append('"');
  }

  static bool IsAscii(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
  }

  WideText& out_;
  std::vector<const VarDataDictionary*> open_;
};

}  // namespace

qvd_wchar* VarDataDictionary::ToText() {
  WideText text;
  Renderer(text).Dictionary(*this);
  return text.Release();
}

}  // namespace qvd
