// The DOCX and EPUB readers on any archive bytes: they answer a project or an import error.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "velmora/import-service/import_source.hpp"

using velmora::fuzz::check;
namespace is = velmora::import_service;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // The readers take a path, so the bytes must go through a file. The process id in its name keeps
  // parallel fuzz processes from overwriting each other's input, and each run in one process
  // reuses the same path.
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velmora-fuzz-archive-" + std::to_string(getpid()));
  {
    // The inner block closes, and so flushes, the stream before a reader opens the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (auto read : {is::read_docx_source, is::read_epub_source}) {
    auto project = read(file, "Novel");
    if (project) check(!project->nodes.empty(), "a project without documents");
    else (void)project.error().text();
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return 0;
}
