// Operating-system services: the program's own path, free memory, files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovu {

// Full path of the running program; -1 when it cannot be read, -2 when it does not
// fit into `size` bytes with its terminator.
int module_file_name(char* buf, std::size_t size);

// Physical memory the program may still take, in bytes: MemAvailable, capped by the
// cgroup's limit less its usage and by the address-space and data limits less what is
// mapped, when such limits are set. 0 when unknown. `process_limited`, when given, tells
// whether an address-space or data limit of the process is what bounds it.
std::uint64_t available_physical_memory(bool* process_limited = nullptr);

// True for a path that names something other than a directory.
bool is_existing_file(const char* path);
// True for a path that names a directory.
bool is_existing_directory(const char* path);

// True when reading the descriptor comes to an end: a regular file, a pipe or a socket,
// not a directory or a device.
bool reads_to_an_end(int fd);

// Size of a file in bytes, -1 when it has none.
long long file_size(const char* path);

// Zero-filled memory of `bytes` for a large block that is read at random (the node tables,
// the node and position blocks), in huge pages where the system allows them (fewer
// address-translation misses); null when there is no room. Released by
// release_huge_page_memory with the same size.
void* huge_page_memory(std::size_t bytes);
void release_huge_page_memory(void* p, std::size_t bytes);

// Whole seconds of a clock that never goes back (for elapsed times).
long long monotonic_seconds();

}  // namespace tovu
