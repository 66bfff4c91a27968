// The recognition messages of a document (document->messages): what went
// wrong where on which page, for the page view and the job's report.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

constexpr int kMessageTextSize = 256;

// Kind 3: a symbol found no bar.
constexpr int16_t kMessageSymbolWithoutBar = 3;

// Plain bytes: the list is freed as one block.
struct RecognitionMessage {
  int16_t kind;
  int32_t pageIndex;
  float x, y;
  char text[kMessageTextSize];  // UTF-8, cut at a character
};

long CountDocumentMessages(Handle messages);
inline RecognitionMessage* MessageAt(Handle messages, long index) {
  return reinterpret_cast<RecognitionMessage*>(*messages) + index;
}
// False when the list could not grow.
bool AddDocumentMessage(PDFDocument* document, int16_t kind, int32_t pageIndex, float x, float y, const char* text);
// Removes the page's messages of that kind (every page's with -1).
void RemoveDocumentMessages(PDFDocument* document, int32_t pageIndex, int16_t kind);
