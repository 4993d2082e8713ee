#include "run/arrange.h"

#include "run/tovu.h"

namespace tovu {

int arrange_problem(FILE* in) {
  (void)in;
  std::fprintf(stderr, "%s: 問題ファイルの読込みはまだ組み込まれていません...\n\n", program_name);
  return -1;
}

}  // namespace tovu
