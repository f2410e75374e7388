// The text of a dictionary: {key:value,key:value}, nested dictionaries
// rendered in place, strings between quotation marks, nothing escaped and no
// blank written.
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dictionary/dictionary.h"
#include "dictionary/entry_runs.h"
#include "dictionary/key_text.h"
#include "guts/string_guts.h"
#include "qvdynamic/memory.h"
#include "qvdynamic/text.h"
#include "runtime/alloc.h"
#include "text/render.h"
#include "value/text_convert.h"

namespace qvd {

namespace {

// Widens `length` 8-bit characters into `out` and returns whether all of them
// are ASCII (what `out` holds is of no use when they are not). One pass: the
// characters are widened as they are checked.
bool WidenAscii(const char* text, std::size_t length, qvd_wchar* out) {
  unsigned high = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    high |= byte;
    out[i] = static_cast<qvd_wchar>(byte);
  }
  return (high & 0x80u) == 0;
}

// Writes `value` under display format 0 into `number` and returns the length
// of its text (the asterisks of a text that does not fit included).
std::size_t RenderedNumber(double value, char (&number)[kNumberTextSize]) {
  // The length written, or minus the count of asterisks written.
  const std::int32_t written = RenderNumber(value, 0, number, sizeof number);
  return static_cast<std::size_t>(written < 0 ? -static_cast<std::int64_t>(written) : written);
}

// A growable 16-bit text. Once an allocation fails it stays failed.
class WideBuffer {
 public:
  WideBuffer() = default;
  WideBuffer(const WideBuffer&) = delete;
  WideBuffer& operator=(const WideBuffer&) = delete;
  ~WideBuffer() { Deallocate(text_); }

  void Append(const qvd_wchar* text, std::size_t length) {
    if (failed_ || length == 0) return;
    if (length > capacity_ - length_ && !Grow(length)) return;
    std::memcpy(text_ + length_, text, length * sizeof(qvd_wchar));
    length_ += length;
  }
  void Append(qvd_wchar c) {
    if (length_ < capacity_) {
      text_[length_++] = c;
      return;
    }
    Append(&c, 1);
  }
  // Room for `extra` more characters, so that a text whose size can be
  // foreseen grows seldom. Without memory the text fails, as it would in
  // the appends that need the room.
  void Reserve(std::size_t extra) {
    if (!failed_ && extra > capacity_ - length_) Grow(extra);
  }
  void AppendAscii(const char* text) {
    for (; *text != '\0'; ++text) Append(static_cast<qvd_wchar>(static_cast<unsigned char>(*text)));
  }
  // Appends an 8-bit text widened character by character when all of it is
  // ASCII, which every locale's charset shares, and returns true; returns
  // false, appending nothing, when it is not.
  bool AppendWidenedAscii(const char* text, std::size_t length) {
    return AppendAsciiBetween(text, length, 0);
  }
  // The same between quotation marks.
  bool AppendQuotedAscii(const char* text, std::size_t length) {
    return AppendAsciiBetween(text, length, '"');
  }

  // Room for `count` more characters at the end, to be written by the caller
  // and counted in with Commit; null when it cannot be made.
  qvd_wchar* Room(std::size_t count) {
    if (failed_) return nullptr;
    if (count > capacity_ - length_ && !Grow(count)) return nullptr;
    return text_ + length_;
  }
  void Commit(std::size_t count) { length_ += count; }
  std::size_t Length() const { return length_; }

  // The text with its terminator, for the caller to free with qvd_free, or
  // null. The buffer itself is handed over, not copied: Allocate and
  // qvd_malloc take their blocks from the same heap (malloc).
  qvd_wchar* Release() {
    if (failed_) return nullptr;
    const std::size_t bytes_max = std::numeric_limits<std::uint32_t>::max();
    if (length_ >= bytes_max / sizeof(qvd_wchar)) return nullptr;
    if (length_ == capacity_ && !Grow(1)) return nullptr;
    qvd_wchar* result = text_;
    result[length_] = 0;
    text_ = nullptr;
    length_ = capacity_ = 0;
    return result;
  }

 private:
  // Appends the text, widened, with `mark` before and after it unless it is
  // 0; false, appending nothing, when the text is not all ASCII.
  bool AppendAsciiBetween(const char* text, std::size_t length, qvd_wchar mark) {
    const std::size_t marks = mark != 0 ? 2 : 0;
    if (failed_) return IsAscii(text, length);
    if (length + marks > capacity_ - length_ && !Grow(length + marks)) return IsAscii(text, length);
    qvd_wchar* out = text_ + length_;
    if (mark != 0) *out++ = mark;
    if (!WidenAscii(text, length, out)) return false;
    if (mark != 0) out[length] = mark;
    length_ += length + marks;
    return true;
  }
  static bool IsAscii(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
  }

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
  explicit Renderer(WideBuffer& out) : out_(&out) {}

  void Dictionary(const VarDataDictionary& dictionary) {
    if (!Open(static_cast<const IVarDataDictionary*>(&dictionary))) return;
    // A key, a colon, a value and a comma take a dozen characters at least.
    // A dictionary of more entries is given room for the rest once its first
    // ones show their length (ReserveRest): a single large block, as the
    // heap serves best, and little room unused.
    const std::size_t size = dictionary.entries().size();
    out_->Reserve((size < kBatch ? size : kBatch) * 12 + 2);
    out_->Append('{');
    // The outermost dictionary, when large, is walked in several runs at
    // once; the others, and a large one whose runs cannot be laid out, in
    // one walk.
    if (depth_ > 1 || !InRuns(dictionary)) {
      bool first = true;
      Walk(dictionary.entries().begin(), dictionary.entries().end(), size, first);
    }
    out_->Append('}');
    --depth_;
  }

 private:
  // Enters a dictionary, or writes "{...}" for one that holds itself,
  // directly or further down, where it repeats, and for one nested too deep
  // to render in bounded stack space.
  bool Open(const void* dictionary) {
    if (depth_ >= kMaxNestingDepth) {
      out_->AppendAscii("{...}");
      return false;
    }
    for (std::uint32_t i = 0; i < depth_; ++i) {
      if (open_[i] == dictionary) {
        out_->AppendAscii("{...}");
        return false;
      }
    }
    open_[depth_++] = dictionary;
    return true;
  }

  // A dictionary value's guts: the library's own in place, another module's
  // through its iterators, entry by entry as its own ToText would write
  // them.
  void Dictionary(IVarDataGuts* guts) {
    const LookThrough<IVarDataDictionary> dictionary(guts, IID_IVarDataDictionary);
    if (dictionary.Borrowed()) {
      Dictionary(*static_cast<const VarDataDictionary*>(dictionary.get()));
      return;
    }
    if (!Open(dictionary.get())) return;
    out_->Append('{');
    bool first = true;
    for (EntryWalk entry(dictionary); !entry.AtEnd(); entry.Next()) {
      WriteEntry(entry.Key(), entry.Value(), first);
    }
    out_->Append('}');
    --depth_;
  }

  using Entries = VarDataDictionary::Entries;
  using Entry = Entries::value_type;
  using Position = Entries::const_iterator;

  // Entries are written a batch at a time: the walk goes over a batch
  // first, asking for each entry's key and value objects as it passes, so
  // that those reads overlap the walk's own instead of following it.
  static constexpr std::size_t kBatch = 32;
  // Below this many entries a dictionary's nodes and objects are most likely
  // in the cache already, and asking for them ahead only costs.
  static constexpr std::size_t kWalkAheadFrom = 2048;
  // Writes the `size` entries from `from` to `to`, a comma before each but
  // the first one written while `first` is set.
  void Walk(Position from, Position to, std::size_t size, bool& first) {
    const std::size_t start = out_->Length();
    if (size < kWalkAheadFrom) {
      for (std::size_t written = 0; from != to; ++from) {
        WriteEntry(from->first.key, from->second, first);
        if (++written == kBatch) ReserveRest(start, written, size);
      }
      return;
    }
    std::array<const Entry*, kBatch> batch;
    for (std::size_t written = 0; from != to;) {
      if (written == kBatch) ReserveRest(start, written, size);
      std::size_t count = 0;
      for (; count < kBatch && from != to; ++from) {
        batch[count++] = &*from;
        PrefetchGuts(from->first.key);
        PrefetchGuts(from->second);
      }
      Write(batch.data(), count, first);
      written += count;
    }
  }

  // Room for the rest of a dictionary of `size` entries at the length per
  // entry of the `written` ones so far (written from `start`) and an eighth
  // more, so that its text grows once instead of doubling its way there.
  void ReserveRest(std::size_t start, std::size_t written, std::size_t size) {
    if (written == 0 || size <= written) return;
    const std::size_t per_entry = (out_->Length() - start) / written + 1;
    const std::size_t rest = size - written;
    if (per_entry <= static_cast<std::size_t>(-1) / 2 / rest) {
      out_->Reserve(rest * per_entry / 8 * 9 + 1);
    }
  }

  void Write(const Entry* const* entries, std::size_t count, bool& first) {
    for (std::size_t i = 0; i < count; ++i) {
      WriteEntry(entries[i]->first.key, entries[i]->second, first);
    }
  }

  // key:value, with a comma before it unless it is the first.
  void WriteEntry(const VarData& key, const VarData& value, bool& first) {
    if (WriteTextNumberEntry(key, value, first)) {
      first = false;
      return;
    }
    if (!first) out_->Append(',');
    first = false;
    Item(key);
    out_->Append(':');
    Item(value);
  }

  // The most common entry, a key of the library's own 8-bit text, all ASCII,
  // with a number: written in one go into room made once. False, writing
  // nothing, for every other entry.
  bool WriteTextNumberEntry(const VarData& key, const VarData& value, bool first) {
    if (key.Type() != VarDataType::Ansi || value.Type() != VarDataType::Double) return false;
    IVarDataGuts* guts = key.Guts();
    if (!ClassTable<AnsiGuts>::Holds(guts)) return false;
    auto* ansi = static_cast<AnsiGuts*>(static_cast<IVarDataAnsi*>(guts));
    const char* text = ansi->GetText();
    const std::size_t length = ansi->GetLength();
    char number[kNumberTextSize];
    const std::size_t digits = RenderedNumber(PayloadDouble(value), number);
    // A comma, the key between quotation marks, a colon and the number.
    qvd_wchar* out = out_->Room(length + digits + 4);
    if (out == nullptr) return false;
    qvd_wchar* const start = out;
    if (!first) *out++ = ',';
    *out++ = '"';
    if (!WidenAscii(text, length, out)) return false;  // widened by the locale instead
    out += length;
    *out++ = '"';
    *out++ = ':';
    WidenAscii(number, digits, out);  // a number's characters are ASCII
    out += digits;
    out_->Commit(static_cast<std::size_t>(out - start));
    return true;
  }

  // Writes the dictionary's entries in runs (entry_runs.h) and returns true,
  // or returns false having written nothing when they cannot be laid out in
  // runs; the caller then walks once.
  bool InRuns(const VarDataDictionary& dictionary) {
    EntryRuns runs;
    if (!runs.Collect(dictionary)) return false;
    bool first = true;
    const std::size_t start = out_->Length();
    std::size_t written = 0;
    for (std::size_t r = 0; r < EntryRuns::kRuns; ++r) {
      const DictionaryEntry* const* run = runs.Run(r);
      const std::size_t count = runs.Count(r);
      for (std::size_t i = 0; i < count; ++i) {
        if (i + EntryRuns::kNodeAhead < count) PrefetchEntry(run[i + EntryRuns::kNodeAhead]);
        if (i + EntryRuns::kItemsAhead < count) {
          PrefetchGuts(run[i + EntryRuns::kItemsAhead]->first.key);
          PrefetchGuts(run[i + EntryRuns::kItemsAhead]->second);
        }
        Write(run + i, 1, first);
        if (++written == kBatch) ReserveRest(start, written, dictionary.entries().size());
      }
    }
    return true;
  }

  // Every kind is written straight into the text, as its conversion to
  // 16-bit text (ChangeType) would write it, and read in place: no copy of
  // the item, no reference taken.
  void Item(const VarData& item) {
    IVarDataGuts* guts = item.Guts();
    switch (item.Type()) {
      case VarDataType::Bool:
        out_->AppendAscii(item.ToBool() ? "on" : "off");
        return;
      case VarDataType::Double: {
        char number[kNumberTextSize];
        const std::size_t length = RenderedNumber(PayloadDouble(item), number);
        if (!out_->AppendWidenedAscii(number, length)) Widened(number, length, false);
        return;
      }
      case VarDataType::Ansi: {
        if (guts == nullptr) {
          out_->AppendQuotedAscii("", 0);
          return;
        }
        const TextView<char> text = AnsiTextOf(guts);
        if (!out_->AppendQuotedAscii(text.text, text.length)) {
          Widened(text.text, text.length, true);
        }
        return;
      }
      case VarDataType::Unicode: {
        out_->Append('"');
        if (guts != nullptr) {
          const TextView<qvd_wchar> text = UnicodeTextOf(guts);
          out_->Append(text.text, text.length);
        }
        out_->Append('"');
        return;
      }
      case VarDataType::Dictionary:
        if (guts == nullptr) {
          out_->AppendAscii("{}");
        } else {
          Dictionary(guts);
        }
        return;
      default:
        return;  // Void, Empty, UInt64, sequences, raw blocks, cells: nothing
    }
  }

  // An 8-bit text that is not all ASCII, widened by the locale's
  // multibyte conversion (the empty text when it is no valid multibyte
  // text, or memory runs out), with quotation marks when `quoted`.
  void Widened(const char* text, std::size_t length, bool quoted) {
    const VarData wide = WidenToUnicode(text, length);
    if (quoted) out_->Append('"');
    if (IVarDataGuts* guts = wide.Guts()) {
      auto* unicode = static_cast<IVarDataUnicode*>(guts);
      out_->Append(unicode->GetText(), unicode->GetLength());
    }
    if (quoted) out_->Append('"');
  }

  WideBuffer* out_;
  // The dictionaries being written, outermost first: a fixed array, as the
  // depth is bounded, so that rendering allocates nothing but its text.
  std::array<const void*, kMaxNestingDepth> open_;
  std::uint32_t depth_ = 0;
};

}  // namespace

qvd_wchar* VarDataDictionary::ToText() {
  WideBuffer text;
  Renderer(text).Dictionary(*this);
  return text.Release();
}

}  // namespace qvd
