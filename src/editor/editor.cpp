/*
 * Prints a message on stderr that the problem editor is not built in, then leaves through
 * exit_program(1).
 */
#include "editor/editor.h"

#include <cstdio>

#include "core/run_state.h"

namespace tovu {

void editor_main() {
  run_state = RS_EDITOR;
  std::fprintf(stderr, "%s: 問題エディタはまだ組み込まれていません（問題ファイルを指定してください）...\n\n",
               program_name);
  exit_program(1);
}

}  // namespace tovu
