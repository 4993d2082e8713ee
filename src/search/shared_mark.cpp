#include "search/shared_mark.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/run_state.h"
#include "search/pool.h"

namespace tovu {

namespace {

// Calls visit(k) for each node k at ply `target` below `n` until it answers false (false
// then). Several child lists are walked side by side: their nodes are fetched from memory
// together instead of one after another.
template <class Visit>
bool each_at_ply(const node* n, int target, Visit& visit) {
  constexpr int WAYS = 8;
  constexpr int PENDING = 256;
  const node* pending[PENDING];
  const node* walking[WAYS];
  int pending_count = 0, walking_count = 0;
  if (n->next) pending[pending_count++] = n->next;
  for (;;) {
    while (walking_count < WAYS && pending_count > 0) walking[walking_count++] = pending[--pending_count];
    if (walking_count == 0) return true;
    for (int i = 0; i < walking_count;) {
      const node* k = walking[i];
      if (k->depth == target) {
        if (!visit(k)) return false;
      } else if (k->depth < target && k->next) {
        if (pending_count < PENDING) {
          pending[pending_count++] = k->next;
        } else if (!each_at_ply(k, target, visit)) {
          return false;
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

// Bit i set: a node at ply `target` below `n` has the keys of found[i]. The walk ends once
// every bit of `all` is set.
std::uint64_t keys_below(const node* n, int target, const node* const* found, int count, std::uint64_t all) {
  std::uint64_t hits = 0;
  auto visit = [&](const node* k) {
    for (int j = 0; j < count; ++j)
      if (k->board_key == found[j]->board_key && k->hand_key == found[j]->hand_key) hits |= std::uint64_t{1} << j;
    return (hits & all) != all;
  };
  each_at_ply(n, target, visit);
  return hits;
}

// Where the children of `a` that a find can still change end: after the last one other
// than `own` not yet shared, or at the list's end (null) while `own` is not shared.
// `none`: there is no such child, nothing changes any more.
const node* search_end(const node* a, const node* own, bool& none) {
  none = false;
  if (own && !(own->flags & NF_SHARED)) return nullptr;
  const node* last = nullptr;
  for (const node* s = a->next; s; s = s->sibling)
    if (s != own && !(s->flags & NF_SHARED)) last = s;
  none = last == nullptr;
  return last ? last->sibling : nullptr;
}

// Per child of `a`: whether its subtree was walked, and what it holds.
std::vector<std::uint8_t> walked;
std::vector<std::uint64_t> held;

// The marks by walks that look for the found nodes' keys only, kept nowhere.
void mark_by_walks(node* a, node* own, int d, const node* const* found, int count) {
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
    bool none = false;
    const node* end = search_end(a, own, none);
    if (none) return;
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

// The current visit of an attacker node per ply (id 0: none): while it lasts the tree
// changes only below that node, or at a node shortage.
struct visit_record {
  const node* n = nullptr;
  std::uint64_t id = 0;
};
std::vector<visit_record> visits;
std::uint64_t last_visit_id = 0;

// Keys of all walk memories together.
std::size_t keys_taken = 0;

// The keys at ply d below the children of `a` walked so far in the visit `visit` of `own`,
// in the order of the walks, with where each walked child's keys end. The children are
// walked in their order, `own` skipped, up to `walked`. The keys lie side by side: looking
// one up reads them in a row, where the tree walk fetches node after node.
struct walk_memory {
  struct range {
    std::uint32_t end;  // keys [previous end, end)
    std::uint32_t place;
  };

  const node* a = nullptr;
  const node* own = nullptr;
  std::uint64_t visit = 0;  // 0: kept for one call only
  std::uint64_t shortage = 0;
  bool full = false;  // too many keys: the marks walk without the memory in this visit
  std::vector<node*> children;
  std::size_t walked = 0;
  std::vector<std::uint64_t> boards;
  std::vector<std::uint32_t> hands;
  std::vector<range> ranges;
  std::size_t count = 0;  // keys held

  void reset(node* parent, const node* own_child, std::uint64_t visit_id) {
    a = parent;
    own = own_child;
    visit = visit_id;
    shortage = shortage_count;
    full = false;
    children.clear();
    for (node* s = parent->next; s; s = s->sibling) children.push_back(s);
    walked = 0;
    ranges.clear();
    count = 0;
  }

  // The place of the first child walked that holds the keys of `c` among the keys from
  // `from` on, or -1.
  int find(const node* c, std::size_t from) const {
    const std::uint64_t board = c->board_key;
    const std::uint32_t hand = c->hand_key;
    std::size_t i = from;
    for (; i < count; ++i)
      if (boards[i] == board && hands[i] == hand) break;
    if (i == count) return -1;
    std::size_t r = 0;
    while (ranges[r].end <= i) ++r;
    return static_cast<int>(ranges[r].place);
  }

  // Room for one more key; false when the memory cannot take it.
  bool make_room() {
    if (count < boards.size()) return true;
    const std::size_t size = boards.empty() ? 1024 : 2 * boards.size();
    if (keys_taken - boards.size() + size > SHARED_MARK_KEPT_KEYS) return false;
    keys_taken += size - boards.size();
    boards.resize(size);
    hands.resize(size);
    return true;
  }

  // Adds the keys at ply `target` below children[place]; false when they did not all fit.
  bool walk(int target, std::size_t place) {
    auto keep = [this](const node* k) {
      if (!make_room()) return false;
      boards[count] = k->board_key;
      hands[count] = k->hand_key;
      ++count;
      return true;
    };
    if (!each_at_ply(children[place], target, keep)) return false;
    ranges.push_back({static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(place)});
    return true;
  }
};

// Memories for a few plies at a time; the plies that share one take turns. A memory
// serves one visit of `own` below `a`, or one call when `own` is not visited.
constexpr int MEMORIES = 8;
walk_memory memories[MEMORIES];

walk_memory& memory_for(node* a, node* own, int d) {
  walk_memory& m = memories[d % MEMORIES];
  std::uint64_t visit = 0;
  if (own && own->depth < visits.size() && visits[own->depth].n == own) visit = visits[own->depth].id;
  if (visit == 0 || m.visit != visit || m.a != a || m.own != own || m.shortage != shortage_count) {
    m.reset(a, own, visit);
  }
  return m;
}

}  // namespace

void begin_mark_visit(const node* n) {
  if (n->depth >= visits.size()) visits.resize(n->depth + std::size_t{1});
  visits[n->depth] = {n, ++last_visit_id};
}

void end_mark_visit(int ply) {
  TOVU_CHECK(ply >= 0 && static_cast<std::size_t>(ply) < visits.size());
  visits[static_cast<std::size_t>(ply)] = {};
}

void mark_shared_transpositions(node* a, node* own, int d, const node* const* found, int count) {
  TOVU_CHECK(count >= 0 && count <= SHARED_MARK_BATCH);
  if (count == 0 || !a || !a->next || !a->next->sibling) return;
  walk_memory& m = memory_for(a, own, d);
  if (m.full) {
    mark_by_walks(a, own, d, found, count);
    return;
  }
  for (int j = 0; j < count; ++j) {
    bool none = false;
    const node* end = search_end(a, own, none);
    if (none) return;
    std::size_t end_place = m.children.size();
    if (end) {
      end_place = 0;
      while (m.children[end_place] != end) ++end_place;
    }
    int place = m.find(found[j], 0);
    while (place < 0 && m.walked < end_place) {
      const std::size_t next = m.walked;
      const std::size_t from = m.count;
      if (m.children[next] != own && !m.walk(d, next)) {
        m.full = true;
        mark_by_walks(a, own, d, found + j, count - j);
        return;
      }
      m.walked = next + 1;
      place = m.find(found[j], from);
    }
    if (place >= 0 && static_cast<std::size_t>(place) < end_place) {
      m.children[place]->flags |= NF_SHARED;
      if (own) own->flags |= NF_SHARED;
    }
  }
}

}  // namespace tovu
