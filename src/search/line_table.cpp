#include "search/line_table.h"

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"
#include "search/escape_table.h"

namespace tovu {

sph_entry* hi_sph[SPH_BUCKETS];
sph_entry* yo_sph[SPH_BUCKETS];

namespace {

constexpr std::uint8_t LAST_TO_MASK = 0x7f;
constexpr std::uint8_t RETRO_BIT = 0x80;
static_assert(PF_RETRO == RETRO_BIT);

std::uint8_t last_to_of(const phase* position) {
  return static_cast<std::uint8_t>((position->mv.to & LAST_TO_MASK) | (position->flags & PF_RETRO));
}

bool same_position(const sph_entry* e, const phase* position) {
  if (e->board_key != position->board_key || e->hand_key != position->hand_key) return false;
  if ((e->last_to & RETRO_BIT) != (position->flags & PF_RETRO)) return false;
  return !(cond_bits & COND_PWC) || (e->last_to & LAST_TO_MASK) == (position->mv.to & LAST_TO_MASK);
}

// Whether a position reached by a drop-mate-forbidden man stays off the tables: its
// legality depends on how it was reached.
bool kept_off(const phase* position) {
  const move& m = position->mv;
  if (m.pc == 0xff || !(attr_of(m.pc) & B_PA_NO_DROP_MATE)) return false;
  const bool drop = m.from == NOP;
  return (cond_bits & (COND_F | COND_SF)) ? !drop : drop;
}

bool insert(sph_entry** table, phase* position, int bucket) {
  if (kept_off(position)) return false;
  sph_entry* e = sph_alloc();
  e->board_key = position->board_key;
  e->hand_key = position->hand_key;
  e->last_to = last_to_of(position);
  e->next = table[bucket];
  table[bucket] = e;
  return true;
}

template <int Side>
int escape_lookup(phase* position, bool* entered) {
  sph_entry** table = Side == 0 ? hi_sph : yo_sph;
  if (entered) *entered = false;
  const int bucket = sph_bucket(position);
  for (const sph_entry* sph_hsp = table[bucket]; sph_hsp; sph_hsp = sph_hsp->next) {
    TOVU_CHECK(sph_hsp != sph_hsp->next);
    if (same_position(sph_hsp, position)) return 1;
  }
  if (Side == 0 ? (options & OPT_MHE) && mhe_lookup(position) : (options & OPT_MYE) && mye_lookup(position)) return 1;
  const bool made = insert(table, position, bucket);
  if (entered) *entered = made;
  return 0;
}

void remove(sph_entry** table, const phase* position) {
  for (sph_entry** link = &table[sph_bucket(position)]; *link; link = &(*link)->next) {
    sph_entry* hsp = *link;
    TOVU_CHECK(hsp != hsp->next);
    if (!same_position(hsp, position)) continue;
    *link = hsp->next;
    hsp->next = sph_free_list;
    sph_free_list = hsp;
    return;
  }
}

void remove_child(sph_entry** table, node* child) {
  if (!has_line_entry(child)) return;
  child->rep = 0;
  TOVU_CHECK(child->php != NULL);
  remove(table, child->php);
}

void clear(sph_entry** table) {
  for (int b = 0; b < SPH_BUCKETS; ++b) {
    while (sph_entry* e = table[b]) {
      table[b] = e->next;
      e->next = sph_free_list;
      sph_free_list = e;
    }
  }
}

}  // namespace

int sph_bucket(const phase* position) {
  return static_cast<int>((position->hand_key ^ static_cast<std::uint32_t>(position->board_key)) & (SPH_BUCKETS - 1));
}

bool hi_sph_insert(phase* position, int bucket) { return insert(hi_sph, position, bucket); }
bool yo_sph_insert(phase* position, int bucket) { return insert(yo_sph, position, bucket); }
int hi_sph_escape_lookup(phase* position, bool* entered) { return escape_lookup<0>(position, entered); }
int yo_sph_escape_lookup(phase* position, bool* entered) { return escape_lookup<1>(position, entered); }
void hi_sph_remove(const phase* position) { remove(hi_sph, position); }
void yo_sph_remove(const phase* position) { remove(yo_sph, position); }
void hi_sph_remove_child(node* child) { remove_child(hi_sph, child); }
void yo_sph_remove_child(node* child) { remove_child(yo_sph, child); }

void enter_root_on_line(phase* root) {
  if ((rule_kind & (RK_DFPN_KINDS | RK_HELP_REP_KINDS)) || (options & OPT_WFS)) return;
  // Who moves first at the first length searched (under a range `length` is still its
  // end). Not the root's side-to-move flag: SH# and SH= mark the attacker at every length.
  const bool retro = (rule_kind & RK_RETRO_KINDS) != 0;
  const bool hi_first = (retro && (cond_bits & COND_US)) || attacker_moves_at(rule_kind, decl_length, 0);
  // The side that made the last move: the defender's table when the attacker moves first.
  // A retro problem's diagram is entered on the attacker's table when the attacker is to
  // move in it.
  const bool on_hi = retro ? hi_first : !hi_first;
  (on_hi ? hi_sph_insert : yo_sph_insert)(root, sph_bucket(root));
}

void clear_line_tables() {
  clear(hi_sph);
  clear(yo_sph);
}

}  // namespace tovu
