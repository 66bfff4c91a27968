// The web score's page: each macro replaced at every occurrence, in the
// export's order, and the document's texts kept as text.
#include <gtest/gtest.h>

#include <string>

#include "audio/export/web/web_page.h"

namespace web_page_test {

TlvWebPageMacros Macros() {
  TlvWebPageMacros m;
  m.script = "c2NyaXB0\r\n";
  m.scriptUrl = "http://example.invalid/cgi-bin/js.pl?tlvweb";
  m.title = "Im Monat Mai";
  m.fileName = "Dichterliebe01";
  m.pageId = "0badcafe";
  m.data = "VGx2d2Vi";
  return m;
}

TEST(WebPage, ReplacesEveryMacro) {
  struct Case {
    const char* page;
    const char* expected;
  };
  const Case cases[] = {
      {"<script>$SCRIPT$</script>$SCRIPT$", "<script>c2NyaXB0\r\n</script>c2NyaXB0\r\n"},
      {"$SCRIPTURL$|$SCRIPT$", "http://example.invalid/cgi-bin/js.pl?tlvweb|c2NyaXB0\r\n"},
      {"<title>$TITLE$</title><h1>$TITRE$</h1>", "<title>Im Monat Mai</title><h1>Im Monat Mai</h1>"},
      {"$FILENAME$.$ID$.$DATA$", "Dichterliebe01.0badcafe.VGx2d2Vi"},
      {"no macro, $ alone, $UNKNOWN$", "no macro, $ alone, $UNKNOWN$"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceTlvWebMacros(c.page, Macros()), c.expected) << c.page;
}

// A title that holds markup or a later macro's name stays the text it is.
TEST(WebPage, DocumentTextsStayText) {
  struct Case {
    const char* title;
    const char* fileName;
    const char* expected;
  };
  const Case cases[] = {
      {"<img src=x onerror=alert(1)>", "a&b", "&lt;img src=x onerror=alert(1)&gt;|a&amp;b|VGx2d2Vi"},
      {"$DATA$ and $ID$", "$FILENAME$", "&#36;DATA&#36; and &#36;ID&#36;|&#36;FILENAME&#36;|VGx2d2Vi"},
      {"\"quoted\" 'single'", "x", "&quot;quoted&quot; &#39;single&#39;|x|VGx2d2Vi"},
      {"Im wundersch\xC3\xB6nen Monat Mai", "y", "Im wundersch\xC3\xB6nen Monat Mai|y|VGx2d2Vi"},
  };
  for (const Case& c : cases) {
    TlvWebPageMacros m = Macros();
    m.title = c.title;
    m.fileName = c.fileName;
    EXPECT_EQ(ReplaceTlvWebMacros("$TITLE$|$FILENAME$|$DATA$", m), c.expected) << c.title;
  }
}

}  // namespace web_page_test
