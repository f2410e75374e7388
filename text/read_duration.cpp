// The elapsed-time reader (ReadDuration), the first step of ReadDateTime.
#include "text/read.h"

#include "qvdynamic/text.h"
#include "text/scanner.h"

namespace qvd {

namespace {

using namespace scanner;

enum class DurationAction : std::uint8_t { None, Digit, NextField, FractionDigit };
using DurationStep = Step<DurationAction>;
using DA = DurationAction;
constexpr DurationStep kDNo = kRejectStep<DurationAction>;
// States: 0 start, 1 to 4 the first to fourth field, 5 fraction, 6 trailing
// blanks. Columns: blank, digit, colon, point.
constexpr DurationStep kDurationSteps[7][4] = {
    {{0, DA::None}, {1, DA::Digit},         {2, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {1, DA::Digit},         {2, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {2, DA::Digit},         {3, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {3, DA::Digit},         {4, DA::NextField}, {5, DA::None}},
    {{6, DA::None}, {4, DA::Digit},         kDNo,               {5, DA::None}},
    {{6, DA::None}, {5, DA::FractionDigit}, kDNo,               kDNo},
    {{6, DA::None}, kDNo,                   kDNo,               kDNo},
};

template <class Char>
bool ReadDurationImpl(const Char* text, double* out) {
  double fields[4] = {0.0, 0.0, 0.0, 0.0};
  std::uint32_t field = 0;  // the number of colons read
  double scale = 1.0;
  bool any_digit = false;
  std::uint8_t state = 0;
  for (; *text != 0; ++text) {
    const std::uint32_t c = CodeOf(*text);
    const std::uint8_t cls = TimeClassOf(c, kTSeparator);
    if (cls == kTNone) return false;
    const DurationStep step = kDurationSteps[state][cls];
    if (step.next == kReject) return false;
    const double d = static_cast<double>(c) - '0';
    switch (step.action) {
      case DA::None:
        break;
      case DA::Digit:
        fields[field] = fields[field] * 10.0;
        fields[field] = fields[field] + d;
        any_digit = true;
        break;
      case DA::NextField:
        ++field;
        break;
      case DA::FractionDigit:
        scale = scale / 10.0;
        // The fraction always falls to the seconds, since state 5 admits no colon after it: 1:02.5
        // gives 5 * 0.1 + 2 = 2.5.
        fields[field] = d * scale + fields[field];
        any_digit = true;
        break;
    }
    state = step.next;
  }
  if (!any_digit) {
    // An empty or blank text reads as 0, but colons without a digit fail.
    if (field > 0 || state == 5) return false;
    *out = 0.0;
    return true;
  }
  // The last field is the seconds, however many colons there are: 90:00 is 90 minutes, or 0.0625,
  // and 1:12:00:00 is 1.5.
  const double seconds = fields[field];
  const double minutes = field >= 1 ? fields[field - 1] : 0.0;
  const double hours = field >= 2 ? fields[field - 2] : 0.0;
  // The leading field has no upper limit; those after it must stay below their unit's size. The
  // negated comparison also refuses an infinity, which a very long run of digits can produce.
  if (field >= 1 && !(seconds < 60.0)) return false;
  if (field >= 2 && !(minutes < 60.0)) return false;
  if (field == 3 && !(hours < 24.0)) return false;
  double result = 0.0;
  if (field == 3) result = result + fields[0];
  if (field >= 2) result = result + hours / 24.0;
  if (field >= 1) result = result + minutes / 1440.0;
  result = result + seconds / 86400.0;
  *out = result;
  return true;
}

}  // namespace

bool ReadDuration(const char* text, double* out) { return ReadDurationImpl(text, out); }
bool ReadDuration(const qvd_wchar* text, double* out) { return ReadDurationImpl(text, out); }

}  // namespace qvd
