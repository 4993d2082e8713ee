// Handlers the installer binds whose operations are not written yet. Each one ends the run
// with a message that names what of the problem needs it (exit 1) if a problem ever does;
// a module that writes a handler removes its line here.
#include "core/rule_words.h"
#include "moves/handlers.h"
#include "moves/legality.h"
#include "moves/reply_filter.h"
#include "moves/rule_predicate.h"
#include "pieces/piece.h"

namespace tovu {

// What binds each handler: conditions, or the stipulation (the retractions serve
// searches that are not built either).
#define BY(conditions) handler_not_built(conditions)
#define BY_STIPULATION handler_not_built(0)

#define TOVU_PENDING_HASH_MOVE(n, by) void n(const phase*, phase*, int, int) { by; }
#define TOVU_PENDING_CANDIDATE_TEST(n, by) int n(phase*, move*) { by; }
#define TOVU_PENDING_POSITION_TEST(n, by) int n(phase*) { by; }
#define TOVU_PENDING_NODE_GENERATOR(n, by) void n(node*, phase*) { by; }
#define TOVU_PENDING_EMITTER(n, by) void n(node*, phase*, move*) { by; }
#define TOVU_PENDING_FILE_TEST(n, by) int n(const phase*, const move*) { by; }
#define TOVU_PENDING_CHECK_VALID(n, by) int n(phase*, int, int, int, int, int) { by; }

TOVU_PENDING_NODE_GENERATOR(hi_retract_moves, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves_ascetic, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(hi_retract_moves_greed, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves_ascetic, BY_STIPULATION)
TOVU_PENDING_NODE_GENERATOR(yo_retract_moves_greed, BY_STIPULATION)

TOVU_PENDING_EMITTER(hi_retract_leap, BY_STIPULATION)
TOVU_PENDING_EMITTER(hi_retract_ride, BY_STIPULATION)
TOVU_PENDING_EMITTER(hi_retract_bent_hop, BY_STIPULATION)
TOVU_PENDING_EMITTER(yo_retract_leap, BY_STIPULATION)
TOVU_PENDING_EMITTER(yo_retract_ride, BY_STIPULATION)
TOVU_PENDING_EMITTER(yo_retract_bent_hop, BY_STIPULATION)

}  // namespace tovu
