// One "/E" option value through its parser, as typed and upper-cased.
#include "core/option_words.h"
#include "core/text.h"
#include "fuzz_common.h"
#include "run/cmdline.h"
#include "run/option.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= tovu::E_TEXT_SIZE || tovu::fuzz_skip(data, size)) return 0;
  tovu::fuzz_reset();
  std::string typed(reinterpret_cast<const char*>(data), size);
  typed = typed.c_str();  // the value ends at its first NUL, as an argument would
  std::string upper = typed;
  tovu::upcase_sjis(upper.data());
  tovu::e_option_text = typed.c_str();
  try {
    tovu::parse_e_option(upper.c_str(), 0xff);
  } catch (const tovu::fuzz_exit&) {
  }
  tovu::e_option_text = nullptr;
  return 0;
}
