// The search-tree node.
#pragma once

#include <cstdint>

#include "core/position.h"

namespace tovu {

inline constexpr std::uint32_t INFINITE = 0x3fffffff;

inline constexpr std::uint16_t NF_FIXED = 0x0001;
inline constexpr std::uint16_t NF_YO_HASHED = 0x0004;
inline constexpr std::uint16_t NF_HI_HASHED = 0x0008;
inline constexpr std::uint16_t NF_DEAD = 0x0080;
inline constexpr std::uint16_t NF_EXCLUDED = 0x0100;
inline constexpr std::uint16_t NF_SHARED = 0x0200;
inline constexpr std::uint16_t NF_LEVEL_DUP = 0x0400;
inline constexpr std::uint16_t NF_SETTLED = 0x0800;
inline constexpr std::uint16_t NF_LOOP = 0x1000;
inline constexpr std::uint16_t NF_ILLEGAL_REP = 0x2000;
inline constexpr std::uint16_t NF_DISPROVEN = 0x4000;
inline constexpr std::uint16_t NF_PROVEN = 0x8000;

struct node {
  node* next;     // first child; the free-list link while free
  node* sibling;  // next child of the same parent
  union {
    phase* php;       // the node's own position while it has one
    node* hash_next;  // the chain link while the node is in a node table
  };
  std::uint32_t PR_NO;  // proof number
  std::uint32_t DP_NO;  // disproof number
  std::uint64_t board_key;
  std::uint32_t hand_key;
  std::uint16_t depth;
  std::uint16_t steps;  // plies to the end of the settled line; 0xffff unknown
  std::uint16_t flags;
  std::uint16_t rep;
  move mv;  // the move from the parent to this node
};
static_assert(sizeof(node) == 64);

}  // namespace tovu
