#include "search/extract.h"

#include "moves/handlers.h"

namespace tovu {

std::int32_t cook_count = 0;

void print_solutions(node*, int) { handler_not_built("print_solutions"); }
void init_note_table() { handler_not_built("init_note_table"); }
void print_solution_notes() { handler_not_built("print_solution_notes"); }
int format_note_move(const move*, char*, const move*, int) { handler_not_built("format_note_move"); }
node* find_path_node(const phase*, int) { handler_not_built("find_path_node"); }

}  // namespace tovu
