// The recognition messages of a document.
#include "recognition/records/document_messages.h"

#include <cstring>

#include "recognition/records/staff_records.h"
#include "toolbox/core/log.h"

namespace {

// Keeps the messages that `drop` refuses, in their order.
template <typename Drop>
void RemoveMessagesIf(PDFDocument* document, Drop drop) {
  Handle messages = document->messages;
  const long count = CountRecognitionMessages(messages);
  long kept = 0;
  for (long i = 0; i < count; ++i) {
    const RecognitionMessage message = *RecognitionMessageAt(messages, i);
    if (!drop(message)) *RecognitionMessageAt(messages, kept++) = message;
  }
  if (kept < count) SetHandleSize(messages, static_cast<Size>(kept * sizeof(RecognitionMessage)));
}

}  // namespace

long CountRecognitionMessages(Handle messages) {
  return messages ? static_cast<long>(GetHandleSize(messages) / static_cast<Size>(sizeof(RecognitionMessage))) : 0;
}

void AddDocumentMessage(PDFDocument* document, int32_t pageIndex, int16_t kind, int32_t value, float x, float y,
                        const char* text) {
  RecognitionMessage message;
  std::memset(&message, 0, sizeof message);
  message.pageIndex = pageIndex;
  message.kind = kind;
  message.value = value;
  message.x = x;
  message.y = y;
  std::strncpy(message.text, text ? text : "", sizeof message.text - 1);
  if (!AppendRecord(&document->messages, &message, sizeof message)) return;
  LogPrintf(2, "Page #%ld %s", static_cast<long>(pageIndex) + 1, message.text);
}

void RemoveDocumentMessages(PDFDocument* document, int32_t pageIndex, int16_t kind) {
  RemoveMessagesIf(document, [&](const RecognitionMessage& m) {
    return m.kind == kind && (pageIndex == -1 || m.pageIndex == pageIndex);
  });
}

void RemoveObjectMessages(PDFDocument* document, int32_t pageIndex) {
  RemoveMessagesIf(document, [&](const RecognitionMessage& m) { return m.pageIndex == pageIndex; });
}
