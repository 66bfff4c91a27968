// The recognition messages of a document: problems the user can see on the
// page (bar durations, note heads, slurs, tuplets, tablature), each with
// its page, kind, value, position and text.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

struct RecognitionMessage {
  int32_t pageIndex;
  int16_t kind;
  int32_t value;
  float x, y;
  char text[256];
};

long CountRecognitionMessages(Handle messages);
inline RecognitionMessage* RecognitionMessageAt(Handle messages, long index) {
  return reinterpret_cast<RecognitionMessage*>(*messages) + index;
}
// Appends a message (the text cut to fit) and logs "Page #%ld %s".
void AddDocumentMessage(PDFDocument* document, int32_t pageIndex, int16_t kind, int32_t value, float x, float y,
                        const char* text);
// Removes the page's messages of that kind (every page's when pageIndex
// is -1).
void RemoveDocumentMessages(PDFDocument* document, int32_t pageIndex, int16_t kind);
// Removes every message of the page.
void RemoveObjectMessages(PDFDocument* document, int32_t pageIndex);
