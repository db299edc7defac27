// Where a dictionary comes from, the refused codes, and the catalogue's rows.
#include <gtest/gtest.h>

#include "velmora/spelling/catalogue.hpp"
#include "velmora/spelling/sources.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::spelling {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// One stem gives both file names: entry("de", "2", "de_DE") lists de_DE.aff and de_DE.dic under
// the name "de name", the label LanguagesAndRows expects further down.
CatalogEntry entry(std::string code, std::string version, std::string stem) {
  return CatalogEntry{code, code + " name", stem + ".aff", stem + ".dic", "GPL", version, stem, "a", "d", 10};
}

// A fresh temporary tree for each test. Only "en" has built-in files, and the data folder starts
// out empty. The paths are initialised from dir, so dir has to stay the first member.
struct Folders {
  TempDir dir;
  fs::path builtin = dir / "res/dictionaries";
  fs::path data = dir / "data/dictionaries";
  // "de" is listed twice on purpose, with versions 2 and 3, so that the tests can show which entry
  // a lookup takes and that the rows keep both.
  std::vector<CatalogEntry> catalog{entry("de", "2", "de_DE"), entry("en", "9", "en_US"), entry("de", "3", "x")};
  Folders() {
    fs::create_directories(data);
    write_file(builtin / "en/en_US.aff", "");
    write_file(builtin / "en/en_US.dic", "");
  }
  // The view gets the address of the catalogue, so this object must outlive it. Passing false
  // gives a null catalogue, the case where none has been loaded.
  DictionaryFolders view(bool with_catalog = true) const { return {builtin, data, with_catalog ? &catalog : nullptr}; }
  // Imitates a finished download under data/<code>. The files are empty and the digests are just
  // 64 repeated letters, yet find_dictionary_files accepts them below, so finding a dictionary
  // does not compare digests.
  void download(const std::string& code, const std::string& version, const std::string& stem, bool files = true) const {
    if (files) {
      write_file(data / code / (stem + ".aff"), "");
      write_file(data / code / (stem + ".dic"), "");
    }
    write_file(data / code / "meta.json",
               installed_meta_text({version, stem + ".aff", stem + ".dic", std::string(64, 'a'), std::string(64, 'b')}));
  }
};

// The folders change step by step, and each expectation rests on the files written or removed
// before it.
TEST(DictionarySources, DownloadedMarkerThenCatalogueThenBuiltIn) {
  Folders f;
  // The catalogue names en_US files for "en" too, but data/en does not exist yet, so the search
  // ends at the built-in folder.
  EXPECT_EQ(find_dictionary_files(f.view(), "en")->aff, f.builtin / "en/en_US.aff");
  // "es" is a built-in language, as the rows below show, but this tree holds no files for it.
  // Being known is not enough: the answer is the same error as for "fr".
  EXPECT_EQ(find_dictionary_files(f.view(), "es").error().message(), "Dictionary not found for language 'es'");
  EXPECT_EQ(find_dictionary_files(f.view(), "fr").error(), SpellcheckError::dictionary_not_found("fr"));

  // Files under the catalogue's names without a marker.
  write_file(f.data / "de/de_DE.aff", "");
  write_file(f.data / "de/de_DE.dic", "");
  EXPECT_EQ(find_dictionary_files(f.view(), "de")->dic, f.data / "de/de_DE.dic");
  // With neither a marker nor a catalogue nothing says which files in data/de to use, so the same
  // two files are no longer found.
  EXPECT_FALSE(find_dictionary_files(f.view(false), "de"));

  // The stem "own" differs from the catalogue's en_US, so the next result can only come from the
  // names in the marker.
  f.download("en", "7", "own");
  EXPECT_EQ(find_dictionary_files(f.view(), "en")->aff, f.data / "en/own.aff");
  fs::remove(f.data / "en/own.dic");  // marker without its files: on to the next source
  EXPECT_EQ(find_dictionary_files(f.view(), "en")->aff, f.builtin / "en/en_US.aff");
}

// Both entry points have to refuse each code, because a code becomes part of a path below the data
// folder.
TEST(DictionarySources, CodesThatAreNotOnePlainFolderAreRefused) {
  Folders f;
  f.download("en", "7", "own");
  fs::create_directories(f.dir / "elsewhere");
  // This lands in data/elsewhere, beside the dictionaries folder, with both files and a marker.
  // The refusal of "../elsewhere" therefore cannot be put down to missing files.
  f.download("../elsewhere", "1", "x");
  // The name "link" is plain and its target exists, so what installed_folder refuses here is the
  // symbolic link itself.
  fs::create_symlink(f.dir / "elsewhere", f.data / "link");
  // An empty code, "." and "en/.." would all lead back to the data folder itself, the last one
  // through an existing folder. "en\n" catches a check that overlooks a trailing line break.
  for (std::string code : {"", ".", "..", "../elsewhere", "/abs", "en/..", "link", "a b", "en\n"}) {
    EXPECT_FALSE(installed_folder(f.data, code)) << code;
    EXPECT_FALSE(dictionary_status(f.view(), code)) << code;
  }
  EXPECT_EQ(installed_folder(f.data, "en"), f.data / "en");
  EXPECT_TRUE(is_plain_code("pt-BR"));
  EXPECT_TRUE(is_plain_code("de_DE"));
}

// A damaged or hostile catalogue: an entry whose file names (or code) are not one plain name
// in the dictionary's folder is as if the catalogue did not list it; a marker naming such files
// is no marker.
TEST(DictionaryCatalogue, EntriesNamingFilesOutsideTheirFolderAreRefused) {
  Folders f;
  fs::create_directories(f.data / "fr");
  write_file(f.dir / "data/fr.aff", "");
  write_file(f.dir / "data/fr.dic", "");
  // The last name holds a NUL byte in the middle. Its length of 6 is given explicitly, since a
  // plain literal would be cut to "x" and test nothing new.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../fr.aff", "/etc/passwd", "a/b.aff",
                                                          ".hidden", "a b.aff", "x\\y.aff", std::string("x\0.aff", 6)}) {
    SCOPED_TRACE(name);
    // Only one of the two names is bad in each round, so a check that looked at just the .aff or
    // just the .dic would fail here.
    for (bool aff : {true, false}) {
      CatalogEntry bad = entry("fr", "1", "fr");
      (aff ? bad.aff : bad.dic) = name;
      f.catalog = {bad};
      EXPECT_FALSE(is_usable_catalog_entry(bad));
      EXPECT_EQ(find_catalog_entry(&f.catalog, "fr"), nullptr);
      // The catalogue now holds nothing but the refused entry, so the two rows left are the
      // built-in "en" and "es".
      EXPECT_TRUE(catalog_rows(f.view()).size() == 2u && catalog_rows(f.view())[0].code == "en");
      EXPECT_FALSE(find_dictionary_files(f.view(), "fr"));
      // The marker is well-formed JSON and differs from a good one only in the bad name. The short
      // digests are not the cause of the refusal, as InstalledMarker reads back "aa" and "bb".
      write_file(f.data / "fr/meta.json",
                 installed_meta_text({"1", aff ? name : "fr.aff", aff ? "fr.dic" : name, "a", "b"}));
      EXPECT_FALSE(read_installed_meta(f.data / "fr"));
    }
  }
  // Both file names are plain here, so the code alone makes the entry unusable.
  CatalogEntry bad_code = entry("../fr", "1", "fr");
  EXPECT_FALSE(is_usable_catalog_entry(bad_code));
  // Dots, hyphens and underscores are fine inside a name; the refused ".hidden" above differs by
  // its leading dot.
  for (std::string name : {"de_DE.aff", "sr-Latn.dic", "de_DE_frami.aff", "en.GB.dic"}) EXPECT_TRUE(is_plain_file_name(name)) << name;
  // A usable entry of the same code after a refused one is the one found.
  f.catalog = {CatalogEntry{"fr", "x", "../fr.aff", "fr.dic", "GPL", "1", "fr", "a", "d", 1}, entry("fr", "2", "fr")};
  // ASSERT rather than EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(find_catalog_entry(&f.catalog, "fr"), nullptr);
  EXPECT_EQ(find_catalog_entry(&f.catalog, "fr")->version, "2");
}

TEST(InstalledMarker, ExactTextAndStrictReading) {
  const InstalledMeta meta{"1.2", "x.aff", "x.dic", "aa", "bb"};
  // The text is pinned byte for byte: two spaces of indent, a fixed key order and no line break at
  // the end.
  EXPECT_EQ(installed_meta_text(meta),
            "{\n  \"version\": \"1.2\",\n  \"aff\": \"x.aff\",\n  \"dic\": \"x.dic\",\n  \"aff_sha256\": \"aa\",\n"
            "  \"dic_sha256\": \"bb\"\n}");
  TempDir dir;
  write_file(dir / "meta.json", installed_meta_text(meta));
  EXPECT_EQ(read_installed_meta(dir.path()), meta);
  // In order: a missing key, a repeated key, a number where text is due, an array instead of an
  // object, and a text that is cut off.
  for (std::string bad : {R"({"version":"1","aff":"a","dic":"d","aff_sha256":"x"})",
                          R"({"version":"1","version":"2","aff":"a","dic":"d","aff_sha256":"x","dic_sha256":"y"})",
                          R"({"version":1,"aff":"a","dic":"d","aff_sha256":"x","dic_sha256":"y"})", "[]", "{"}) {
    write_file(dir / "meta.json", bad);
    EXPECT_FALSE(read_installed_meta(dir.path())) << bad;
  }
  // Strictness covers the known keys only; an unknown key is passed over.
  write_file(dir / "meta.json", R"({"extra":0,"version":"1","aff":"a","dic":"d","aff_sha256":"x","dic_sha256":"y"})");
  EXPECT_TRUE(read_installed_meta(dir.path()));
}

TEST(DictionaryCatalogue, LanguagesAndRows) {
  Folders f;
  auto langs = installed_languages(f.view());
  // "es" is listed although the tree has no files for it, so built-in languages appear without
  // their files being looked for.
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[0].code, "en");
  EXPECT_EQ(langs[0].label, "English");
  EXPECT_EQ(langs[0].version, "bundled-en-1.0");
  EXPECT_TRUE(langs[0].bundled);
  EXPECT_FALSE(langs[0].downloaded);
  EXPECT_TRUE(langs[0].update_available);  // the catalogue offers "9"
  EXPECT_EQ(langs[1].label, "Spanish");
  // No catalogue entry exists for "es", so there is no version to compare with.
  EXPECT_FALSE(langs[1].update_available);

  // The built-in marker's version wins over the fallback.
  write_file(f.builtin / "es/meta.json", installed_meta_text({"2020", "es_ANY.aff", "es_ANY.dic", "", ""}));
  EXPECT_EQ(builtin_version(f.view(), "es"), "2020");

  f.download("de", "2", "de_DE");
  f.download("zz", "1", "zz");      // no catalogue entry: labelled with its code
  fs::create_directories(f.data / "broken");  // no marker: invisible
  langs = installed_languages(f.view());
  // These are "de", "en", "es" and "zz". The folder "broken" adds nothing.
  ASSERT_EQ(langs.size(), 4u);
  EXPECT_EQ(langs[0].code, "de");
  EXPECT_EQ(langs[0].label, "de name");
  EXPECT_FALSE(langs[0].update_available);  // the first "de" entry wins
  EXPECT_EQ(langs[3].label, "zz");

  auto rows = catalog_rows(f.view());
  ASSERT_EQ(rows.size(), 4u);  // de, de, en from the catalogue, es from the built-in rows
  EXPECT_EQ(rows[0].code, "de");
  EXPECT_TRUE(rows[0].downloaded);
  EXPECT_EQ(rows[0].installed_version, "2");
  EXPECT_FALSE(rows[0].update_available);
  // The second "de" entry keeps its own row and version 3, although version 2 is the one
  // installed.
  EXPECT_EQ(rows[1].version, "3");
  EXPECT_EQ(rows[2].code, "en");
  EXPECT_TRUE(rows[2].bundled);
  EXPECT_TRUE(rows[2].update_available);
  EXPECT_EQ(rows[2].installed_version, "bundled-en-1.0");
  EXPECT_EQ(rows[3].code, "es");
  // "es" comes from the built-in rows, which have no licence or size to show, so both stay at
  // their empty values.
  EXPECT_EQ(rows[3].license, "");
  EXPECT_EQ(rows[3].size_bytes, 0u);
  EXPECT_TRUE(rows[3].installed);
  EXPECT_EQ(rows[3].installed_version, "2020");

  auto status = dictionary_status(f.view(), "de");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->downloaded);
  // "fr" is neither built in nor downloaded and has no status at all, while "en" has one that says
  // it is not downloaded.
  EXPECT_FALSE(dictionary_status(f.view(), "fr"));
  EXPECT_FALSE(dictionary_status(f.view(), "en")->downloaded);

  // Without a catalogue: only the built-in rows, nothing to update.
  rows = catalog_rows(f.view(false));
  // The downloaded "de" and "zz" add no rows of their own; without a catalogue just "en" and "es"
  // remain.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].update_available);
}

}  // namespace
}  // namespace velmora::spelling
