// Credits of a MusicXML score: each credit's words become a text page
// object placed on its page, and a credit on the first page of music that
// repeats one of the document's titles gives that title its style and
// place instead.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/layout/layout_units.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Tests the first character alone, and a null string gives false.
bool StartsNumber(const char* s) { return s && ((*s >= '0' && *s <= '9') || *s == '-' || *s == '+'); }

// Copies the object's bytes up to the first zero or the end of the handle, whichever comes first,
// so the data needs no terminator. An object without data gives an empty string.
std::string PageObjectText(Partition score, int index) {
  const PageObject& object = PageObjects(score)[index];
  if (!object.data || GetHandleSize(object.data) <= 0) return "";
  const char* bytes = *object.data;
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(GetHandleSize(object.data))));
}

// Stores the text with its closing zero, so "abc" takes 4 bytes. On false the text has not been
// stored, and ReadCredits then deletes the object.
bool SetPageObjectText(Partition score, int index, const std::string& text) {
  Handle data = PageObjects(score)[index].data;
  const Size size = static_cast<Size>(text.size() + 1);
  SetHandleSize(data, size);
  if (MemError() != noErr) return false;
  // The handle is dereferenced here, after the resize, because resizing may move its block.
  std::memcpy(*data, text.c_str(), static_cast<size_t>(size));
  return true;
}

// One credit-words element: its text in its own format.
struct CreditRun {
  std::string text;
  FontSpec font;
};

// Reads the words; the first give the page object its font, and every
// words element its rotation.
void ReadCreditWords(MusicDocument* document, int index, const MusicXMLNode* words, std::vector<CreditRun>* runs) {
  // Empty words add no run, so the first words that have text are the ones that set the object's
  // font.
  if (!words->text || !words->text[0]) return;
  XMLTextFormat format;
  RGBColor colour{0, 0, 0};
  float rotation = 0;
  ReadTextFormat(words, &format, &colour, &rotation);
  PageObject& object = PageObjects(document->currentScore)[index];
  // Each words element with text overwrites this, so the last one decides the rotation of the
  // whole object.
  object.rotation = rotation;
  FontSpec font;
  font.font = format.font;
  // The high bit is a flag kept beside the face bits. The style entries and the measuring code
  // mask it off with 0x7F before they use the face.
  font.style = static_cast<uint8_t>(format.face | 0x80);
  font.size = ScaleImportedFontSize(format.size);
  font.color = colour;
  // No run has been stored yet, which marks these as the first words with text.
  if (runs->empty()) {
    object.font = font;
    object.fontFlags = 0x80;  // UTF-8
  }
  runs->push_back(CreditRun{words->text, font});
}

// The runs as one styled text: plain when they share one format.
std::string StyledCreditText(const std::vector<CreditRun>& runs) {
  std::string plain;
  bool oneFormat = true;
  for (const CreditRun& run : runs) {
    plain += run.text;
    const FontSpec& a = run.font;
    const FontSpec& b = runs[0].font;
    // Every run is compared with the first one in font, style, size and all three colour parts;
    // one difference is enough to need styles.
    oneFormat = oneFormat && a.font == b.font && a.style == b.style && a.size == b.size &&
                a.color.red == b.color.red && a.color.green == b.color.green && a.color.blue == b.color.blue;
    // A style names its font: without an installed font of that number the
    // text stays plain in the first words' format.
    if (!LookUpFontName(a.font == 1 ? 3 : a.font)) oneFormat = true;
  }
  if (oneFormat) return plain;
  // Each run gets its own style entry, even if two runs look alike. There is one span more than
  // there are runs, for the closing entry.
  std::vector<StyleEntry> styles(runs.size());
  std::vector<StyleRun> spans(runs.size() + 1);
  // Counts bytes, not characters, to match the offsets of the joined UTF-8 text.
  int32_t at = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    FontInfo info{};
    FetchFontInfo(runs[i].font.font, runs[i].font.size, &info);
    // The entry's line height is the sum of ascent, descent and leading of this run's own font and
    // size.
    styles[i] = StyleEntry{1, static_cast<float>(info.ascent + info.descent + info.leading),
                           static_cast<float>(info.ascent), runs[i].font.font,
                           static_cast<uint8_t>(runs[i].font.style & 0x7F), static_cast<float>(runs[i].font.size),
                           runs[i].font.color};
    spans[i] = StyleRun{at, static_cast<int16_t>(i)};
    at += static_cast<int32_t>(runs[i].text.size());
  }
  // The closing span lies one past the end of the text and has style -1. Runs of 2 and 3 bytes
  // start at 0 and 2, and the closing span is at 6.
  spans[runs.size()] = StyleRun{at + 1, -1};
  // The record points into the two vectors and owns nothing, so both must outlive the call that
  // writes the header.
  StyleRecord record{static_cast<int16_t>(runs.size()), static_cast<int16_t>(runs.size()), styles.data(), nullptr, 0,
                     1.0f, nullptr, spans.data()};
  StyledTextAtPoints points;
  Handle header = WriteStyledTextHeader(&record, nullptr);
  // The header's bytes are copied before its handle is disposed of. Without a header the result is
  // just the plain text.
  std::string text = header ? std::string(*header, static_cast<size_t>(GetHandleSize(header))) : "";
  if (header) DisposeHandle(header);
  return text + plain;
}

// The widest line and the height of the text's lines, in millimetres.
void MeasureCreditBox(const std::string& text, const FontSpec& font, float* width, float* height, float* ascent) {
  // The whole text is measured in one font, even if its runs differ; ReadCredits passes the
  // object's font, which is that of the first words.
  MeasuringPort port;
  TextState saved;
  // Font, size and face are changed below, so the current state is saved here and put back once
  // the last line is measured.
  SaveTextState(&saved);
  TextFont(font.font);
  TextSize(font.size);
  TextFace(static_cast<uint8_t>(font.style & 0x7F));
  FontInfo info{};
  FetchFontInfo(font.font, font.size, &info);
  int lines = 0;
  int widest = 0;
  size_t at = 0;
  // The test includes the end of the text, so an empty text counts as one line and a closing line
  // break adds an empty line: "a" and a line feed make two lines.
  while (at <= text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    widest = std::max<int>(widest, TextWidth(text.c_str(), static_cast<int32_t>(at), static_cast<int32_t>(end - at), false));
    ++lines;
    // A carriage return followed by a line feed is one break; without this step the pair would
    // count an extra line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    at = end + 1;
  }
  RestoreTextState(&saved);
  // Points measured at 72 per inch; ten units per millimetre at 254.
  const float toMillimetres = 254.0f / 72.0f * 0.1f;
  *width = widest * toMillimetres;
  *height = static_cast<float>(lines) * (info.ascent + info.descent + info.leading) * toMillimetres;
  *ascent = info.ascent * toMillimetres;
}

// Turns millimetres into the tenths a Rect holds, dropping the fraction: 12.34 becomes 123. The
// clamp comes before the cast because a value outside 16 bits could not be converted.
int16_t Tenths(float millimetres) {
  const float v = millimetres * 10.0f;
  return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

// Turns the anchor point of the words into the box's top left corner. With x 100 and width 40,
// left is 100 by default, 60 when justify is -1 (the point is the right edge) and 80 when it is 1
// (the point is the centre).
void PlaceCreditBox(float x, float y, float width, float height, float ascent, int16_t justify, int16_t valign,
                    float* left, float* top) {
  *left = x;
  if (justify == -1) *left = x - width;
  if (justify == 1) *left = x - width / 2;
  *top = y;
  // The point stands at the box's top by default, at its middle for 1, at its bottom for 2 and on
  // the first line's baseline for 3. Vertical positions grow downwards, so each case moves the top
  // up.
  if (valign == 1) *top = y - height / 2;
  if (valign == 2) *top = y - height;
  if (valign == 3) *top = y - ascent;
}

// Makes the page object first, fills it from the words, then measures the stored text to place its
// box. The object is deleted again if it gets no text.
void ReadCredits(MusicDocument* document, const MusicXMLNode* credit) {
  if (!document || !document->currentScore || !credit) return;
  Partition score = document->currentScore;
  const char* pageText = GetXMLAttr(credit, "page");
  const bool pageGiven = StartsNumber(pageText) && GetXMLAttrInt(credit, "page") != kXMLMissingInt;
  const MusicXMLNode* firstWords = FindXMLChild(credit, "credit-words", 0);
  // A credit without words makes no text object; it is handed to the picture reader if it has an
  // image.
  if (!firstWords) {
    if (FindXMLChild(credit, "credit-image", 0)) ReadCreditImage(document, credit);
    return;
  }
  const int index = NewPageObject(document, kPageObjectText);
  if (index < 0) return;
  std::vector<CreditRun> runs;
  // Children are fetched by their rank among the credit-words until one is missing, so the runs
  // keep the order of the file.
  for (int32_t n = 0;; ++n) {
    const MusicXMLNode* words = FindXMLChild(credit, "credit-words", n);
    if (!words) break;
    ReadCreditWords(document, index, words, &runs);
  }
  // Covers both words without any text and a failed resize; deleting the object keeps an empty one
  // off the page.
  if (runs.empty() || !SetPageObjectText(score, index, StyledCreditText(runs))) {
    DeletePageObject(score, index);
    return;
  }
  // The stored bytes may begin with a style header, so the plain text is taken out of them for
  // measuring.
  const std::string text = GetStyledTextPlainText(PageObjectText(score, index).c_str());
  int32_t page = 0;
  if (pageGiven) {
    // Pages count from 1 in the file and from 0 here, so page 1 becomes 0. The credit's own number
    // comes before that of its first words.
    page = GetXMLAttrInt(credit, "page") - 1;
  } else if (GetXMLAttrInt(firstWords, "page") != kXMLMissingInt) {
    page = GetXMLAttrInt(firstWords, "page") - 1;
  }
  // A page of 0 in the file would give -1 and is raised to 0; the upper limit is what the object's
  // 16-bit page can hold.
  page = std::clamp<int32_t>(page, 0, INT16_MAX);
  XMLTextFormat format;
  // Alignment and position come from the first credit-words element for the whole box, however
  // many follow.
  ReadTextFormat(firstWords, &format, nullptr, nullptr);
  float x = 0, y = 0;
  ReadCreditPosition(page, firstWords, &x, &y);
  PageObject& object = PageObjects(score)[index];
  float width = 0, height = 0, ascent = 0;
  MeasureCreditBox(text, object.font, &width, &height, &ascent);
  float left = 0, top = 0;
  PlaceCreditBox(x, y, width, height, ascent, format.justify, format.valign, &left, &top);
  PageObject& placed = PageObjects(score)[index];
  placed.page = static_cast<int16_t>(page);
  // The sides go in the order top, left, bottom, right, each in tenths of a millimetre.
  placed.position = Rect{Tenths(top), Tenths(left), Tenths(top + height), Tenths(left + width)};
  // The field is unsigned, so right alignment, -1, is stored as 255. MatchTitleCredit tests for
  // that same value.
  placed.justification = format.justify == -1 ? 255 : static_cast<uint8_t>(format.justify);
  placed.credit = 1;
  placed.flags[0] = placed.flags[1] = 1;
}

void ReadAllCredits(MusicDocument* document, const MusicXMLRoot* tree) {
  int32_t count = 0;
  // The query hands over an array that is freed below; the nodes it points to are not freed here.
  MusicXMLNode** credits = QueryXMLTree(tree, "@credit", &count);
  for (int32_t i = 0; i < count; ++i) ReadCredits(document, credits[i]);
  if (credits) DisposePtr(credits);
}

// On a match the title takes over the credit's look and place, and the caller then deletes the
// page object. On false the title is unchanged.
bool MatchTitleCredit(MusicDocument* document, int index, DocumentTitle* title) {
  Partition score = document->currentScore;
  const std::string text = PageObjectText(score, index);
  // An empty title matches nothing; otherwise the plain texts must be equal byte for byte, case
  // included.
  if (!title->text[0] || std::strcmp(GetStyledTextPlainText(text.c_str()), title->text) != 0) return false;
  const PageObject& object = PageObjects(score)[index];
  std::strncpy(title->text, GetStyledTextPlainText(text.c_str()), kDocumentTitleSize - 1);
  title->text[kDocumentTitleSize - 1] = 0;
  title->justification = object.justification;
  title->font = object.font;
  title->rotation = object.rotation;
  const ImportPageLayout& layout = gImportPageLayout;
  // The distance below the top margin is held to at most 50, while a credit above the margin keeps
  // its negative distance.
  const int32_t v = std::min<int32_t>(object.position.top - layout.topMargin, 50);
  int32_t h = object.position.left - layout.leftMargin;
  const int32_t boxWidth = object.position.right - object.position.left;
  // Each alignment measures from its own reference. Right: the box's right edge less the page
  // width, so an edge at 1900 on a page of 2100 gives -200. Centred: the box's middle less the
  // page's middle, so a box from 900 to 1300 gives 1100 - 1050 = 50. Left keeps the distance from
  // the left margin.
  if (object.justification == 255) h = object.position.left - layout.pageWidth + boxWidth;
  else if (object.justification != 0) h = (object.position.left + object.position.right) / 2 - layout.pageWidth / 2;
  title->vOffset[0] = title->vOffset[1] = static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
  title->hOffset[0] = title->hOffset[1] = static_cast<int16_t>(std::clamp<int32_t>(h, INT16_MIN, INT16_MAX));
  return true;
}

// Needs the credits to be read and placed already, since it compares their text, page and
// position.
void MergeTitleCredits(MusicDocument* document) {
  if (!document || !document->currentScore) return;
  Partition score = document->currentScore;
  // The index moves on only when nothing was deleted, so the object that takes a deleted one's
  // place is looked at too.
  for (int i = 0; i < PageObjectCount(score);) {
    const PageObject& object = PageObjects(score)[i];
    bool matched = false;
    // The search stops at the first title that matches, so one credit fills at most one title.
    if (object.kind == kPageObjectText && object.page == document->reservedPages)
      for (DocumentTitle& title : document->titles)
        if ((matched = MatchTitleCredit(document, i, &title))) break;
    if (matched) DeletePageObject(score, i);
    else ++i;
  }
}
