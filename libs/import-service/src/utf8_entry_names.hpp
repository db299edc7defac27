// libarchive gives an entry's name in the character set of the locale, and no name at all for a
// UTF-8 name that the C locale cannot hold: in such a locale a chapter or picture named with an
// accent would never be found. While one of these is alive the calling thread's character type
// is UTF-8 (the other categories stay), so entries are compared under the UTF-8 names that the
// package's own files use. In a UTF-8 locale it does nothing.
#pragma once

#include <locale.h>

namespace velmora::import_service {

class Utf8EntryNames {
 public:
  Utf8EntryNames();
  ~Utf8EntryNames();
  Utf8EntryNames(const Utf8EntryNames&) = delete;
  Utf8EntryNames& operator=(const Utf8EntryNames&) = delete;

 private:
  locale_t utf8_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace velmora::import_service
