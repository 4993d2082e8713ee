// Placeholder until the tables are written: every look-up misses, nothing is stored.
#include "search/escape_table.h"

namespace tovu {

escape_stats mhe_stats{}, mye_stats{};

void setup_escape_tables(int) {}
int mhe_lookup(const phase*) { return 0; }
int mye_lookup(const phase*) { return 0; }
void mhe_store(const phase*) {}
void mye_store(const phase*) {}
void mhe_note_escape(const phase*) {}
void mye_note_escape(const phase*) {}

}  // namespace tovu
