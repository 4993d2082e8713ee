#include "search/node_hash.h"

#include <initializer_list>

#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/hash_keys.h"

namespace tovu {

node* hi_node_hash[NODE_HASH_SIZE];
node* yo_node_hash[NODE_HASH_SIZE];

std::uint32_t node_bucket_salted(const node* ndp) {
  TOVU_CHECK(ply_key_salts != nullptr && ndp->depth < ply_key_salt_count);
  return (ply_key_salts[ndp->depth] ^ static_cast<std::uint32_t>(ndp->board_key) ^ ndp->hand_key) &
         NODE_HASH_MASK;
}

namespace {

enum class side { hi, yo };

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

// Links the node at the end of the chain that `link` ends (the null link of the last entry
// or the empty head).
template <side S>
inline void append(node** link, node* ndp) {
  ndp->hash_next = nullptr;
  *link = ndp;
  ndp->flags |= table<S>::flag;
}

template <side S, bool Salted>
int hash_register(node* ndp) {
  if (ndp->flags & table<S>::flag) return 1;
  node** link = &table<S>::heads()[bucket<Salted>(ndp)];
  for (; *link; link = &(*link)->hash_next) {
    if (same_position(*link, ndp)) return 1;
  }
  append<S>(link, ndp);
  return 0;
}

template <side S, bool Salted>
node* hash_find(node* ndp) {
  if (ndp->flags & table<S>::flag) return ndp;
  node* hsp = table<S>::heads()[bucket<Salted>(ndp)];
  for (; hsp; hsp = hsp->hash_next) {
    if (same_entry(hsp, ndp)) break;
  }
  if (hsp == nullptr) {
    if constexpr (!Salted) TOVU_CHECK(ndp->PR_NO == 1 && ndp->DP_NO == 1);
    return nullptr;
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
  ndp->PR_NO = hsp->PR_NO;
  ndp->DP_NO = hsp->DP_NO;
  ndp->steps = hsp->steps;
  ndp->flags = static_cast<std::uint16_t>((hsp->flags & ~NF_HASHED) | (ndp->flags & NF_HASHED));
  return hsp;
}

template <side S>
int hash_store(node* ndp) {
  if (ndp->flags & table<S>::flag) return 1;
  node** link = &table<S>::heads()[node_bucket(ndp)];
  for (; *link; link = &(*link)->hash_next) {
    if (same_entry(*link, ndp)) break;
  }
  node* e = *link;
  if (e == nullptr) {
    append<S>(link, ndp);
    return 0;
  }
  bool replace = e->steps == 0xffff ||
                 (node_proven(e) && node_proven(ndp) && ndp->steps < e->steps) ||
                 (node_disproven(e) && node_disproven(ndp) && ndp->steps > e->steps);
  if (replace) {
    e->PR_NO = ndp->PR_NO;
    e->DP_NO = ndp->DP_NO;
    e->steps = ndp->steps;
    e->flags = static_cast<std::uint16_t>((ndp->flags & ~NF_HASHED) | table<S>::flag);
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

int hi_node_hash_store(node* ndp) { return hash_store<side::hi>(ndp); }
int yo_node_hash_store(node* ndp) { return hash_store<side::yo>(ndp); }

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

void clear_node_tables() {
  for (node** table : {hi_node_hash, yo_node_hash}) {
    for (std::uint32_t b = 0; b < NODE_HASH_SIZE; ++b) {
      for (node* n = table[b]; n;) {
        node* next = n->hash_next;
        n->flags &= static_cast<std::uint16_t>(~NF_HASHED);
        n->hash_next = nullptr;
        n = next;
      }
      table[b] = nullptr;
    }
  }
}

}  // namespace tovu
