// A measure's `barline`: its style, repeat signs, endings, segno and coda,
// as the score's jump and repeat marks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_passes.h"

namespace {

// Mark templates.
enum : int {
  kNoBarLine = 0, kHeavyLight = 1, kLightHeavy = 2, kRepeatStart = 3, kRepeatEnd = 4, kLightLight = 6,
  kHeavy = 7, kDotted = 8, kEndingStart = 9, kEndingEnd = 10, kSegno = 11, kCoda = 12
};

bool Is(const char* text, const char* value) { return text && strcasecmp(text, value) == 0; }

int StyleTemplate(const char* style) {
  static const struct {
    const char* name;
    int templateIndex;
  } kStyles[] = {{"light-heavy", kLightHeavy}, {"heavy-light", kHeavyLight}, {"light-light", kLightLight},
                 {"dotted", kDotted},          {"dashed", kDotted},          {"heavy", kHeavy},
                 {"heavy-heavy", kHeavy},      {"none", kNoBarLine}};
  for (const auto& s : kStyles)
    if (Is(style, s.name)) return s.templateIndex;
  return -1;
}

// Pass flags from "1, 2": each number 1..15 after the start or a comma.
// An ending that names no pass ("" or "0") is played on every pass, as
// every reader plays it: it only draws.
void SetEndingPasses(RenvoiRecord* mark, const char* numbers) {
  mark->passRule = kPassByFlags;
  std::memset(mark->passFlags, 0, sizeof mark->passFlags);
  bool any = false;
  for (const char* p = numbers; p;) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end != p && n >= 1 && n <= 15) mark->passFlags[n - 1] = 1;
    any = any || (end != p && n >= 1 && n <= 15);
    p = std::strchr(p, ',');
    if (p) ++p;
  }
  if (!any) mark->kind = kRenvoiNone;
}

}  // namespace

int AddRepeatMarkAtBar(Partition score, int bar, int templateIndex, bool atEnd) {
  if (templateIndex < 0) return -1;
  const int32_t tick = atEnd ? GetMesureStartTime(score, bar + 1) - 2 : GetMesureStartTime(score, bar);
  return AddRenvoiAtTime(score, templateIndex, tick, false);
}

void ReadBarline(MusicDocument* document, std::vector<MeasureFrame>* frames, const MeasureEvent& event) {
  Partition score = document->currentScore;
  const MusicXMLNode* barline = event.element;
  const MeasureFrame& frame = (*frames)[event.frame];
  const char* location = GetXMLAttr(barline, "location");
  bool right = Is(location, "right");
  const bool left = Is(location, "left");
  int64_t at = static_cast<int64_t>(frame.start) + (right || left ? 0 : event.position);
  // A bar line placed by position at the very end of the score closes its
  // last bar; the bar after it does not exist.
  if (!right && !left && event.frame + 1 == static_cast<int32_t>(frames->size()) &&
      at >= static_cast<int64_t>(frame.start) + frame.length) {
    right = true;
    at = frame.start;
  }
  if (at < 0 || at > INT32_MAX) return;
  int bar = left ? GetMesureAtTime(score, static_cast<int32_t>(at))
                 : SplitBarAtTick(document, frames, static_cast<int32_t>(at));
  if (bar < 0) return;
  if (right && event.frame + 1 < static_cast<int32_t>(frames->size())) {
    const int32_t nextBar = (*frames)[event.frame + 1].bar;
    if (nextBar > (*frames)[event.frame].bar + 1) bar = nextBar - 1;
  }
  const bool atEnd = right;
  const int32_t tick = atEnd ? GetMesureStartTime(score, bar + 1) - 2 : GetMesureStartTime(score, bar);
  const int signBar = std::max(GetMesureAtTime(score, tick), 0);
  const bool firstHalf = tick - GetMesureStartTime(score, signBar) < GetMesureLength(score, signBar) / 2;
  for (int32_t i = 0; i < barline->childCount; ++i) {
    const MusicXMLNode* child = barline->children[i];
    const char* name = child->name;
    if (std::strcmp(name, "bar-style") == 0 && child->text) {
      const int style = StyleTemplate(child->text);
      if (style < 0) continue;
      const int k = AddRenvoiAtTime(score, style, tick, false);
      // A heavy-light line inside the score only draws: as a start line
      // it would make the played order begin there. A light-heavy line
      // before the last measure ends a section, not the piece: every reader
      // plays on.
      const bool lastMeasure = event.frame + 1 == static_cast<int32_t>(frames->size()) && atEnd;
      if (k >= 0 && ((style == kHeavyLight && signBar > 0) || (style == kLightHeavy && !lastMeasure)))
        Renvois(score)[k].kind = kRenvoiNone;
    } else if (std::strcmp(name, "segno") == 0 || std::strcmp(name, "coda") == 0) {
      AddRenvoi(score, name[0] == 's' ? kSegno : kCoda, signBar, firstHalf, false);
    } else if (std::strcmp(name, "ending") == 0) {
      const char* type = GetXMLAttr(child, "type");
      if (Is(type, "start")) {
        const int k = AddRenvoi(score, kEndingStart, signBar, firstHalf, false);
        if (k >= 0) SetEndingPasses(&Renvois(score)[k], GetXMLAttr(child, "number"));
      } else if (Is(type, "stop") || Is(type, "discontinue")) {
        // A discontinued ending closes where it stops as well; it only draws
        // no closing hook.
        const int k = AddRenvoi(score, kEndingEnd, signBar, firstHalf, false);
        if (k >= 0 && Is(type, "discontinue")) Renvois(score)[k].text[0] = 0;
      }
    } else if (std::strcmp(name, "repeat") == 0) {
      const char* direction = GetXMLAttr(child, "direction");
      if (direction && !Is(direction, "forward")) {
        int32_t times = GetXMLAttrInt(child, "times");
        if (times == kXMLMissingInt) times = 1;
        const int count = std::min<int32_t>(std::max<int32_t>(times, 1), 100) - 1;
        // Every part repeats at the same bar line: the first part's sign
        // stands for all of them (adding it again would count a repeat more).
        if (FindRenvoi(score, bar, kRenvoiRepeatEnd, -1) >= 0) continue;
        const int k = AddRepeatMarkAtBar(score, bar, kRepeatEnd, atEnd);
        if (k >= 0 && count >= 1) {
          RenvoiRecord& mark = Renvois(score)[k];
          mark.count = static_cast<int16_t>(count);
          std::strcpy(mark.text, count > 1 ? "x$P" : "");
        }
      } else {
        AddRepeatMarkAtBar(score, bar, kRepeatStart, atEnd);
      }
    }
  }
}
