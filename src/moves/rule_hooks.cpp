#include "moves/rule_hooks.h"

#include <cstring>

#include "pieces/piece.h"
#include "run/option.h"
#include "run/rule.h"

namespace tovu {

rule_hooks slot;

int hook_return0(phase*) { return 0; }
int hook_return1(const phase*, const move*) { return 1; }
int hook_return0(phase*, int, int, int, int, int) { return 0; }

namespace {

struct handler_entry {
  const void* fn;
  const char* name;
};

#define TOVU_ENTRY(n) {reinterpret_cast<const void*>(&n), #n},

const handler_entry handler_table[] = {
    TOVU_SYMMETRY_FILTERS(TOVU_ENTRY) TOVU_SYMMETRY_MARKS(TOVU_ENTRY) TOVU_MOVE_SUFFIXES(TOVU_ENTRY)
    TOVU_HASH_MOVES(TOVU_ENTRY) TOVU_TEST_MOVES(TOVU_ENTRY) TOVU_TEST_DROPS(TOVU_ENTRY)
    TOVU_NO_MOVES(TOVU_ENTRY) TOVU_NODE_GENERATORS(TOVU_ENTRY) TOVU_EMITTERS(TOVU_ENTRY)
    TOVU_MOVABLE_COUNTS(TOVU_ENTRY) TOVU_XFORM_KINDS(TOVU_ENTRY) TOVU_SCANS(TOVU_ENTRY)
    TOVU_FILE_TESTS(TOVU_ENTRY) TOVU_CHECK_VALIDS(TOVU_ENTRY) TOVU_MAKE_MOVES(TOVU_ENTRY)
    TOVU_PIECE_QUERIES(TOVU_ENTRY) TOVU_PIECE_MAKES(TOVU_ENTRY) TOVU_PIECE_GENERATORS(TOVU_ENTRY)
    TOVU_PIECE_TESTS(TOVU_ENTRY)
    {reinterpret_cast<const void*>(static_cast<std::int32_t (*)(phase*, int, int)>(handler_nop)), "handler_nop"},
    {reinterpret_cast<const void*>(static_cast<void (*)(node*, phase*, move*)>(handler_nop)), "handler_nop"},
    {reinterpret_cast<const void*>(static_cast<std::int32_t (*)(phase*, int, int)>(hook_return0)), "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*, move*)>(hook_return0)), "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*)>(hook_return0)), "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*, int, int, int, int, int)>(hook_return0)),
     "hook_return0"},
    {reinterpret_cast<const void*>(static_cast<int (*)(phase*, move*)>(hook_return1)), "hook_return1"},
    {reinterpret_cast<const void*>(static_cast<int (*)(const phase*, const move*)>(hook_return1)), "hook_return1"},
};

}  // namespace

const char* handler_name(const void* fn) {
  if (!fn) return "null";
  for (const handler_entry& e : handler_table) {
    if (e.fn == fn) return e.name;
  }
  return "?";
}

}  // namespace tovu
