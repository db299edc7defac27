// velmora-hash-file FILE…: prints "<content_hash>  FILE" for each file, as b3sum does. Like b3sum,
// it maps each file and hashes the mapping, so the hash benchmark sets content_hash beside b3sum
// with the same system calls on both sides, each timed as a whole process.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "velmora/util-io/content_hash.hpp"

namespace {

// The hash of the file at `path`, or an empty string with errno set.
std::string hash_mapped(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return {};
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {  // nothing to map
    ::close(fd);
    return velmora::util_io::content_hash({});
  }
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return {};
  ::madvise(map, size, MADV_SEQUENTIAL);
  std::string hash = velmora::util_io::content_hash(std::string_view(static_cast<const char*>(map), size));
  ::munmap(map, size);
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: velmora-hash-file FILE...\n", stderr);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string hash = hash_mapped(argv[i]);
    if (hash.empty()) {
      std::fprintf(stderr, "velmora-hash-file: %s: %s\n", argv[i], std::strerror(errno));
      status = 1;
      continue;
    }
    std::printf("%s  %s\n", hash.c_str(), argv[i]);
  }
  return status;
}
