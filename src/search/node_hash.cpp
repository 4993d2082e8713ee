#include "search/node_hash.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/hash_keys.h"
#include "platform/os.h"
#include "search/dfpn_numbers.h"
#include "search/pool.h"
#include "search/post.h"

namespace tovu {

namespace {

// The smallest tables, held from start-up; larger ones are mapped when chosen.
node* hi_least_heads[NODE_HASH_MIN_HEADS];
node* yo_least_heads[NODE_HASH_MIN_HEADS];
std::uint64_t least_used_bits[NODE_HASH_MIN_HEADS / 64];

constexpr std::size_t used_bits_bytes(std::uint32_t heads) { return heads / 64 * sizeof(std::uint64_t); }

}  // namespace

node** hi_node_hash = hi_least_heads;
node** yo_node_hash = yo_least_heads;
std::uint32_t node_hash_size = NODE_HASH_MIN_HEADS;
std::uint32_t node_hash_mask = NODE_HASH_MIN_HEADS - 1;
std::uint64_t* used_bucket_bits = least_used_bits;

std::uint32_t node_bucket_salted(const node* ndp) {
  TOVU_CHECK(ply_key_salts != nullptr && ndp->depth < ply_key_salt_count);
  return (ply_key_salts[ndp->depth] ^ static_cast<std::uint32_t>(ndp->board_key) ^ ndp->hand_key) &
         node_hash_mask;
}

namespace {

// The buckets whose head was set in either table since both were last emptied whole; past
// head_note_cap heads the whole tables are emptied. A head becomes non-null only when a node
// is appended to an empty chain (the post-processing links its copies back only into buckets
// that held entries, noted before). One note per HEADS_PER_NOTE heads, at least
// LEAST_HEAD_NOTES: clearing the noted heads stays cheaper than clearing them all.
constexpr std::uint32_t LEAST_HEAD_NOTES = 1u << 14;
constexpr std::uint32_t HEADS_PER_NOTE = 16;
std::uint32_t least_head_notes[LEAST_HEAD_NOTES];
std::uint32_t* head_notes = least_head_notes;
std::uint32_t head_note_cap = LEAST_HEAD_NOTES;
std::uint32_t head_note_count = 0;  // head_note_cap + 1: more than noted

void note_head(std::uint32_t b) {
  used_bucket_bits[b >> 6] |= std::uint64_t{1} << (b & 63);
  if (head_note_count < head_note_cap) {
    head_notes[head_note_count++] = b;
  } else {
    head_note_count = head_note_cap + 1;
  }
}

enum class side { hi, yo };

constexpr std::uint16_t OWN_BITS = NF_HASHED | NF_REGROW;

template <side S>
struct table {
  static node** heads() { return S == side::hi ? hi_node_hash : yo_node_hash; }
  static constexpr std::uint16_t flag = S == side::hi ? NF_HI_HASHED : NF_YO_HASHED;
};

template <bool Salted>
std::uint32_t bucket(const node* ndp) {
  return Salted ? node_bucket_salted(ndp) : node_bucket(ndp);
}

inline bool same_position(const node* e, const node* ndp) {
  return e->depth == ndp->depth && e->board_key == ndp->board_key && e->hand_key == ndp->hand_key;
}

inline bool same_entry(const node* e, const node* ndp) {
  return same_position(e, ndp) && e->rep == ndp->rep;
}

// Links the node at the end of the chain of bucket b that `link` ends (the null link of the
// last entry or the empty head).
template <side S>
inline void append(node** link, std::uint32_t b, node* ndp) {
  if (link == &table<S>::heads()[b]) note_head(b);
  ndp->hash_next = nullptr;
  *link = ndp;
  ndp->flags |= table<S>::flag;
}

template <side S, bool Salted>
int hash_register(node* ndp) {
  if (ndp->flags & table<S>::flag) return 1;
  const std::uint32_t b = bucket<Salted>(ndp);
  node** link = &table<S>::heads()[b];
  for (; *link; link = &(*link)->hash_next) {
    if (same_position(*link, ndp)) return 1;
  }
  append<S>(link, b, ndp);
  return 0;
}

// The node takes entry e's numbers and flags, with the given steps; the table bits and the
// mark of freed children belong to each node itself.
inline void take_result(node* ndp, const node* e, std::uint16_t steps) {
  ndp->PR_NO = e->PR_NO;
  ndp->DP_NO = e->DP_NO;
  ndp->steps = steps;
  ndp->flags = static_cast<std::uint16_t>((e->flags & ~OWN_BITS) | (ndp->flags & OWN_BITS));
}

// Whether entry e, the node's position at another ply, answers for the node: an escape (no
// mate in the plies left at e) holds wherever fewer plies are left. The tables may hold
// results of searches shorter than the current one by length - table_length plies: the
// escape then needs as many more.
inline bool escape_holds_at_other_ply(const node* e, const node* ndp) {
  if (!node_disproven(e) || (e->flags & NF_LOOP)) return false;
  const int shorter_by = table_length < length ? length - table_length : 0;
  return ndp->depth >= e->depth + shorter_by;
}

template <side S, bool Salted>
node* hash_find(node* ndp) {
  if (ndp->flags & table<S>::flag) return ndp;
  node* hsp = table<S>::heads()[bucket<Salted>(ndp)];
  // In the re-searches of the post-processing (table_length known), "#" takes an escape of
  // the position at another ply when its own ply has no entry. Not in the main search, nor
  // mates: they change which of two equal mates is proven first, so the lines printed.
  node* other = nullptr;
  const bool other_plies = !Salted && (rule_kind & RK_DIRECT) && table_length != 0xffff;
  for (; hsp; hsp = hsp->hash_next) {
    if (same_entry(hsp, ndp)) break;
    if (other_plies && other == nullptr && hsp->board_key == ndp->board_key && hsp->hand_key == ndp->hand_key &&
        hsp->rep == ndp->rep && escape_holds_at_other_ply(hsp, ndp)) {
      other = hsp;
    }
  }
  if (hsp == nullptr) {
    if constexpr (!Salted) TOVU_CHECK(ndp->PR_NO == 1 && ndp->DP_NO == 1);
    if (other == nullptr) return nullptr;
    // Its line ends at the length at the latest.
    const int left = length > ndp->depth ? length - ndp->depth : 0;
    take_result(ndp, other,
                other->steps != STEPS_UNKNOWN && other->steps > left ? static_cast<std::uint16_t>(left) : other->steps);
    return other;
  }
  if constexpr (S == side::hi) {
    TOVU_CHECK(hsp != ndp && "hi_hash");
  } else {
    TOVU_CHECK(hsp != ndp && "yo_hash");
  }
  if (hsp->PR_NO == 0 && hsp->DP_NO == 0) return hsp;
  if constexpr (Salted) {
    if (node_proven(hsp) && (hsp->flags & NF_LOOP)) return hsp;
  }
  take_result(ndp, hsp, hsp->steps);
  return hsp;
}

template <side S, bool Replace>
int hash_store(node* ndp) {
  if (ndp->flags & table<S>::flag) return 1;
  const std::uint32_t b = node_bucket(ndp);
  node** link = &table<S>::heads()[b];
  for (; *link; link = &(*link)->hash_next) {
    if (same_entry(*link, ndp)) break;
  }
  node* e = *link;
  if (e == nullptr) {
    append<S>(link, b, ndp);
    return 0;
  }
  if constexpr (!Replace) return 1;
  bool replace = e->steps == 0xffff ||
                 (node_proven(e) && node_proven(ndp) && ndp->steps < e->steps) ||
                 (node_disproven(e) && node_disproven(ndp) && ndp->steps > e->steps);
  if (replace) {
    e->PR_NO = ndp->PR_NO;
    e->DP_NO = ndp->DP_NO;
    e->steps = ndp->steps;
    e->flags = static_cast<std::uint16_t>((ndp->flags & ~OWN_BITS) | (e->flags & NF_REGROW) | table<S>::flag);
  }
  return 1;
}

}  // namespace

void hi_node_hash_register(node* ndp) { hash_register<side::hi, false>(ndp); }
void yo_node_hash_register(node* ndp) { hash_register<side::yo, false>(ndp); }
int hi_node_hash_register_salted(node* ndp) { return hash_register<side::hi, true>(ndp); }
int yo_node_hash_register_salted(node* ndp) { return hash_register<side::yo, true>(ndp); }

node* hi_node_hash_find(node* ndp) { return hash_find<side::hi, false>(ndp); }
node* yo_node_hash_find(node* ndp) { return hash_find<side::yo, false>(ndp); }
node* hi_node_hash_find_salted(node* ndp) { return hash_find<side::hi, true>(ndp); }
node* yo_node_hash_find_salted(node* ndp) { return hash_find<side::yo, true>(ndp); }

int hi_node_hash_store(node* ndp) { return hash_store<side::hi, true>(ndp); }
int yo_node_hash_store(node* ndp) { return hash_store<side::yo, true>(ndp); }
int hi_node_hash_add(node* ndp) { return hash_store<side::hi, false>(ndp); }
int yo_node_hash_add(node* ndp) { return hash_store<side::yo, false>(ndp); }

void node_hash_unlink(node* ndp) {
  node** heads = (ndp->flags & NF_HI_HASHED) ? hi_node_hash : yo_node_hash;
  std::uint32_t b = (rule_kind & RK_DEVIL_KINDS) ? node_bucket_salted(ndp) : node_bucket(ndp);
  for (node** link = &heads[b]; *link; link = &(*link)->hash_next) {
    if (*link != ndp) continue;
    *link = ndp->hash_next;
    ndp->flags &= static_cast<std::uint16_t>(~NF_HASHED);
    ndp->hash_next = nullptr;
    return;
  }
}

namespace {

void clear_bucket(node** table, std::uint32_t b) {
  for (node* n = table[b]; n;) {
    node* next = n->hash_next;
    n->flags &= static_cast<std::uint16_t>(~NF_HASHED);
    n->hash_next = nullptr;
    n = next;
  }
  table[b] = nullptr;
}

}  // namespace

void clear_node_tables() {
  for (node** table : {hi_node_hash, yo_node_hash}) {
    if (head_note_count > head_note_cap) {
      for (std::uint32_t b = 0; b < node_hash_size; ++b) clear_bucket(table, b);
    } else {
      for (std::uint32_t i = 0; i < head_note_count; ++i) clear_bucket(table, head_notes[i]);
    }
  }
  std::memset(used_bucket_bits, 0, used_bits_bytes(node_hash_size));
  head_note_count = 0;
}

void empty_node_tables() {
  if (head_note_count > head_note_cap) {
    std::memset(hi_node_hash, 0, node_hash_size * sizeof *hi_node_hash);
    std::memset(yo_node_hash, 0, node_hash_size * sizeof *yo_node_hash);
  } else {
    for (std::uint32_t i = 0; i < head_note_count; ++i) {
      hi_node_hash[head_notes[i]] = nullptr;
      yo_node_hash[head_notes[i]] = nullptr;
    }
  }
  std::memset(used_bucket_bits, 0, used_bits_bytes(node_hash_size));
  head_note_count = 0;
}

// Budget bytes per head: one head per eight nodes the budget holds. When the pool fills, about
// one node in eight is a table entry (most of them the defender's), so a head holds about one
// entry at most.
constexpr std::uint64_t BUDGET_BYTES_PER_HEAD = 8 * sizeof(node);

std::uint32_t node_table_heads(std::uint64_t budget) {
  const std::uint64_t entries = budget / BUDGET_BYTES_PER_HEAD;
  std::uint32_t heads = NODE_HASH_MIN_HEADS;
  while (heads < NODE_HASH_MAX_HEADS && heads < entries) heads <<= 1;
  return heads;
}

bool size_node_tables(std::uint32_t heads) {
  TOVU_CHECK(heads >= NODE_HASH_MIN_HEADS && heads <= NODE_HASH_MAX_HEADS && (heads & (heads - 1)) == 0);
  if (heads == node_hash_size) return true;
  const std::uint32_t note_cap = std::max(LEAST_HEAD_NOTES, heads / HEADS_PER_NOTE);
  node** hi = hi_least_heads;
  node** yo = yo_least_heads;
  std::uint32_t* notes = least_head_notes;
  std::uint64_t* used = least_used_bits;
  if (heads > NODE_HASH_MIN_HEADS) {
    hi = static_cast<node**>(huge_page_memory(heads * sizeof *hi));
    yo = static_cast<node**>(huge_page_memory(heads * sizeof *yo));
    used = static_cast<std::uint64_t*>(huge_page_memory(used_bits_bytes(heads)));
    if (note_cap > LEAST_HEAD_NOTES) notes = static_cast<std::uint32_t*>(huge_page_memory(note_cap * sizeof *notes));
    if (hi == nullptr || yo == nullptr || used == nullptr || notes == nullptr) {
      release_huge_page_memory(hi, heads * sizeof *hi);
      release_huge_page_memory(yo, heads * sizeof *yo);
      release_huge_page_memory(used, used_bits_bytes(heads));
      if (notes != least_head_notes) release_huge_page_memory(notes, note_cap * sizeof *notes);
      return false;
    }
  }
  clear_node_tables();
  if (hi_node_hash != hi_least_heads) {
    release_huge_page_memory(hi_node_hash, node_hash_size * sizeof *hi_node_hash);
    release_huge_page_memory(yo_node_hash, node_hash_size * sizeof *yo_node_hash);
    release_huge_page_memory(used_bucket_bits, used_bits_bytes(node_hash_size));
  }
  if (head_notes != least_head_notes) release_huge_page_memory(head_notes, head_note_cap * sizeof *head_notes);
  hi_node_hash = hi;
  yo_node_hash = yo;
  used_bucket_bits = used;
  head_notes = notes;
  head_note_cap = note_cap;
  node_hash_size = heads;
  node_hash_mask = heads - 1;
  return true;
}

std::uint64_t node_table_bytes() {
  if (hi_node_hash == hi_least_heads) return 0;
  const std::uint64_t notes = head_notes == least_head_notes ? 0 : head_note_cap * sizeof *head_notes;
  return 2ULL * node_hash_size * sizeof *hi_node_hash + used_bits_bytes(node_hash_size) + notes;
}

}  // namespace tovu
