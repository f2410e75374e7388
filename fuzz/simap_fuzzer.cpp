// AString and the SIMap functions against a model of case-insensitive keys:
// a key is its bytes folded to lower case up to and including the first NUL,
// then its length. Map handles that share contents (SIMapCopy) behave as
// independent maps.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "qvdynamic/astring.h"
#include "qvdynamic/simap.h"

namespace {

// The cast to unsigned char keeps bytes above 0x7F positive, so '\xE9' becomes 233 rather than a
// negative number and sorts after the letters. Only A to Z are folded: '\xC9' and '\xE9' stay
// different keys.
int Fold(char c) {
  const int u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

// AString::compare written from its rules: the first differing folded byte
// among the shorter length decides; a NUL in both ends the bytes; then the
// lengths.
int ModelCompare(const std::string& a, const std::string& b) {
  // Two keys with the same bytes up to a NUL are equal if their sizes match: "a\0b" and "A\0z"
  // stop at index 1, and 3 against 3 gives 0. "a" against "a\0" runs out of shared bytes, and 1
  // against 2 gives -1.
  const std::size_t k = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < k; ++i) {
    const int fa = Fold(a[i]);
    const int fb = Fold(b[i]);
    if (fa != fb) return fuzz::Sign(fa - fb);
    if (fa == 0) break;
  }
  return a.size() < b.size() ? -1 : (a.size() == b.size() ? 0 : 1);
}

struct ModelLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return ModelCompare(a, b) < 0;
  }
};
using ModelMap = std::map<std::string, std::int32_t, ModelLess>;

std::string Bytes(fuzz::Input& input) {
  std::string text = input.Text(5);
  static constexpr char kAlphabet[] = {'a', 'A', 'b', 'B', '\0', '\xE9', '\xC9', 'z'};
  // Eight letters make equal and case-only-different keys frequent. Without the unsigned cast a
  // negative char would give a negative index.
  for (char& c : text) c = kAlphabet[static_cast<unsigned char>(c) % 8];
  return text;
}

AString ToAString(const std::string& s) {
  AString a;
  // The length is passed explicitly because the text may hold NULs, at which a C string would end.
  a.assign(s.data(), static_cast<std::uint32_t>(s.size()));
  return a;
}

// Compares exact bytes, case included, over the full length, and requires a terminator after the
// last byte.
bool Holds(const AString& a, const std::string& s) {
  return a.length() == s.size() && std::string(a.c_str(), a.length()) == s &&
         a.c_str()[a.length()] == '\0';
}

constexpr std::size_t kSlots = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  SIMapHandle maps[kSlots] = {};
  // An empty optional stands for a null handle, which differs from a created map without entries
  // although both report size 0.
  std::optional<ModelMap> models[kSlots];
  AString strings[kSlots];
  std::string texts[kSlots];
  for (int step = 0; step < 300 && !input.Empty(); ++step) {
    const std::uint8_t op = input.Byte();
    const std::size_t i = input.Below(kSlots);
    const std::size_t j = input.Below(kSlots);
    switch (op % 11) {
      case 0:
        SIMapDestroy(maps[i]);
        maps[i] = SIMapCreate();
        FUZZ_CHECK(maps[i] != nullptr);
        models[i].emplace();
        break;
      case 1:
        // With one slot as source and target, the destroy below would release the map about to be
        // copied.
        if (i == j) break;
        SIMapDestroy(maps[j]);
        maps[j] = maps[i] != nullptr ? SIMapCopy(maps[i]) : nullptr;
        models[j] = models[i];
        break;
      case 2:
        SIMapDestroy(maps[i]);
        maps[i] = nullptr;
        models[i].reset();
        break;
      case 3: {
        // Values run from -1 to 5. A stored -1 looks like a missing key to SIMapFind, so only the
        // size tells them apart.
        const std::int32_t value = static_cast<std::int32_t>(input.U32() % 7) - 1;
        SIMapInsert(maps[i], &strings[j], value);
        if (models[i]) models[i]->emplace(texts[j], value);  // a key already there stays
        break;
      }
      case 4: {
        std::int32_t expected = -1;
        if (models[i]) {
          const auto found = models[i]->find(texts[j]);
          if (found != models[i]->end()) expected = found->second;
        }
        FUZZ_CHECK(SIMapFind(maps[i], &strings[j]) == expected);
        FUZZ_CHECK(SIMapFind(maps[i], nullptr) == -1);
        break;
      }
      case 5:
        FUZZ_CHECK(SIMapSize(maps[i]) ==
                   (models[i] ? static_cast<std::int32_t>(models[i]->size()) : 0));
        break;
      case 6:
        texts[i] = Bytes(input);
        strings[i] = ToAString(texts[i]);
        break;
      case 7: {
        // assign(other, position, count), out of range past the end.
        const std::uint32_t position = input.Below(8);
        const std::uint8_t c = input.Byte();
        const std::uint32_t count = c == 0xFF ? AString::npos : c % 8;
        bool raised = false;
        try {
          strings[i].assign(strings[j], position, count);
        } catch (const std::out_of_range&) {
          raised = true;
        }
        // A position equal to the size is valid and yields an empty string. After a throw the
        // model keeps its text, so the check after the switch requires the target to be unchanged.
        FUZZ_CHECK(raised == (position > texts[j].size()));
        if (!raised) texts[i] = texts[j].substr(position, count);
        break;
      }
      case 8: {
        FUZZ_CHECK(fuzz::Sign(strings[i].compare(strings[j])) == ModelCompare(texts[i], texts[j]));
        FUZZ_CHECK((strings[i] == strings[j]) == (ModelCompare(texts[i], texts[j]) == 0));
        FUZZ_CHECK((strings[i] < strings[j]) == (ModelCompare(texts[i], texts[j]) < 0));
        // compare(position, count, text, length) against a substring.
        const std::uint32_t position = input.Below(8);
        const std::uint32_t count = input.Below(8);
        bool raised = false;
        int got = 0;
        try {
          got = fuzz::Sign(strings[i].compare(position, count, texts[j].data(),
                                              static_cast<std::uint32_t>(texts[j].size())));
        } catch (const std::out_of_range&) {
          raised = true;
        }
        FUZZ_CHECK(raised == (position > texts[i].size()));
        if (!raised) FUZZ_CHECK(got == ModelCompare(texts[i].substr(position, count), texts[j]));
        break;
      }
      // Bit 0x10 picks the form: op 20 copies, op 9 moves.
      case 9:
        // Copies and moves.
        if ((op & 0x10) != 0) {
          strings[i] = strings[j];
        } else {
          AString moved(std::move(strings[j]));
          FUZZ_CHECK(strings[j].empty());
          strings[i] = std::move(moved);
          if (i != j) texts[i] = texts[j], texts[j].clear();
          // Leaves before the copy below, which would overwrite texts[i] with the text just
          // cleared. When i equals j the string goes out and comes back, so the model stays as it
          // is.
          break;
        }
        texts[i] = texts[j];
        break;
      default:
        SIMapInsert(nullptr, &strings[i], 1);
        FUZZ_CHECK(SIMapSize(nullptr) == 0);
        break;
    }
    // Every slot is checked, not just i and j, so that a change reaching another handle through
    // shared contents shows in its size.
    for (std::size_t k = 0; k < kSlots; ++k) {
      FUZZ_CHECK(Holds(strings[k], texts[k]));
      FUZZ_CHECK(SIMapSize(maps[k]) ==
                 (models[k] ? static_cast<std::int32_t>(models[k]->size()) : 0));
    }
  }
  for (SIMapHandle map : maps) SIMapDestroy(map);
  return 0;
}
