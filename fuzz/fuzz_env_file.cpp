// One environment file through its reader.
#include <cstdio>

#include "fuzz_common.h"
#include "run/env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovu::fuzz_reset();
  FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (!f) return 0;
  try {
    tovu::read_env_stream(f);
  } catch (const tovu::fuzz_exit&) {
  }
  // Reached after a normal return and after a caught fuzz_exit, so both paths release the stream.
  std::fclose(f);
  return 0;
}
