// The recognition messages of a document.
#include "recognition/records/document_messages.h"

#include <cstring>

#include "recognition/records/staff_records.h"

long CountDocumentMessages(Handle messages) { return CountHandleRecords(messages, sizeof(RecognitionMessage)); }

bool AddDocumentMessage(PDFDocument* document, int16_t kind, int32_t pageIndex, float x, float y, const char* text) {
  RecognitionMessage message;
  std::memset(&message, 0, sizeof message);
  message.kind = kind;
  message.pageIndex = pageIndex;
  message.x = x;
  message.y = y;
  const std::string cut = CutUtf8(text ? text : "", kMessageTextSize - 1);
  std::memcpy(message.text, cut.data(), cut.size());
  return AppendRecord(&document->messages, &message, sizeof message);
}

void RemoveDocumentMessages(PDFDocument* document, int32_t pageIndex, int16_t kind) {
  const long count = CountDocumentMessages(document->messages);
  long kept = 0;
  for (long i = 0; i < count; ++i) {
    const RecognitionMessage* m = MessageAt(document->messages, i);
    if ((pageIndex == -1 || m->pageIndex == pageIndex) && m->kind == kind) continue;
    if (kept != i) *MessageAt(document->messages, kept) = *m;
    ++kept;
  }
  if (kept != count) SetHandleSizeBudget(document->messages, static_cast<Size>(kept * sizeof(RecognitionMessage)));
}
