// The recognition messages of a document (document->messages): what went
// wrong where on which page, for the page view and the job's report. Each
// is pinned to a point of a page, where the view shows a 32-point marker.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

constexpr int kMessageTextSize = 256;
// The side of a message's marker square, in page coordinates.
constexpr float kMessageMarkerSide = 32;

// Kind 3: a symbol found no bar.
constexpr int16_t kMessageSymbolWithoutBar = 3;

// Plain bytes: the list is freed as one block.
struct RecognitionMessage {
  int16_t kind;
  int32_t pageIndex;
  float x, y;  // the marker's top-left corner
  char text[kMessageTextSize];  // UTF-8, cut at a character; empty for none
  int32_t object;  // the element the message is about, as the pass gives it
};

long CountDocumentMessages(Handle messages);
inline RecognitionMessage* MessageAt(Handle messages, long index) {
  return reinterpret_cast<RecognitionMessage*>(*messages) + index;
}
// Appends a message (no text when text is null) and logs it; kinds 2 and 4
// are listed but not counted. False when the list could not grow.
bool AddDocumentMessage(PDFDocument* document, int16_t kind, int32_t pageIndex, float x, float y, const char* text,
                        int32_t object = 0);
// The number of messages added whose kind is neither 2 nor 4.
long CountReportedMessages(PDFDocument* document);
// Removes one message; the others keep their order.
void RemoveDocumentMessage(PDFDocument* document, long index);
// Removes the page's messages of that kind (every page's when the page is
// negative).
void RemoveDocumentMessages(PDFDocument* document, int32_t pageIndex, int16_t kind);
// Removes every message of a page, before it is recognised again.
void RemovePageMessages(PDFDocument* document, int32_t pageIndex);
// Frees the list; document->messages becomes null.
void DisposeDocumentMessages(PDFDocument* document);
long CountPageMessages(PDFDocument* document, int32_t pageIndex);
// The first message of the page whose marker holds the point (edges
// included), with its marker in marker; null when none.
RecognitionMessage* FindObjectMessage(PDFDocument* document, int32_t pageIndex, float x, float y,
                                      FloatRect* marker);
