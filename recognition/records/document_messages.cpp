// The recognition messages of a document.
#include "recognition/records/document_messages.h"

#include <cstring>

#include "recognition/records/staff_records.h"
#include "toolbox/core/log.h"

namespace {

// Messages of kinds 2 and 4 are stored and logged like the others but do not raise messageCount.
bool IsCounted(int16_t kind) { return kind != 2 && kind != 4; }

// Removes, from the last entry to the first, every message that matches.
template <typename Match>
void RemoveMatching(PDFDocument* document, Match matches) {
  const long count = CountDocumentMessages(document->messages);
  // Going backwards matters because a removal moves the later entries down by one. Those have been
  // tested already; a forward loop would skip the entry that slides into the gap.
  for (long i = count - 1; i >= 0; --i)
    if (matches(*MessageAt(document->messages, i))) RemoveDocumentMessage(document, i);
}

}  // namespace

long CountDocumentMessages(Handle messages) { return CountHandleRecords(messages, sizeof(RecognitionMessage)); }

bool AddDocumentMessage(PDFDocument* document, int16_t kind, int32_t pageIndex, float x, float y, const char* text,
                        int32_t object) {
  RecognitionMessage message;
  // Zeroing the whole record also supplies the terminator after the copied text.
  std::memset(&message, 0, sizeof message);
  message.kind = kind;
  message.pageIndex = pageIndex;
  message.x = x;
  message.y = y;
  message.object = object;
  // A null text is stored as an empty one. The cut leaves the last byte of the field free for the
  // terminating zero.
  const std::string cut = CutUtf8(text ? text : "", kMessageTextSize - 1);
  std::memcpy(message.text, cut.data(), cut.size());
  // When the list cannot grow, the message is neither logged nor counted.
  if (!AppendRecord(&document->messages, &message, sizeof message)) return false;
  LogPrintf(1, "Page #%ld %s", long(pageIndex) + 1, message.text);
  // The total stops at INT16_MAX instead of overflowing.
  if (IsCounted(kind) && document->messageCount < INT16_MAX) ++document->messageCount;
  return true;
}

// Returns the running total kept by AddDocumentMessage, not the length of the list; the removals
// below do not lower it.
long CountReportedMessages(PDFDocument* document) { return document ? document->messageCount : 0; }

void RemoveDocumentMessage(PDFDocument* document, long index) {
  const long count = CountDocumentMessages(document->messages);
  if (index < 0 || index >= count) return;
  RecognitionMessage* first = MessageAt(document->messages, 0);
  // Source and target overlap, hence memmove. Removing index 1 of 4 moves two records down, then
  // the handle shrinks to three; for the last entry nothing moves.
  std::memmove(first + index, first + index + 1, size_t(count - index - 1) * sizeof(RecognitionMessage));
  SetHandleSizeBudget(document->messages, static_cast<Size>((count - 1) * sizeof(RecognitionMessage)));
}

// A negative pageIndex matches the kind on all pages.
void RemoveDocumentMessages(PDFDocument* document, int32_t pageIndex, int16_t kind) {
  RemoveMatching(document, [&](const RecognitionMessage& m) {
    return m.kind == kind && (pageIndex < 0 || m.pageIndex == pageIndex);
  });
}

void RemovePageMessages(PDFDocument* document, int32_t pageIndex) {
  RemoveMatching(document, [&](const RecognitionMessage& m) { return m.pageIndex == pageIndex; });
}

void DisposeDocumentMessages(PDFDocument* document) { DisposeHandleAndClear(&document->messages); }

// Counts every kind, including those left out of messageCount.
long CountPageMessages(PDFDocument* document, int32_t pageIndex) {
  const long count = CountDocumentMessages(document->messages);
  long found = 0;
  for (long i = 0; i < count; ++i) found += MessageAt(document->messages, i)->pageIndex == pageIndex;
  return found;
}

// Tests a square that starts at the message's point and includes its edges; where squares overlap,
// the earliest message in the list wins. The pointer returned leads into the list itself, so it
// must not be kept across an addition or removal. Without a hit, marker is left unchanged.
RecognitionMessage* FindObjectMessage(PDFDocument* document, int32_t pageIndex, float x, float y,
                                      FloatRect* marker) {
  const long count = CountDocumentMessages(document->messages);
  for (long i = 0; i < count; ++i) {
    RecognitionMessage* m = MessageAt(document->messages, i);
    if (m->pageIndex != pageIndex) continue;
    if (x < m->x || x > m->x + kMessageMarkerSide || y < m->y || y > m->y + kMessageMarkerSide) continue;
    if (marker) *marker = {m->x, m->y, m->x + kMessageMarkerSide, m->y + kMessageMarkerSide};
    return m;
  }
  return nullptr;
}
