#include "velmora/import-service/xml_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::import_service {
namespace {

// Events as one line each: "<a>", "</a>", "<a/>", "'text'", or "error: message".
std::string events(std::string_view input, bool strict) {
  XmlReader reader(input, XmlOptions{strict});
  std::string out;
  for (int guard = 0; guard < 1000; ++guard) {
    auto e = reader.next();
    if (!e) return out + "error: " + e.error().message;
    switch (e->kind) {
      case XmlEventKind::start: out += "<" + std::string(e->name) + ">"; break;
      case XmlEventKind::end: out += "</" + std::string(e->name) + ">"; break;
      case XmlEventKind::empty: out += "<" + std::string(e->name) + "/>"; break;
      case XmlEventKind::text: out += "'" + e->text + "'"; break;
      case XmlEventKind::eof: return out;
    }
  }
  return out + "(no end)";
}

TEST(XmlReader, EventsInStrictAndLaxModes) {
  struct Case {
    const char* input;
    bool strict;
    const char* expected;
  } cases[] = {
      {"<a><b>x</b></a>", true, "<a><b>'x'</b></a>"},
      {"<a><b>x</a>", true, "<a><b>'x'error: mismatched end tag: expected </b>, found </a>"},
      {"<a><b>x</a>", false, "<a><b>'x'</a>"},
      {"</a>", true, "error: unexpected end tag </a>"},
      {"</a>", false, "</a>"},
      {"<w:p><w:br/><hr /></w:p>", true, "<w:p><w:br/><hr/></w:p>"},
      {"<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY x \"y\">]><!-- c --><a><![CDATA[<z>]]></a>",
       true, "<a></a>"},
      {"<p>&amp;&lt;&gt;&quot;&apos;</p>", true, "<p>'&<>\"''</p>"},
      {"<p>&#8217;&#x2019;&#X41;</p>", true, "<p>'\u2019\u2019A'</p>"},
      {"<p>a & b</p>", true, "<p>error: unterminated entity reference"},
      {"<p>a & b</p>", false, "<p>'a & b'</p>"},
      {"<p>&nbsp;&eacute;&hellip;</p>", true, "<p>error: unknown entity &nbsp;"},
      {"<p>&nbsp;&eacute;&hellip;&zzz;</p>", false, "<p>'\u00A0\u00E9\u2026&zzz;'</p>"},
      {"<p>&#0;</p>", true, "<p>error: invalid character reference &#0;"},
      {"<p>&#xD800;</p>", false, "<p>'&#xD800;'</p>"},
      {"<p>1 < 2</p>", false, "<p>'1 < 2'</p>"},
      {"<p>1 < 2</p>", true, "<p>'1 'error: invalid tag name"},
      {"<input disabled>", false, "<input>"},
      {"<input disabled>", true, "error: attribute without value: disabled"},
      {"<a href='x'", false, "error: unclosed start tag"},
      {"<!-- open", true, "error: unclosed comment"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(events(c.input, c.strict), c.expected) << c.input << (c.strict ? " strict" : " lax");
  }
}

TEST(XmlReader, AttributesAreRawAndNamesSplitAtTheFirstColon) {
  XmlReader reader("<w:pStyle w:val=\"Heading&amp;1\" val='x' w:val='second'/>", XmlOptions{true});
  auto e = reader.next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, XmlEventKind::empty);
  EXPECT_EQ(xml_local_name(e->name), "pStyle");
  EXPECT_EQ(xml_attribute(*e, "w:val"), "Heading&amp;1");
  EXPECT_EQ(xml_attribute(*e, "val"), "x");
  EXPECT_EQ(xml_attribute(*e, "id"), std::nullopt);
  EXPECT_EQ(xml_local_name("a:b:c"), "b:c");
  EXPECT_EQ(xml_local_name("p"), "p");
}

}  // namespace
}  // namespace velmora::import_service
