// The document's title, composer and lyricist from the work, the movement
// and the creators of a MusicXML score.
#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "toolbox/core/text_charsets.h"

namespace {

// A slot keeps at most 1022 bytes, cut between two characters.
void SetTitleText(DocumentTitle* title, const char* text) {
  if (!text) return;
  const size_t n = Utf8PrefixLength(text, std::strlen(text), kDocumentTitleSize - 2);
  std::memcpy(title->text, text, n);
  title->text[n] = 0;
}

const MusicXMLNode* FirstMatch(const MusicXMLRoot* tree, const char* path) {
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree, path, &count);
  const MusicXMLNode* first = count > 0 ? found[0] : nullptr;
  if (found) DisposePtr(found);
  return first;
}

}  // namespace

void ReadIdentification(const MusicXMLRoot* tree, MusicDocument* document) {
  DocumentTitle& title = document->titles[0];
  DocumentTitle& composer = document->titles[1];
  DocumentTitle& lyricist = document->titles[2];
  if (const MusicXMLNode* work = FirstMatch(tree, "@work"))
    for (int32_t i = 0; i < work->childCount; ++i)
      if (std::strcmp(work->children[i]->name, "work-title") == 0 && work->children[i]->text)
        SetTitleText(&title, work->children[i]->text);
  if (!title.text[0])
    if (const MusicXMLNode* movement = FirstMatch(tree, "@movement-title")) SetTitleText(&title, movement->text);
  const MusicXMLNode* identification = FirstMatch(tree, "@identification");
  for (int32_t i = 0; identification && i < identification->childCount; ++i) {
    const MusicXMLNode* creator = identification->children[i];
    if (std::strcmp(creator->name, "creator") != 0) continue;
    const char* type = GetXMLAttr(creator, "type");
    // Only "composer" and "poet" name a slot; a "lyricist" creator is not read.
    if (!type || std::strcmp(type, "composer") == 0) SetTitleText(&composer, creator->text);
    else if (std::strcmp(type, "poet") == 0) SetTitleText(&lyricist, creator->text);
  }
}
