#include "search/shared_mark.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/run_state.h"

namespace tovu {

namespace {

// Bit i set: a node at ply `target` below `n` has the keys of found[i]. The walk ends once
// every bit of `all` is set. Several child lists are walked side by side: their nodes are
// fetched from memory together instead of one after another.
std::uint64_t keys_below(const node* n, int target, const node* const* found, int count, std::uint64_t all) {
  constexpr int WAYS = 8;
  constexpr int PENDING = 256;
  const node* pending[PENDING];
  const node* walking[WAYS];
  int pending_count = 0, walking_count = 0;
  std::uint64_t hits = 0;
  if (n->next) pending[pending_count++] = n->next;
  for (;;) {
    while (walking_count < WAYS && pending_count > 0) walking[walking_count++] = pending[--pending_count];
    if (walking_count == 0) return hits;
    for (int i = 0; i < walking_count;) {
      const node* k = walking[i];
      if (k->depth == target) {
        for (int j = 0; j < count; ++j)
          if (k->board_key == found[j]->board_key && k->hand_key == found[j]->hand_key) hits |= std::uint64_t{1} << j;
        if ((hits & all) == all) return hits;
      } else if (k->depth < target && k->next) {
        if (pending_count < PENDING) {
          pending[pending_count++] = k->next;
        } else {
          hits |= keys_below(k, target, found, count, all & ~hits);
          if ((hits & all) == all) return hits;
        }
      }
      if (k->sibling) {
        __builtin_prefetch(k->sibling);
        walking[i++] = k->sibling;
      } else {
        walking[i] = walking[--walking_count];
      }
    }
  }
}

// Per child of `a`: whether its subtree was walked, and what it holds.
std::vector<std::uint8_t> walked;
std::vector<std::uint64_t> held;

}  // namespace

void mark_shared_transpositions(node* a, node* own, int d, const node* const* found, int count) {
  TOVU_CHECK(count >= 0 && count <= SHARED_MARK_BATCH);
  if (count == 0 || !a || !a->next || !a->next->sibling) return;
  const std::uint64_t all = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  if (count > 1) {
    std::size_t places = 0;
    for (const node* s = a->next; s; s = s->sibling) ++places;
    walked.assign(places, 0);
    held.resize(places);
  }
  for (int j = 0; j < count; ++j) {
    // With the own subtree already shared, a find can only change a sibling not yet
    // shared: the walk ends after the last of those (none: nothing to do).
    const node* end = nullptr;
    if (!own || (own->flags & NF_SHARED)) {
      const node* last = nullptr;
      for (const node* s = a->next; s; s = s->sibling)
        if (s != own && !(s->flags & NF_SHARED)) last = s;
      if (!last) return;
      end = last->sibling;
    }
    if (count == 1) {
      for (node* s = a->next; s != end; s = s->sibling) {
        if (s != own && keys_below(s, d, found, 1, 1)) {
          s->flags |= NF_SHARED;
          if (own) own->flags |= NF_SHARED;
          return;
        }
      }
      return;
    }
    std::size_t place = 0;
    for (node* s = a->next; s != end; s = s->sibling, ++place) {
      if (s == own) continue;
      if (!walked[place]) {
        // The nodes still to come in the batch only: the earlier ones are done.
        const std::uint64_t wanted = all & ~((std::uint64_t{1} << j) - 1);
        held[place] = keys_below(s, d, found, count, wanted) & wanted;
        walked[place] = 1;
      }
      if (held[place] >> j & 1) {
        s->flags |= NF_SHARED;
        if (own) own->flags |= NF_SHARED;
        break;
      }
    }
  }
}

}  // namespace tovu
