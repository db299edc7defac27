// velmora-hash-file FILE…: prints "<content_hash>  FILE" for each file, as b3sum does, reading
// each file whole as the document road does before hashing it. The hash benchmark times it as a
// whole process beside b3sum.
#include <cstdio>

#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: velmora-hash-file FILE...\n", stderr);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    auto bytes = velmora::util_io::read_file_bytes(argv[i]);
    if (!bytes) {
      std::fprintf(stderr, "velmora-hash-file: %s: %s\n", argv[i], bytes.error().message().c_str());
      status = 1;
      continue;
    }
    std::printf("%s  %s\n", velmora::util_io::content_hash(*bytes).c_str(), argv[i]);
  }
  return status;
}
