// One rule token line through the keyword matcher and its validation.
#include "fuzz_common.h"
#include "run/rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= tovu::LINE_BUF_SIZE) return 0;
  tovu::fuzz_reset();
  std::memcpy(tovu::line_buf, data, size);
  tovu::line_buf[size] = 0;
  tovu::upcase_outside_quotes(tovu::line_buf);
  try {
    tovu::parse_rule_spec(tovu::line_buf);
  } catch (const tovu::fuzz_exit&) {
  }
  return 0;
}
