#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/node.h"
#include "search/pool.h"
#include "search/shared_mark.h"

namespace tovu {
namespace {

// The marks one found node at a time, with a plain recursive walk: the reference.
bool holds_position(const node* n, int target, const node* c) {
  for (const node* k = n->next; k; k = k->sibling) {
    if (k->depth == target) {
      if (k->board_key == c->board_key && k->hand_key == c->hand_key) return true;
    } else if (k->depth < target && holds_position(k, target, c)) {
      return true;
    }
  }
  return false;
}

void mark_one(node* a, node* own, int d, const node* c) {
  if (!a || !a->next || !a->next->sibling) return;
  const node* end = nullptr;
  if (!own || (own->flags & NF_SHARED)) {
    const node* last = nullptr;
    for (const node* s = a->next; s; s = s->sibling)
      if (s != own && !(s->flags & NF_SHARED)) last = s;
    if (!last) return;
    end = last->sibling;
  }
  for (node* s = a->next; s != end; s = s->sibling) {
    if (s == own) continue;
    if (holds_position(s, d, c)) {
      s->flags |= NF_SHARED;
      if (own) own->flags |= NF_SHARED;
      return;
    }
  }
}

// A random tree below `a` at ply 0 with few distinct keys, so that many nodes repeat.
// Wide trees have more child lists open at once than the walk keeps pending.
struct random_tree {
  std::deque<node> nodes;  // stable addresses
  node* a = nullptr;
  std::vector<node*> top;  // the children of `a`

  node* add(node* parent, int depth, std::mt19937& rng, int keys) {
    node& n = nodes.emplace_back();
    n.depth = static_cast<std::uint16_t>(depth);
    n.board_key = rng() % keys;
    n.hand_key = static_cast<std::uint32_t>(rng() % 2);
    if (parent) {
      n.sibling = parent->next;
      parent->next = &n;
    }
    return &n;
  }

  // Up to width[depth] children per node (full: exactly that many).
  void grow(node* n, int depth, const int* width, bool full, std::mt19937& rng, int keys) {
    if (depth == 5) return;
    const int count = full ? width[depth] : static_cast<int>(rng() % (width[depth] + 1));
    for (int i = 0; i < count; ++i) grow(add(n, depth + 1, rng, keys), depth + 1, width, full, rng, keys);
  }

  random_tree(std::mt19937& rng, bool wide, int keys) {
    a = add(nullptr, 0, rng, keys);
    const int count = 1 + static_cast<int>(rng() % 9);
    for (int i = 0; i < count; ++i) {
      node* s = add(a, 1, rng, keys);
      // Down to ply 5: the nodes below ply 4 must not count.
      static constexpr int narrow_widths[5] = {0, 4, 4, 4, 4};
      static constexpr int wide_widths[5] = {0, 300, 10, 1, 1};
      const bool full = wide && i == 0;
      grow(s, 1, full ? wide_widths : narrow_widths, full, rng, keys);
      if (rng() % 4 == 0) s->flags |= NF_SHARED;
    }
    for (node* s = a->next; s; s = s->sibling) top.push_back(s);
  }
};

// Found nodes at ply 4: each with the keys of a random node of the tree at ply 4, or
// random keys.
std::vector<node> random_found(std::mt19937& rng, const random_tree& tree, int count, int keys) {
  std::vector<const node*> at_target;
  for (const node& n : tree.nodes)
    if (n.depth == 4) at_target.push_back(&n);
  std::vector<node> found(static_cast<std::size_t>(count));
  for (node& c : found) {
    c.depth = 4;
    c.board_key = rng() % keys;
    c.hand_key = static_cast<std::uint32_t>(rng() % 2);
    if (!at_target.empty() && rng() % 2 == 0) {
      const node* n = at_target[rng() % at_target.size()];
      c.board_key = n->board_key;
      c.hand_key = n->hand_key;
    }
  }
  return found;
}

TEST(SharedMark, BatchMarksAsOneAtATime) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 3000; ++round) {
    const bool wide = round % 10 == 0;
    const int keys = wide ? 1000000 : 4 + static_cast<int>(rng() % 60);
    random_tree tree(rng, wide, keys);
    node* own = rng() % 5 == 0 ? nullptr : tree.top[rng() % tree.top.size()];
    if (own && rng() % 3 == 0) own->flags |= NF_SHARED;
    const int count = 1 + static_cast<int>(rng() % SHARED_MARK_BATCH);
    std::vector<node> found = random_found(rng, tree, count, keys);
    std::vector<const node*> list;
    for (const node& c : found) list.push_back(&c);
    std::vector<std::uint16_t> before;
    for (const node* s : tree.top) before.push_back(s->flags);
    mark_shared_transpositions(tree.a, own, 4, list.data(), count);
    std::vector<std::uint16_t> batch;
    for (node* s : tree.top) batch.push_back(s->flags);
    for (std::size_t i = 0; i < tree.top.size(); ++i) tree.top[i]->flags = before[i];
    for (const node* c : list) mark_one(tree.a, own, 4, c);
    for (std::size_t i = 0; i < tree.top.size(); ++i)
      ASSERT_EQ(batch[i], tree.top[i]->flags) << "round " << round << " child " << i << " of " << tree.top.size()
                                              << ", " << count << " found";
  }
}


// One batch against the reference: the marks of both must agree; they stay set.
void expect_marks_as_one_at_a_time(random_tree& tree, node* own, std::vector<node>& found, int round) {
  std::vector<const node*> list;
  for (const node& c : found) list.push_back(&c);
  std::vector<std::uint16_t> before;
  for (const node* s : tree.top) before.push_back(s->flags);
  mark_shared_transpositions(tree.a, own, 4, list.data(), static_cast<int>(list.size()));
  std::vector<std::uint16_t> batch;
  for (node* s : tree.top) batch.push_back(s->flags);
  for (std::size_t i = 0; i < tree.top.size(); ++i) tree.top[i]->flags = before[i];
  for (const node* c : list) mark_one(tree.a, own, 4, c);
  for (std::size_t i = 0; i < tree.top.size(); ++i)
    ASSERT_EQ(batch[i], tree.top[i]->flags) << "round " << round << " child " << i;
}

// Within one visit of `own` the batches reuse the walks of the other subtrees, while nodes
// come and go below `own`; a new visit or a node shortage sees the other subtrees anew.
TEST(SharedMark, BatchesOfOneVisitMarkAsOneAtATime) {
  const std::uint64_t shortages = shortage_count;
  std::mt19937 rng(20261220);
  for (int round = 0; round < 400; ++round) {
    const int keys = 4 + static_cast<int>(rng() % 60);
    random_tree tree(rng, false, keys);
    if (tree.top.size() < 2) continue;
    node* own = tree.top[rng() % tree.top.size()];
    for (int visit = 0; visit < 3; ++visit) {
      begin_mark_visit(own);
      for (int batch = 0; batch < 6; ++batch) {
        std::vector<node> found = random_found(rng, tree, 1 + static_cast<int>(rng() % 8), keys);
        expect_marks_as_one_at_a_time(tree, own, found, round);
        // Nodes come below `own`, which the marks never count.
        node* below = own;
        while (below->depth < 3) below = below->next ? below->next : tree.add(below, below->depth + 1, rng, keys);
        tree.add(below, 4, rng, keys);
        if (batch == 3) {
          // At a node shortage the tree may change anywhere: here another child gains nodes.
          ++shortage_count;
          node* other = tree.top[rng() % tree.top.size()];
          if (other != own) tree.grow(other, 1, std::array<int, 5>{0, 2, 2, 2, 2}.data(), true, rng, keys);
        }
      }
      end_mark_visit(own->depth);
      // Between visits every subtree may change: the other children lose and regrow theirs.
      for (node* s : tree.top) {
        if (s == own || rng() % 2 == 0) continue;
        s->next = nullptr;
        tree.grow(s, 1, std::array<int, 5>{0, 3, 3, 3, 3}.data(), false, rng, keys);
      }
    }
  }
  shortage_count = shortages;
}

// More keys below the other children than the marks keep: the walks for the found nodes
// only take over within the batch.
TEST(SharedMark, SubtreesTooLargeToKeepMarkAsOneAtATime) {
  std::mt19937 rng(20261221);
  constexpr int keys = 2000000;
  random_tree tree(rng, false, keys);
  while (tree.a->next->sibling == nullptr || tree.a->next->sibling->sibling == nullptr) tree.add(tree.a, 1, rng, keys);
  tree.top.clear();
  for (node* s = tree.a->next; s; s = s->sibling) tree.top.push_back(s);
  // A first child with more nodes at ply 4 than the marks keep, in lists of 1000.
  node* big = tree.top.front();
  big->flags = 0;
  node* two = tree.add(big, 2, rng, keys);
  for (std::size_t i = 0; i < SHARED_MARK_KEPT_KEYS / 1000 + 100; ++i) {
    node* three = tree.add(two, 3, rng, keys);
    for (int k = 0; k < 1000; ++k) tree.add(three, 4, rng, keys);
  }
  node* own = tree.top.back();
  own->flags = 0;
  begin_mark_visit(own);
  for (int batch = 0; batch < 2; ++batch) {
    std::vector<node> found = random_found(rng, tree, 6, keys);
    expect_marks_as_one_at_a_time(tree, own, found, batch);
  }
  end_mark_visit(own->depth);
}

}  // namespace
}  // namespace tovu
