// A small XML pull tokenizer for the import readers. Strict mode (DOCX) requires end tags to
// match their start tags and only the XML references; lax mode (HTML, EPUB, Scrivener) accepts
// mismatched end tags, attributes without values, a bare "&" and the HTML5 named entities, and
// reads the content of a script or style element as raw text up to its end tag, as HTML does.
// Works over a borrowed text; one reader per thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::import_service {

struct XmlAttribute {
  std::string_view key;
  std::string_view value;  // raw: references are left as they are
};

enum class XmlEventKind { start, end, empty, text, eof };

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::eof;
  std::string_view name;                 // start, end, empty
  std::vector<XmlAttribute> attributes;  // start, empty
  std::string text;                      // text: character data with references replaced
};

struct XmlError {
  std::size_t offset = 0;
  std::string message;
};

struct XmlOptions {
  bool strict = true;
};

class XmlReader {
 public:
  // A leading UTF-8 byte-order mark is the encoding's signature, not text, and is passed over.
  XmlReader(std::string_view input, XmlOptions options)
      : input_(input), options_(options), pos_(input.starts_with("\xEF\xBB\xBF") ? 3 : 0) {}
  // The next event; eof at the end (again on every later call). Comments, CDATA sections,
  // processing instructions, declarations and the document type give no event.
  std::expected<XmlEvent, XmlError> next();

 private:
  std::expected<void, XmlError> read_text(std::string& out);
  std::expected<bool, XmlError> read_markup(XmlEvent& event);
  XmlError error(std::string message) const { return XmlError{pos_, std::move(message)}; }

  std::string_view input_;
  XmlOptions options_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
  std::string_view raw_element_;  // lax: the open script or style, whose content is one raw text
};

// Replaces the XML references (and, in lax mode, the HTML5 named entities) in `raw`.
std::expected<std::string, XmlError> decode_xml_text(std::string_view raw, bool strict);

// The part of an element name after the first ":", or the whole name.
std::string_view xml_local_name(std::string_view name);

// The value of the first attribute keyed exactly `key`, as lossy UTF-8, references left alone.
std::optional<std::string> xml_attribute(const XmlEvent& element, std::string_view key);

}  // namespace velmora::import_service
