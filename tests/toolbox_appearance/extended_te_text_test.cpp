// Extended TextEdit records and their text: setting, inserting, appending
// and deleting, which hooks fire, the selection bookkeeping, the default
// word test and the UTF-8 counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_appearance/extended_te_fixture.h"
#include "toolbox/graphics/pictures.h"

namespace extended_te_text_test {

using extended_te_fixture::ExtendedTETest;
using extended_te_fixture::LineStarts;
using extended_te_fixture::Text;

// What the two hooks reported, in the order of the calls: the kind of each text change, and for
// the lines the pair of line and count, negative when lines go away.
struct HookCalls {
  std::vector<int16_t> changes;
  std::vector<std::pair<int32_t, int32_t>> lines;
};
// Global because the hooks are plain functions and have nowhere else to leave their notes.
// Watched() empties it, so a test that goes through a second record starts a new log.
HookCalls gCalls;

void CountChange(ExtendedTEHandle, int16_t what) { gCalls.changes.push_back(what); }
void CountLines(ExtendedTEHandle, int32_t line, int32_t count) { gCalls.lines.push_back({line, count}); }

class ExtendedTEText : public ExtendedTETest {
 protected:
  // The hooks go in after the text is set and the log is cleared last, so what a test finds in
  // gCalls comes from its own edits.
  ExtendedTEHandle Watched(const std::string& text) {
    ExtendedTEHandle te = NewRecord(200, text);
    (*te)->hooks.changeHook = CountChange;
    (*te)->hooks.linesChangedHook = CountLines;
    gCalls = HookCalls{};
    return te;
  }
};

TEST_F(ExtendedTEText, NewRecordStartsEmptyAndInactive) {
  ExtendedTEHandle te = NewRecord(200);
  const ExtendedTERecord* r = *te;
  EXPECT_EQ(r->teLength, 0);
  EXPECT_EQ(r->nLines, 0);
  // lineStarts holds one entry more than there are lines, the last being the text length; with no
  // lines that closing entry is the first one.
  EXPECT_EQ(r->lineStarts[0], 0);
  EXPECT_EQ(r->encoding, kTEEncodingUtf8);
  EXPECT_EQ(r->active, 0);
  EXPECT_EQ(r->caretWidth, 1);
  EXPECT_EQ(r->eraseLines, 1);
  EXPECT_EQ(r->lineHeight, 12);  // 9 + 3 + 0 of the fixed font
  EXPECT_EQ(r->inPort, port_);
  EXPECT_EQ(r->backColor.red, 0xFFFF);
}

TEST_F(ExtendedTEText, SetTextPlacesTheCaretAfterIt) {
  struct Case {
    const char* name;
    const char* text;
    int32_t length;
    int32_t expectLength;
    int32_t expectLines;
  };
  const Case cases[] = {
      {"plain", "hello", 5, 5, 1},
      {"empty", "", 0, 0, 0},
      {"negative length gives an empty text", "hello", -3, 0, 0},
      {"two paragraphs", "ab\rcd", 5, 5, 2},
  };
  for (const Case& c : cases) {
    ExtendedTEHandle te = NewRecord(200, "old text");
    // Leaves a selection inside the old text, so a value that SetText forgot to reset would show
    // up below.
    Extended_TESetSelectRaw(te, 1, 2);
    // The length is passed as it stands in the case, even -3, which must count as 0 although the
    // pointer leads to real text.
    Extended_TESetText(c.text, c.length, te);
    const ExtendedTERecord* r = *te;
    EXPECT_EQ(r->teLength, c.expectLength) << c.name;
    EXPECT_EQ(r->nLines, c.expectLines) << c.name;
    EXPECT_EQ(r->selStart, c.expectLength) << c.name;
    EXPECT_EQ(r->selEnd, c.expectLength) << c.name;
    EXPECT_EQ(r->anchor, c.expectLength) << c.name;
    // The closing entry must match the text length, for the empty text too, where it is entry 0.
    EXPECT_EQ(r->lineStarts[r->nLines], c.expectLength) << c.name;
  }
}

TEST_F(ExtendedTEText, InsertKeepsTheOldSelectionAndEndsAfterTheNewBytes) {
  ExtendedTEHandle te = Watched("abcdef");
  Extended_TESetSelectRaw(te, 1, 3);
  // The bytes go in before the selection and don't replace it: "bc", selected as 1 to 3, is pushed
  // along by 2 and stays selected as 3 to 5.
  Extended_TEInsert("XY", 2, te);
  EXPECT_EQ(Text(te), "aXYbcdef");
  EXPECT_EQ((*te)->selStart, 3);
  EXPECT_EQ((*te)->selEnd, 5);
  // One insertion, one call of the change hook.
  EXPECT_EQ(gCalls.changes, std::vector<int16_t>{kTEChangeInsert});
  EXPECT_EQ(LineStarts(te), (std::vector<int32_t>{0, 8}));
  // The caret point follows selStart: after "aXY" on the first line.
  EXPECT_EQ((*te)->caretPoint.h, 7 * 3);
  EXPECT_EQ((*te)->caretPoint.v, 12);
}

TEST_F(ExtendedTEText, DeleteRemovesTheSelection) {
  ExtendedTEHandle te = Watched("ab\rcdef");
  // Takes "b", the CR and "c", so the two lines become one, "adef".
  Extended_TESetSelectRaw(te, 1, 4);
  Extended_TEDelete(te);
  EXPECT_EQ(Text(te), "adef");
  EXPECT_EQ((*te)->selStart, 1);
  EXPECT_EQ((*te)->selEnd, 1);
  EXPECT_EQ((*te)->activeEnd, 1);
  EXPECT_EQ(gCalls.changes, std::vector<int16_t>{kTEChangeDelete});
  EXPECT_EQ(LineStarts(te), (std::vector<int32_t>{0, 4}));
  // One line went, and its owner heard of it before the table changed.
  ASSERT_EQ(gCalls.lines.size(), 1u);
  EXPECT_EQ(gCalls.lines[0].second, -1);
}

TEST_F(ExtendedTEText, NothingToInsertOrDeleteCallsNoHook) {
  ExtendedTEHandle te = Watched("abc\rdef");
  // An empty selection gives the delete below nothing to remove.
  Extended_TESetSelectRaw(te, 2, 2);
  // The pointer leads to a real byte in these four calls, but the length 0 decides: no text, no
  // hook, no caret movement. The missing styles of two of them are accepted as well.
  Extended_TEInsert("x", 0, te);
  Extended_TEStyleInsert("x", 0, nullptr, te);
  Extended_TEInsertWithStyles("x", 0, nullptr, te);
  Extended_TEInsertAtSelection("x", 0, te);
  Extended_TEDelete(te);
  EXPECT_TRUE(gCalls.changes.empty());
  EXPECT_TRUE(gCalls.lines.empty());
  EXPECT_EQ(Text(te), "abc\rdef");
  EXPECT_EQ((*te)->selStart, 2);
}

TEST_F(ExtendedTEText, AppendingMovesTheCaretToTheEndAndLeavesTheLinesStale) {
  ExtendedTEHandle te = Watched("abc");
  Extended_TESetSelectRaw(te, 1, 2);
  // Despite its name the call ignores the selection 1 to 2 and adds the bytes at the end of the
  // text, putting the caret behind them at 5.
  Extended_TEInsertAtSelection("\rZ", 2, te);
  EXPECT_EQ(Text(te), "abc\rZ");
  EXPECT_EQ((*te)->selStart, 5);
  EXPECT_EQ((*te)->anchor, 5);
  EXPECT_EQ((*te)->nLines, 1);  // not laid out until the owner asks
  EXPECT_TRUE(gCalls.changes.empty());
  // Does the layout that was left out, even though deferUpdate was never set here.
  Extended_TEEndDeferredUpdate(te);
  EXPECT_EQ(LineStarts(te), (std::vector<int32_t>{0, 4, 5}));
}

TEST_F(ExtendedTEText, DeferredInsertionsWaitForTheEndOfTheBatch) {
  ExtendedTEHandle te = NewRecord(200, "one");
  (*te)->deferUpdate = 1;
  // The text changes at once and only the layout waits. The caret stands after "one", and after
  // each insertion behind the new bytes, so the batch comes out in order.
  Extended_TEInsert("\rtwo", 4, te);
  Extended_TEInsert("\rthree", 6, te);
  EXPECT_EQ((*te)->nLines, 1);
  Extended_TEEndDeferredUpdate(te);
  EXPECT_EQ((*te)->deferUpdate, 0);
  // "one\rtwo\rthree" is 3 + 4 + 6 = 13 bytes, with lines at 0, 4 and 8; both insertions are laid
  // out in one go.
  EXPECT_EQ(LineStarts(te), (std::vector<int32_t>{0, 4, 8, 13}));
}

TEST_F(ExtendedTEText, SelectionBookkeepingClampsAndOrders) {
  struct Case {
    const char* name;
    int32_t start, end;
    int32_t selStart, selEnd;
  };
  // Each end is held to 0 to 5 and the pair then put in order: 10 and 2 become 5 and 2, then 2 to
  // 5.
  const Case cases[] = {
      {"reversed and past the end", 10, 2, 2, 5},
      {"negative", -4, 3, 0, 3},
      {"both past the end", 9, 7, 5, 5},
  };
  for (const Case& c : cases) {
    ExtendedTEHandle te = NewRecord(200, "12345");
    Extended_TESetSelectRaw(te, c.start, c.end);
    EXPECT_EQ((*te)->selStart, c.selStart) << c.name;
    EXPECT_EQ((*te)->selEnd, c.selEnd) << c.name;
    EXPECT_EQ((*te)->anchor, c.selStart) << c.name;
    EXPECT_EQ((*te)->activeEnd, c.selEnd) << c.name;
    (*te)->anchor = c.end;
    (*te)->activeEnd = c.start;
    // Gets the same raw pair through anchor and activeEnd, the wrong way round and not clamped,
    // and must arrive at the same selection.
    Extended_TENormalizeSelection(te);
    EXPECT_EQ((*te)->selStart, c.selStart) << c.name;
    EXPECT_EQ((*te)->selEnd, c.selEnd) << c.name;
  }
}

TEST_F(ExtendedTEText, DefaultWordTest) {
  // "ab-c dé" then a stray continuation byte; in a UTF-8 record offset 0
  // and the inside of a character count as word characters.
  const std::string text = "ab-c d\xC3\xA9\x80";
  struct Case {
    int32_t encoding;
    int32_t offset;
    int16_t word;
  };
  const Case cases[] = {
      {kTEEncodingUtf8, 0, 1}, {kTEEncodingUtf8, 1, 1}, {kTEEncodingUtf8, 2, 0},
      {kTEEncodingUtf8, 4, 0}, {kTEEncodingUtf8, 6, 1}, {kTEEncodingUtf8, 7, 1},
      {kTEEncodingUtf8, 8, 1}, {kTEEncodingUtf8, 9, 0}, {0, 2, 0},
      {0, 7, 1},
  };
  for (const Case& c : cases) {
    ExtendedTEHandle te = NewRecord(200, text);
    (*te)->encoding = c.encoding;
    // With encoding 0 each byte is judged alone: the one at 7 still counts as a word character,
    // now in its own right and not as the inside of one.
    EXPECT_EQ((*te)->hooks.wordBreakHook(te, c.offset), c.word)
        << "encoding " << c.encoding << " offset " << c.offset;
  }
  ExtendedTEHandle blank = NewRecord(200, " x");
  (*blank)->encoding = 0;
  // Offset 0 has no special standing outside UTF-8, so the leading blank is judged as a blank.
  EXPECT_EQ((*blank)->hooks.wordBreakHook(blank, 0), 0);
}

TEST(Utf8Counting, CharactersAndBytes) {
  struct Case {
    const char* name;
    std::string text;
    // May exceed the characters in the text; the byte count then stops at the length.
    int32_t chars;       // argument of Utf8ByteCountOfChars
    int32_t bytesReached;
    int32_t charsInAll;  // Utf8CharCountOfBytes over the whole text
  };
  // Some literals are split in two because a hex escape takes in as many hex digits as follow:
  // without the break, "a" or "b" would become part of the number. A stray continuation byte
  // counts as a character by itself, so two of them and a letter make three.
  const Case cases[] = {
      {"ASCII, accent, CJK", "a\xC3\xA9\xE6\x97\xA5", 2, 3, 3},
      {"all of them", "a\xC3\xA9\xE6\x97\xA5", 3, 6, 3},
      {"more characters than there are", "a\xC3\xA9", 9, 3, 2},
      {"stray continuation bytes", "\x80\x80" "a", 2, 2, 3},
      {"a five-byte form counts one byte here", "\xF8\x88\x80\x80\x80", 1, 1, 1},
      {"0xFE and 0xFF", "\xFE\xFF", 2, 2, 2},
      {"a cut sequence never runs past the end", "caf\xC3", 4, 4, 4},
      {"a continuation after its lead", "\xE6\x97\xA5\x97" "b", 2, 4, 3},
  };
  for (const Case& c : cases) {
    const int32_t length = int32_t(c.text.size());
    EXPECT_EQ(Utf8ByteCountOfChars(c.text.data(), c.chars, length), c.bytesReached) << c.name;
    // Not simply the inverse of the line above: for the five-byte form one character reaches 1
    // byte there, while here the five bytes together count as one character.
    EXPECT_EQ(Utf8CharCountOfBytes(c.text.data(), length), c.charsInAll) << c.name;
  }
  // Null text gives 0 even when characters and a length are asked for.
  EXPECT_EQ(Utf8ByteCountOfChars(nullptr, 3, 3), 0);
  EXPECT_EQ(Utf8CharCountOfBytes("abc", 0), 0);
}

TEST_F(ExtendedTEText, StyledRecordLaysOutWithItsLineHeights) {
  Rect box{0, 0, 32000, 200};
  ExtendedTEHandle te = Extended_TEStyleNew(&box, &box);
  ASSERT_NE(te, nullptr);
  records_.push_back(te);
  // A styled record keeps -1 in its own height and ascent; the values come from its styles.
  EXPECT_EQ((*te)->lineHeight, -1);
  EXPECT_EQ((*te)->fontAscent, -1.0f);
  ASSERT_NE((*te)->hStyle, nullptr);
  (*te)->hooks.textWidthHook = extended_te_fixture::FixedTextWidth;
  (*te)->hooks.fontMetricsHook = extended_te_fixture::FixedMetrics;
  Extended_TEResetStyles(te);
  Extended_TESetText("abc\rdef\r", 8, te);
  // The final CR opens no third line: 8 is the closing entry. Once "g" is inserted behind it, 8
  // becomes the start of a real line.
  EXPECT_EQ(LineStarts(te), (std::vector<int32_t>{0, 4, 8}));
  const StyleRecord* styles = (*te)->hStyle;
  ASSERT_EQ(styles->nRuns, 1);
  // The closing run stands one past the text length, 8 + 1, and moves to 10 with the insertion
  // below.
  EXPECT_EQ(styles->runs[1].start, 9);
  float line = Extended_TEGetHeight(0, 0, te);
  EXPECT_EQ(line, 12.0f);
  // The two line numbers are inclusive: 0 to 1 adds up both lines.
  EXPECT_EQ(Extended_TEGetHeight(0, 1, te), 2 * line);
  // A styled caret at a line start stands on the lower line.
  ExtendedTEPoint point{0, 0};
  Extended_TEGetPoint(4, te, &point);
  EXPECT_EQ(point.h, 0);
  EXPECT_EQ(point.v, int32_t(2 * line));
  Extended_TESetSelectRaw(te, 8, 8);
  Extended_TEInsert("g", 1, te);
  EXPECT_EQ(LineStarts(te), (std::vector<int32_t>{0, 4, 8, 9}));
  EXPECT_EQ((*te)->hStyle->runs[1].start, 10);
}

// The picture bytes recorded while `work` runs.
Size RecordedBytes(void (*work)(ExtendedTEHandle), ExtendedTEHandle te) {
  Rect frame{0, 0, 8, 8};
  PicHandle pic = OpenPicture(&frame);
  if (!pic) return -1;
  work(te);
  ClosePicture();
  Size size = GetHandleSize(pic);
  DisposeHandle(pic);
  return size;
}

TEST_F(ExtendedTEText, MeasuringLeavesARecordedPictureAlone) {
  InstallPictureServices();
  ExtendedTEHandle te = NewRecord(40);
  (*te)->just = -1;
  TextSize(9);  // the record measures at 12
  Size nothing = RecordedBytes([](ExtendedTEHandle) {}, te);
  // Also rules out -1, with which the comparison of sizes further down could succeed without
  // recording anything.
  ASSERT_GT(nothing, 0);
  // Proves that the method notices a size change: setting 12 over 9 adds bytes. Without this,
  // equal sizes below would say nothing.
  EXPECT_GT(RecordedBytes([](ExtendedTEHandle) { TextSize(12); }, te), nothing);
  // The lambda before left the port at 12, the very size the record measures at; back at 9,
  // measuring has to switch sizes again.
  TextSize(9);
  // Goes through layout, insertion, the point of an offset and the offset of a point, which all
  // need text widths; none may leave a trace in the picture.
  EXPECT_EQ(RecordedBytes([](ExtendedTEHandle te) {
              Extended_TESetText("abcdefgh ijkl", 13, te);
              Extended_TESetSelectRaw(te, 3, 3);
              Extended_TEInsert("x", 1, te);
              ExtendedTEPoint point{0, 0};
              Extended_TEGetPoint(5, te, &point);
              Extended_TEGetOffset(Point{20, 20}, te);
            }, te),
            nothing);
  // Shows that the text was wrapped at 40 pixels while the picture was open, so widths were really
  // measured.
  EXPECT_GE((*te)->nLines, 2);
  // The port's own size is back after the measuring, and no recording is left open in it.
  EXPECT_EQ(port_->txSize, 9);
  EXPECT_EQ(port_->picSave, nullptr);
}

TEST_F(ExtendedTEText, DisposingNothingIsHarmless) {
  Extended_TEDispose(nullptr);
  ExtendedTEHandle te = NewRecord(200, "abc");
  // Takes the record off the fixture's list before it is disposed of by hand, so the list doesn't
  // keep a dead handle.
  records_.pop_back();
  Extended_TEDispose(te);
}

}  // namespace extended_te_text_test
