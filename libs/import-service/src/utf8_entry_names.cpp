/*
 * Switches the calling thread to a UTF-8 character type and back.
 */
#include "utf8_entry_names.hpp"

#include <langinfo.h>

#include <string_view>

namespace velmora::import_service {

Utf8EntryNames::Utf8EntryNames() {
  if (std::string_view(nl_langinfo(CODESET)) == "UTF-8") return;
  locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
  if (base == static_cast<locale_t>(0)) return;
  // On success newlocale takes over base, so only the failure path frees it.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
  if (utf8 == static_cast<locale_t>(0)) {
    freelocale(base);  // no UTF-8 locale here: names stay as the locale gives them
    return;
  }
  utf8_ = utf8;
  previous_ = uselocale(utf8);
}

Utf8EntryNames::~Utf8EntryNames() {
  if (utf8_ == static_cast<locale_t>(0)) return;
  // The old locale returns first, because a locale still in use must not be freed.
  uselocale(previous_);
  freelocale(utf8_);
}

}  // namespace velmora::import_service
