// The web score's page: macros of the template replaced by their texts.
#include "audio/export/web/web_page.h"

#include <array>
#include <cstring>

namespace {

// Fills the template with one replacement pass per macro over the same string, so a later pass
// also scans the text put in by earlier ones. The title and file name are therefore escaped before
// the first pass. Within a pass the search resumes behind the inserted text, so a text containing
// its own macro cannot loop.
void ReplaceAll(std::string* page, const char* macro, const std::string& text) {
  const size_t length = std::strlen(macro);
  size_t at = 0;
  while ((at = page->find(macro, at)) != std::string::npos) {
    page->replace(at, length, text);
    at += text.size();
  }
}

}  // namespace

std::string EscapeHtmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // A title "$DATA$" becomes "&#36;DATA&#36;", which the later data pass doesn't match.
      case '$': out += "&#36;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string ReplaceTlvWebMacros(std::string page, const TlvWebPageMacros& macros) {
  const std::string title = EscapeHtmlText(macros.title);
  const std::string fileName = EscapeHtmlText(macros.fileName);
  const std::array<std::pair<const char*, const std::string*>, 7> order{{
      {"$SCRIPT$", &macros.script},
      {"$SCRIPTURL$", &macros.scriptUrl},
      {"$TITRE$", &title},
      {"$TITLE$", &title},
      {"$FILENAME$", &fileName},
      {"$ID$", &macros.pageId},
      {"$DATA$", &macros.data},
  }};
  for (const auto& [macro, text] : order) ReplaceAll(&page, macro, *text);
  return page;
}
