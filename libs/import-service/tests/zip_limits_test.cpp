// An archive entry that inflates far beyond any manuscript (a few megabytes on disk, a gibibyte
// once read) is refused by its size on both import roads instead of filling the memory. Each
// road runs in a child whose address space is bounded, so the fault shows as the child's death
// rather than as a machine brought to its knees.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "velmora/import-service/doc_convert.hpp"
#include "velmora/import-service/import_source.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "zip_fixture.hpp"

namespace velmora::import_service {
namespace {

// Deflate bits, least significant first; Huffman codes go most significant bit first.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1u);
  }
  void code(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1u);
  }
  std::string take() { return std::move(out_); }

 private:
  void bit(std::uint32_t b) {
    if (used_ == 0) out_.push_back('\0');
    out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) | (b << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string out_;
  int used_ = 0;
};

// One fixed-Huffman block: a zero byte, then `matches` copies of 258 bytes at distance 1.
std::string zeros_deflated(std::uint64_t matches) {
  BitWriter w;
  w.bits(1, 1);            // final block
  w.bits(1, 2);            // fixed codes
  w.code(0x30, 8);         // literal 0
  for (std::uint64_t i = 0; i < matches; ++i) {
    w.code(0xC5, 8);       // length 258 (symbol 285)
    w.code(0, 5);          // distance 1
  }
  w.code(0, 7);            // end of block
  return w.take();
}

void le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A ZIP archive of one deflated entry whose headers declare its true size. The checksum is left
// zero: a reader that refuses the entry never reaches it.
std::string one_entry_zip(const std::string& name, const std::string& deflated, std::uint64_t size) {
  std::string out;
  le(out, 0x04034b50, 4);
  le(out, 20, 2), le(out, 0, 2), le(out, 8, 2), le(out, 0, 2), le(out, 0x21, 2);
  le(out, 0, 4), le(out, deflated.size(), 4), le(out, size, 4);
  le(out, name.size(), 2), le(out, 0, 2);
  out += name;
  out += deflated;
  const std::size_t directory = out.size();
  le(out, 0x02014b50, 4);
  le(out, 20, 2), le(out, 20, 2), le(out, 0, 2), le(out, 8, 2), le(out, 0, 2), le(out, 0x21, 2);
  le(out, 0, 4), le(out, deflated.size(), 4), le(out, size, 4);
  le(out, name.size(), 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 4), le(out, 0, 4);
  out += name;
  const std::size_t directory_size = out.size() - directory;
  le(out, 0x06054b50, 4);
  le(out, 0, 2), le(out, 0, 2), le(out, 1, 2), le(out, 1, 2);
  le(out, directory_size, 4), le(out, directory, 4), le(out, 0, 2);
  return out;
}

std::uint64_t address_space_now() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// `run`'s answer, given from a child allowed 384 MiB more address space than it starts with;
// "died" when the child ran out of that memory or did not answer within the time limit.
std::string in_bounded_child(const std::function<std::string()>& run) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const rlim_t limit = address_space_now() + (384ull << 20);
    const rlimit bound{limit, limit};
    setrlimit(RLIMIT_AS, &bound);
    try {
      const std::string answer = run();
      (void)!write(fds[1], answer.data(), answer.size());
    } catch (...) {
      _exit(3);  // out of memory: the bound was reached
    }
    _exit(0);
  }
  close(fds[1]);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool timed_out = false;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "died";
  return answer;
}

TEST(ZipEntries, AnEntryFarLargerThanAnyManuscriptIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the bound allows";
#endif
  constexpr std::uint64_t matches = (1ull << 30) / 258;
  const std::string docx = one_entry_zip("word/document.xml", zeros_deflated(matches), 1 + 258 * matches);
  util_io::testing::TempDir dir;
  const auto path = dir / "bomb.docx";
  std::ofstream(path, std::ios::binary) << docx;

  struct Road {
    const char* name;
    std::function<std::string()> run;
    const char* answer;
  } roads[] = {
      {"project import", [&] {
         auto project = import_source(path);
         return project ? std::string("imported") : project.error().text();
       }, "I/O error: File too large"},
      {"single document", [&] {
         auto doc = convert_single_document(docx, "bomb.docx");
         return doc ? std::string("imported") : doc.error();
       }, "io error: File too large"},
  };
  for (const Road& road : roads) EXPECT_EQ(in_bounded_child(road.run), road.answer) << road.name;
}

// A book whose reading order names one large chapter over and over (each read within the
// entry limit) would be inflated and converted again for every mention, for minutes or until
// the memory is gone; the chapters of one book are bounded together like a single entry.
TEST(ZipEntries, ABookThatRepeatsALargeChapterIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the bound allows";
#endif
  util_io::testing::TempDir dir;
  const auto path = dir / "repeated.epub";
  std::string spine;
  for (int i = 0; i < 2000; ++i) spine += "<itemref idref=\"c\"/>";
  testing::write_zip(path, {{"mimetype", "application/epub+zip"},
                            {"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
                            {"content.opf", "<package><manifest><item id=\"c\" href=\"c.xhtml\"/></manifest><spine>" + spine +
                                                "</spine></package>"},
                            {"c.xhtml", "<html><body><p>" + std::string(32u << 20, ' ') + "x</p></body></html>"}});
  const std::string answer = in_bounded_child([&] {
    auto project = import_source(path);
    return project ? std::string("imported") : project.error().text();
  });
  EXPECT_EQ(answer, "I/O error: File too large");
}

// The same in a document for the story bible: one large picture drawn a thousand times was
// inflated and kept once per drawing, then written as as many asset files.
TEST(ZipEntries, ADocumentThatRepeatsALargePictureIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the bound allows";
#endif
  util_io::testing::TempDir dir;
  const auto path = dir / "pictures.docx";
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "<w:p><w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p>";
  testing::write_zip(path, {{"word/document.xml", "<w:document xmlns:w=\"w\" xmlns:r=\"r\" xmlns:a=\"a\"><w:body>" + body +
                                                      "</w:body></w:document>"},
                            {"word/_rels/document.xml.rels",
                             "<Relationships><Relationship Id=\"rId1\" Target=\"media/p.png\"/></Relationships>"},
                            {"word/media/p.png", std::string(32u << 20, '\0')}});
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string answer = in_bounded_child([&] {
    auto doc = convert_single_document(bytes, "pictures.docx");
    return doc ? std::string("imported") : doc.error();
  });
  EXPECT_EQ(answer, "io error: File too large");
}

}  // namespace
}  // namespace velmora::import_service
