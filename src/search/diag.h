// Diagnostics of the df-pn searches: the trace lines written to the output file under the
// /XX bits, the proven-subtree listing and the node-pool summary.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/line.h"
#include "core/node.h"
#include "core/position.h"

namespace tovu {

// xx_bits: node, child and separator lines; child tables.
inline constexpr std::uint8_t XX_TRACE_LINES = 0x01;
inline constexpr std::uint8_t XX_TRACE_CHILDREN = 0x02;

// The texts below live in rotating pools: a text stays valid until four further move
// texts (eight further numbers) have been formatted.

// "初形" for the root's empty move; else the destination, "同" when ply >= 2 and the
// parent path_node[ply - 1] moved to the same square (ply -1: never), the piece, then "打"
// or the promotion and recolouring marks and "<" with the origin.
const char* trace_format_move(const move& mv, int ply);
// "∞" for INFINITE, "∞-n" less than 10,000 below it, else the decimal value.
const char* trace_format_number(std::uint32_t value);

// The lines go to output_file; without one nothing is written.
void trace_rule();
// The node's numbers and the thresholds of its ply.
void trace_node(const node* ndp, std::uint32_t pn_threshold, std::uint32_t dn_threshold);
// A classified child (indented) or the node itself with its status text.
void trace_child_note(const node* child, const char* text);
void trace_node_note(const node* ndp, const char* text);
// One line per child, in list order, with its keys.
void trace_children(const node* ndp);

// The node and, depth first in list order, every proven child below it.
void print_proven_tree(const node* ndp, FILE* stream);

// The node pools, the tree of ndp_root and both node tables, on standard output.
void print_memory_statistics(const char* heading);

}  // namespace tovu
