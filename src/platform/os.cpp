/*
 * Wraps the Linux calls the program needs for its own path, free memory, file checks, large memory
 * blocks and a clock. The memory estimate takes the smallest of three figures read from /proc, the
 * cgroup files and the resource limits, where 0 means that a source gives no figure. Large blocks
 * come from mmap, aligned for huge pages where room allows, and must be given back through the
 * matching release function with the size that was asked for.
 */
#include "platform/os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tovu {

int module_file_name(char* buf, std::size_t size) {
  if (size == 0) return -2;
  char tmp[4096];
  ssize_t n = readlink("/proc/self/exe", tmp, sizeof tmp);
  // readlink adds no terminator and cuts a long path without an error, so a completely filled
  // buffer is treated as a failure.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof tmp)) {
    buf[0] = 0;
    return -1;
  }
  // One byte is kept for the terminator: a path of 10 bytes needs a size of at least 11.
  if (static_cast<std::size_t>(n) >= size) {
    buf[0] = 0;
    return -2;
  }
  std::memcpy(buf, tmp, static_cast<std::size_t>(n));
  buf[n] = 0;
  return 0;
}

namespace {

bool read_first_line(const std::string& path, std::string& line) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char buf[512];
  bool ok = std::fgets(buf, sizeof buf, f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  line = buf;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

std::uint64_t meminfo_available() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
  }
  std::fclose(f);
  return static_cast<std::uint64_t>(kb) * 1024u;
}

// Room left under the cgroup v2 limit of this process; 0 when there is no limit.
std::uint64_t cgroup_room() {
  FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (!f) return 0;
  char line[1024];
  std::string group;
  while (std::fgets(line, sizeof line, f)) {
    // The cgroup v2 entry starts with "0::" and the path follows: "0::/a/b" leads to
    // /sys/fs/cgroup/a/b, and "0::/" to /sys/fs/cgroup itself.
    if (std::strncmp(line, "0::", 3) == 0) {
      group = line + 3;
      while (!group.empty() && (group.back() == '\n' || group.back() == '\r')) group.pop_back();
      break;
    }
  }
  std::fclose(f);
  if (group.empty()) return 0;
  std::string dir = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
  std::string max, cur;
  if (!read_first_line(dir + "/memory.max", max) || max == "max") return 0;
  unsigned long long limit = std::strtoull(max.c_str(), nullptr, 10);
  unsigned long long used = 0;
  // If the usage cannot be read it stays 0, and the whole limit counts as room.
  if (read_first_line(dir + "/memory.current", cur)) used = std::strtoull(cur.c_str(), nullptr, 10);
  if (limit == 0) return 0;
  // An exhausted limit gives 1, because 0 would tell the caller that there is no limit.
  return used < limit ? limit - used : 1;
}

// A "Vm...: N kB" figure of this process, in bytes; 0 when unknown.
std::uint64_t vm_status_bytes(const char* field) {
  unsigned long long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
      // The colon test rejects longer names that merely begin with `field`.
      if (std::strncmp(line, field, n) == 0 && line[n] == ':' && std::sscanf(line + n + 1, "%llu", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return static_cast<std::uint64_t>(kb) * 1024u;
}

// Room left under the address-space and data limits of this process (ulimit -v, -d),
// less what it maps already; 0 when neither is set.
std::uint64_t rlimit_room() {
  std::uint64_t room = 0;
  const struct {
    int resource;
    const char* used;
  } limits[] = {{RLIMIT_AS, "VmSize"}, {RLIMIT_DATA, "VmData"}};
  for (const auto& l : limits) {
    rlimit rl{};
    if (getrlimit(l.resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) continue;
    const std::uint64_t limit = static_cast<std::uint64_t>(rl.rlim_cur);
    const std::uint64_t used = vm_status_bytes(l.used);
    const std::uint64_t r = used < limit ? limit - used : 1;
    // The tighter limit wins; 0 can only mean that none has been seen yet, since r is at least 1.
    if (room == 0 || r < room) room = r;
  }
  return room;
}

}  // namespace

std::uint64_t available_physical_memory(bool* process_limited) {
  std::uint64_t avail = meminfo_available();
  const std::uint64_t cgroup = cgroup_room();
  if (cgroup != 0 && (avail == 0 || cgroup < avail)) avail = cgroup;
  const std::uint64_t limit = rlimit_room();
  // The flag is set only when the process limits are the tightest: with 8 GiB available, 2 GiB of
  // cgroup room and 3 GiB under the limits, the result is 2 GiB and the flag is false.
  const bool limited = limit != 0 && (avail == 0 || limit < avail);
  if (limited) avail = limit;
  if (process_limited) *process_limited = limited;
  return avail;
}

// stat follows symbolic links, and whatever is not a directory passes, devices and pipes included.
bool is_existing_file(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

// A terminal is a character device and gives false, as does a descriptor that fstat rejects.
bool reads_to_an_end(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool is_existing_directory(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

long long file_size(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

namespace {

void* advise_huge_pages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // This is only a hint to the kernel; the block is usable whether or not it is followed, so the
  // result is not checked.
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

}  // namespace

void* huge_page_memory(std::size_t bytes) {
  constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
  if (bytes == 0) return nullptr;
  // Whole pages: only those can be unmapped after the block.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // With pages of 4096 bytes, a request for 5000 becomes 8192.
  const std::size_t length = (bytes + page - 1) / page * page;
  const std::size_t mapped = length + HUGE_PAGE;
  void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The fallback block is aligned to an ordinary page only, so callers cannot count on huge-page
  // alignment.
  if (base == MAP_FAILED) {
    // Near an address-space limit the room for the alignment may be what is missing.
    base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : advise_huge_pages(base, bytes);
  }
  // Only the huge-page aligned part stays mapped.
  const auto start = reinterpret_cast<std::uintptr_t>(base);
  // The extra 2 MiB guarantee an aligned start inside the mapping: a base ending in 0x300000 moves
  // up to 0x400000, leaving 1 MiB to unmap before the block and 1 MiB after it.
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(std::uintptr_t{HUGE_PAGE} - 1);
  const std::size_t before = aligned - start;
  const std::size_t after = mapped - before - length;
  if (before) munmap(base, before);
  if (after) munmap(reinterpret_cast<void*>(aligned + length), after);
  return advise_huge_pages(reinterpret_cast<void*>(aligned), length);
}

void release_huge_page_memory(void* p, std::size_t bytes) {
  // munmap covers every page the range touches, so the unrounded request size frees the rounded
  // block as well.
  if (p) munmap(p, bytes);
}

// Changes to the wall clock do not move this value; only the difference between two readings has a
// meaning.
long long monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec);
}

}  // namespace tovu
