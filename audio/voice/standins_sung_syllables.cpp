#include "audio/voice/standins_sung_syllables.h"

#include "engine/model/lyric_lines.h"
#include "engine/model/staff_texts.h"
#include "toolbox/appearance/styled_text.h"

Handle BuildSungSyllables(MusicDocument* document, Portee staff, int32_t* count) {
  (void)document;
  if (count) *count = 0;
  Handle list = NewHandle(0);
  if (!list || !staff || !IsLyricLineOn(staff, kTexteLyric1)) return list;
  for (int i = 0; i < TexteCount(staff); ++i) {
    if (Textes(staff)[i].lineKind != kTexteLyric1 || !GetStyledTextPlainText(TexteString(staff, i))[0]) continue;
    SungSyllable s{};
    s.index = static_cast<int16_t>(GetHandleSize(list) / static_cast<Size>(sizeof s));
    s.glideShare = -1;
    if (PtrAndHand(&s, list, sizeof s) != noErr) break;
    if (count) ++*count;
  }
  return list;
}

Handle BuildBarSyllables(MusicDocument* document, Portee staff, int32_t* count) {
  return BuildSungSyllables(document, staff, count);
}
