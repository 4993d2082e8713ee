/*
 * Turns compiled-in rows of piece data into `fp_table`, expanding short text specs into move
 * vector lists for both sides, and derives the display cells from the names. `init_fp_table` must
 * run first: it parses each spec, negates the vectors for the defender and interns the results, so
 * equal lists share one address. `init_fp_display` then reads the names and attributes it left
 * behind. Rows from 150 up keep their names in writable stores, which `set_row_two_names` can
 * refill later.
 */
#include "pieces/fp_catalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/run_state.h"
#include "core/text.h"

namespace tovu {

fp_type fp_table[FP_ROWS];
fp_display_row fp_display[FP_ROWS];
const move_vector empty_vector_list[1] = {{0, 0, 0}};

namespace {

struct fp_row_source {
  int id;
  const char* name;
  // Rows without a name store use this array directly as their null-ended list, so a null must
  // follow the last name.
  const char* names[6];
  std::uint32_t attr;
  std::uint32_t move_type;
  std::int16_t promoted;
  std::int16_t count;
  const char* leaps;
  const char* rides;
};

const fp_row_source catalogue_rows[] = {
#include "pieces/fp_catalog_data.inc"
};

// Name stores of the rewritable rows, indexed by id - 150 (rows 150..187).
row_names name_stores[FP_ROWS - FP_CHAMELEON];

// Vector lists built from the row sources; equal lists are built once and shared.
std::vector<std::vector<move_vector>*>& interned_lists = *new std::vector<std::vector<move_vector>*>;

// Lists compare byte for byte, so the same vectors in another order make a separate list. The
// returned address stays valid, because a stored list is not changed again and `interned_lists`
// holds pointers.
const move_vector* intern(const std::vector<move_vector>& v) {
  if (v.empty()) return empty_vector_list;
  for (auto* l : interned_lists) {
    // The stored size counts the terminator: a list of three vectors has size 4.
    if (l->size() != v.size() + 1) continue;
    if (std::memcmp(l->data(), v.data(), v.size() * sizeof(move_vector)) == 0) return l->data();
  }
  auto* l = new std::vector<move_vector>(v);
  l->push_back({0, 0, 0});
  interned_lists.push_back(l);
  return l->data();
}

// A limit of -1 keeps each vector's own limit; 0 or more replaces it for the whole group.
void add_group(std::vector<move_vector>& out, std::vector<move_vector> g, int limit) {
  for (auto& m : g) {
    if (limit >= 0) m.limit = limit;
    out.push_back(m);
  }
}

// Gives every sign and swap variant of (m,n) once: [1,2] yields eight vectors, [1,1] and [0,1]
// four each.
std::vector<move_vector> bracket_set(int m, int n) {
  std::vector<move_vector> s;
  for (int a : {m, n}) {
    int b = a == m ? n : m;
    for (int sa : {-1, 1}) {
      for (int sb : {-1, 1}) {
        move_vector v{sa * a, sb * b, 0};
        bool dup = false;
        for (auto& w : s) dup = dup || (w.dfile == v.dfile && w.drank == v.drank);
        if (!dup) s.push_back(v);
      }
    }
  }
  // Sorting by file, then rank, gives [0,1] the same order as the letter O, so both intern to one
  // list.
  for (std::size_t i = 0; i < s.size(); ++i) {
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      if (s[j].dfile < s[i].dfile || (s[j].dfile == s[i].dfile && s[j].drank < s[i].drank)) {
        std::swap(s[i], s[j]);
      }
    }
  }
  return s;
}

std::vector<move_vector> parse_spec(const char* p) {
  std::vector<move_vector> out;
  while (*p) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    std::vector<move_vector> g;
    int limit = -1;
    if (*p == '(') {
      int a = 0, b = 0, k = 0, used = 0;
      // %n is stored only when the closing bracket has matched, so `used` also proves that the
      // item was complete.
      if (std::sscanf(p, "(%d,%d:%d)%n", &a, &b, &k, &used) == 3 && used > 0) {
        g.push_back({a, b, k});
      } else {
        used = 0;
        std::sscanf(p, "(%d,%d)%n", &a, &b, &used);
        TOVU_CHECK(used > 0);
        g.push_back({a, b, 0});
      }
      p += used;
    } else if (*p == '[') {
      int a = 0, b = 0, used = 0;
      std::sscanf(p, "[%d,%d]%n", &a, &b, &used);
      TOVU_CHECK(used > 0);
      g = bracket_set(a, b);
      p += used;
    } else {
      // A letter item is two characters long and the first one picks the group, so a letter must
      // have a character after it.
      char k = p[0];
      if (k == 'K') g = {{-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0}};
      if (k == 'O') g = {{-1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}};
      if (k == 'D') g = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
      if (k == 'N') g = {{-2, -1, 0}, {-2, 1, 0}, {-1, 2, 0}, {1, 2, 0}, {2, 1, 0}, {2, -1, 0}, {1, -2, 0}, {-1, -2, 0}};
      TOVU_CHECK(!g.empty());
      p += 2;
    }
    if (*p == ':') {
      // The limit after a group is a single digit, since the pointer moves past just the colon and
      // one character.
      limit = std::atoi(p + 1);
      p += 2;
    }
    add_group(out, g, limit);
  }
  return out;
}

bool same_set(const std::vector<move_vector>& a, const std::vector<move_vector>& b) {
  if (a.size() != b.size()) return false;
  for (auto& v : a) {
    bool found = false;
    for (auto& w : b) found = found || (v.dfile == w.dfile && v.drank == w.drank && v.limit == w.limit);
    if (!found) return false;
  }
  return true;
}

// The attacker list and its defender twin (the same list for a symmetric set).
void build_lists(const char* source, const move_vector** hi, const move_vector** yo) {
  std::vector<move_vector> v = parse_spec(source);
  std::vector<move_vector> n;
  // Negating both parts turns the move half a circle: (0,-1) becomes (0,1), with the limit kept.
  for (auto& m : v) n.push_back({-m.dfile, -m.drank, m.limit});
  *hi = intern(v);
  *yo = same_set(v, n) ? *hi : intern(n);
}

void copy_text(char* dst, std::size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src ? src : "");
}

}  // namespace

bool row_has_name_store(int id) { return id >= FP_CHAMELEON && id < FP_ROWS; }

row_names* row_name_store(int id) {
  TOVU_CHECK(row_has_name_store(id));
  return &name_stores[id - FP_CHAMELEON];
}

// The texts are copied and cut to seven bytes, so the caller's strings may go away afterwards.
// They must not point into this row's own store, which is overwritten here.
void set_row_two_names(int id, const char* face, const char* code) {
  row_names* s = row_name_store(id);
  copy_text(s->text[0], sizeof s->text[0], face);
  copy_text(s->text[1], sizeof s->text[1], code);
  s->list[0] = s->text[0];
  s->list[1] = s->text[1];
  s->list[2] = nullptr;
  fp_table[id].names = s->list;
}

void init_fp_table() {
  // Ids without a catalogue row stay all zero, and the loops below skip them for lack of
  // B_PA_PIECE. Interned lists are kept, so a reset finds the same addresses again.
  std::memset(fp_table, 0, sizeof fp_table);
  std::memset(fp_display, 0, sizeof fp_display);
  std::memset(name_stores, 0, sizeof name_stores);
  static const char* const no_names[1] = {nullptr};
  for (const fp_row_source& s : catalogue_rows) {
    fp_type& r = fp_table[s.id];
    r.name = s.name;
    r.attr = s.attr;
    r.move_type = s.move_type;
    r.promoted = s.promoted;
    r.count = s.count;
    // Rows 150 to 154 start with their own id as base; the others get -1.
    r.base = (s.id >= FP_CHAMELEON && s.id <= FP_CHAMELEON + 4) ? static_cast<std::int16_t>(s.id) : -1;
    build_lists(s.leaps, &r.hi_leaps, &r.yo_leaps);
    build_lists(s.rides, &r.hi_rides, &r.yo_rides);
    if (row_has_name_store(s.id)) {
      row_names* st = row_name_store(s.id);
      int n = 0;
      // Four names at most, which leaves the fifth list slot for the null.
      for (; n < 4 && s.names[n]; ++n) {
        copy_text(st->text[n], sizeof st->text[n], s.names[n]);
        st->list[n] = st->text[n];
      }
      st->list[n] = nullptr;
      r.names = st->list;
    } else {
      r.names = s.names[0] ? s.names : no_names;
    }
  }
}

void set_fp_display(int id, const char* face) {
  fp_display_row& d = fp_display[id];
  std::memset(&d, 0, sizeof d);
  if (!face) return;
  std::uint32_t a = fp_table[id].attr;
  bool royal = (a & B_PA_ROYAL) != 0;
  if (a & B_PA_NEUTRAL) {
    // The neutral mark is put in front below, so an N already standing before a double-byte
    // character is dropped to avoid showing it twice.
    if ((face[0] == 'N' || face[0] == 'n') && sjis_lead_byte(static_cast<unsigned char>(face[1]))) ++face;
    std::snprintf(d.face, sizeof d.face, "n%s", face);
    std::snprintf(d.neutral_cell, sizeof d.neutral_cell, "%s%s", royal ? "+" : "n", face);
    return;
  }
  std::snprintf(d.face, sizeof d.face, "%s", face);
  std::snprintf(d.hi_cell, sizeof d.hi_cell, "%s%s", royal ? "_" : " ", face);
  std::snprintf(d.yo_cell, sizeof d.yo_cell, "%s%s", royal ? "~" : "v", face);
}

void init_fp_display() {
  for (int id = 20; id < FP_ROWS; ++id) {
    const fp_type& r = fp_table[id];
    if (!(r.attr & B_PA_PIECE) || !r.names || !r.names[0]) continue;
    set_fp_display(id, r.names[0]);
  }
}

// The lowest matching id wins. Empty names are skipped, so an empty text finds nothing, and the
// failure value equals FP_ROWS and must not be used as an index.
int find_fp_by_name(const char* text) {
  for (int id = 1; id < FP_ROWS; ++id) {
    const fp_type& r = fp_table[id];
    if (!(r.attr & B_PA_PIECE) || !r.names) continue;
    for (const char* const* n = r.names; *n; ++n) {
      if (**n && std::strcmp(*n, text) == 0) return id;
    }
  }
  return FP_NOT_FOUND;
}

// A null list counts as empty. The limit plays no part in the terminator: a zero file and rank
// step ends the list.
int vector_count(const move_vector* list) {
  int n = 0;
  while (list && (list[n].dfile != 0 || list[n].drank != 0)) ++n;
  return n;
}

}  // namespace tovu
