// The web score's page: the template with the player script and the data
// file embedded as Base64 in place of its macros.
#pragma once

#include <string>

// What each macro of the template stands for. The script and the data come
// Base64-encoded (the script in lines of 76 characters ended by CR LF, the
// data in one line); the title and the file name are plain text.
struct TlvWebPageMacros {
  std::string script;     // "$SCRIPT$"
  std::string scriptUrl;  // "$SCRIPTURL$"
  std::string title;      // "$TITRE$", "$TITLE$"
  std::string fileName;   // "$FILENAME$"
  std::string pageId;     // "$ID$", "%08lx"
  std::string data;       // "$DATA$"
};

// Replaces every occurrence of each macro, in the order "$SCRIPT$",
// "$SCRIPTURL$", "$TITRE$", "$TITLE$", "$FILENAME$", "$ID$", "$DATA$".
// The title and the file name go in as HTML text: markup characters and
// '$' are written as character references, so that a document's title can
// neither add markup to the page nor be taken for a later macro.
std::string ReplaceTlvWebMacros(std::string page, const TlvWebPageMacros& macros);

// Text as HTML character data and attribute value.
std::string EscapeHtmlText(const std::string& text);
