// One problem file through the reader and the validation (no search).
#include <cstdio>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (tovu::fuzz_skip(data, size)) return 0;
  tovu::fuzz_reset();
  FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (!f) return 0;
  try {
    tovu::arrange_problem(f);
  } catch (const tovu::fuzz_exit&) {
  }
  std::fclose(f);
  return 0;
}
