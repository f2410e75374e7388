// Progress of a long read on a terminal: once an input has taken longer
// than a delay (a second), one line on standard error, rewritten in place at
// most four times a second, says how far the reading has come; it is wiped
// when the input ends. Nothing is written when the output is no terminal,
// so redirected and piped runs see no progress at all.
#ifndef VARDATA_PROGRESS_H
#define VARDATA_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace vardata {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // Writes to `out` when `enabled`; `now` tells the time (the steady clock).
  Progress(std::FILE* out, bool enabled, Clock::duration delay = std::chrono::seconds(1),
           std::function<Clock::time_point()> now = Clock::now);
  ~Progress() { Finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Starts timing the reading of `source`.
  void Start(const std::string& source);
  // Bytes read and tables checked so far in the current input.
  void Update(std::uint64_t bytes, std::uint64_t tables);
  // Wipes the line, when one was written.
  void Finish();

  // Whether standard error is a terminal.
  static bool StandardErrorIsTerminal();

 private:
  std::FILE* out_;
  bool enabled_;
  Clock::duration delay_;
  std::function<Clock::time_point()> now_;
  std::string source_;
  Clock::time_point started_{};
  Clock::time_point shown_{};
  bool showing_ = false;
  std::size_t width_ = 0;  // of the line last written
};

}  // namespace vardata

#endif  // VARDATA_PROGRESS_H
