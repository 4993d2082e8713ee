// Shared by the fuzz targets: a fresh start-up state before every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "run/arrange.h"
#include "run/tovu.h"
#include "search/escape_table.h"

namespace tovu {

// An orderly exit of the program (a refusal that ends the run) ends the input instead.
struct fuzz_exit {
  int code;
};
[[noreturn]] inline void fuzz_exit_hook(int code) { throw fuzz_exit{code}; }

inline void fuzz_reset() {
  static bool started = false;
  if (!started) {
    // The set-up prints the problem header; the fuzzer's own reports go to stderr.
    std::freopen("/dev/null", "w", stdout);
    init_builtin_tables();
    exit_hook = fuzz_exit_hook;
    // No input is searched: the escape tables of a full-width problem (some hundred MB,
    // more with a table size of the input) would only slow every such input down.
    escape_tables_unused = true;
    started = true;
  }
  reset_problem_state();
  run_state = RS_SOLVE;
}

// Inputs that would open files or end the process on purpose are not run: an "/O"
// option line, and the batch keyword (whose "/END" line exits).
inline bool fuzz_skip(const std::uint8_t* data, std::size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (s.find("BATCH") != std::string::npos) return true;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '/') continue;
    std::size_t j = i + 1;
    if (s[j] == '/') ++j;
    if (j < s.size() && s[j] == 'O') return true;
  }
  return false;
}

}  // namespace tovu
