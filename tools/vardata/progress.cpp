/*
 * Redraws one status line in place, using carriage returns and blanks. Start sets the clock for an
 * input, Update decides from the elapsed time whether to draw, and Finish blanks what is showing.
 * showing_ and width_ carry the state of the line between them, so Start comes before the Updates
 * of an input.
 */
#include "progress.h"

#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vardata {

Progress::Progress(std::FILE* out, bool enabled, Clock::duration delay,
                   std::function<Clock::time_point()> now)
    : out_(out), enabled_(enabled), delay_(delay), now_(std::move(now)) {}

void Progress::Start(const std::string& source) {
  Finish();
  source_ = source;
  if (enabled_) started_ = now_();
}

void Progress::Update(std::uint64_t bytes, std::uint64_t tables) {
  if (!enabled_) return;
  const Clock::time_point now = now_();
  if (now - started_ < delay_) return;
  // The interval counts only while a line is showing, so the first line after the delay appears at
  // once.
  if (showing_ && now - shown_ < std::chrono::milliseconds(250)) return;
  char figures[96];
  std::snprintf(figures, sizeof figures, ": %.1f MB read, %llu table%s checked",
                static_cast<double>(bytes) / 1e6, static_cast<unsigned long long>(tables),
                tables == 1 ? "" : "s");
  const std::string line = "vardata: " + source_ + figures;
  // The new line covers what is left of a longer one.
  const std::size_t pad = width_ > line.size() ? width_ - line.size() : 0;
  // An empty string printed at width pad gives pad blanks: after a 53-byte line, a 50-byte one is
  // followed by 3.
  std::fprintf(out_, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(out_);
  width_ = line.size();
  shown_ = now;
  showing_ = true;
}

void Progress::Finish() {
  if (!showing_) return;
  std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(out_);
  showing_ = false;
  width_ = 0;
}

bool Progress::StandardErrorIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace vardata
