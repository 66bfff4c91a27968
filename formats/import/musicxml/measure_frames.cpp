// The measure pass: one walk over every measure of every part turns the
// file's divisions and durations into ticks, writes each note's computed
// timing attributes, measures the measures and collects the elements that
// apply at a point in time; then the frames are settled, the bars built and
// the collected elements applied in time order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "formats/import/musicxml/layout_tables.h"
#include "formats/import/musicxml/page_pictures.h"
#include "formats/import/musicxml/page_setup.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/core/log.h"

namespace {

// Ticks of a whole note, four quarters of 40320. It divides evenly by 3, 5 and 7, so common
// tuplets stay whole numbers: a triplet eighth is 13440.
constexpr int64_t kWhole = 161280;

// A decimal integer text; false when absent, empty or not a number.
bool TextInt(const MusicXMLNode* element, int64_t* value) {
  if (!element || !element->text) return false;
  char* end = nullptr;
  const long long v = std::strtoll(element->text, &end, 10);
  if (end == element->text) return false;
  *value = v;
  return true;
}

bool ChildInt(const MusicXMLNode* element, const char* name, int64_t* value) {
  return TextInt(FindXMLChild(element, name, 0), value);
}

// Keeps the message to one per import; ReadMeasures clears it at the start.
bool gToldClamp = false;

int32_t Clamp32(int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
  if (!gToldClamp) {
    gToldClamp = true;
    LogPrintf(2, "MusicXML: a position or length beyond the engine's time is cut to fit");
  }
  return v < 0 ? INT32_MIN : INT32_MAX;
}

int64_t NoteTypeTicks(const char* text) {
  static const struct {
    const char* name;
    int64_t ticks;
  } kTypes[] = {{"long", 645120}, {"breve", 322560}, {"whole", 161280}, {"half", 80640},   {"quarter", 40320},
                {"eighth", 20160}, {"16th", 10080},   {"32nd", 5040},    {"64th", 2520},    {"128th", 1260},
                {"256th", 630}};
  for (const auto& t : kTypes)
    if (strcasecmp(text, t.name) == 0) return t.ticks;
  // An unlisted type name counts as a 128th.
  return 1260;
}

// The tick length of a time signature; 0 without one.
int64_t TimeLength(const TimeSignature& sig) {
  // ReadTimeSignature turns a missing or zero beat type into 4, so its signatures do not reach
  // this branch.
  if (sig.denominator == 0) return sig.numerator != 0 ? INT32_MAX : 0;
  // Rounded to the nearest tick: 3/4 gives 3 * 161280 / 4 = 120960.
  return static_cast<int64_t>(std::floor(sig.numerator * static_cast<double>(kWhole) / sig.denominator + 0.5));
}

// The note's sounding length and the rest of its timing; the position
// moves on.
void TimeNote(const MusicXMLNode* note, int64_t divisions, int64_t* position, int64_t* lastDuration,
              NoteTiming* timing) {
  int64_t duration = 0, sounding = 0;
  if (ChildInt(note, "duration", &duration)) sounding = DurationTicks(duration, divisions);
  int64_t notated = 0;
  if (const MusicXMLNode* type = FindXMLChild(note, "type", 0))
    if (type->text) notated = NoteTypeTicks(type->text);
  // Each dot adds half of what the one before added: a quarter with two dots is 40320 + 20160 +
  // 10080 = 70560.
  for (int64_t step = notated / 2, i = 0; i < note->childCount; ++i)
    if (std::strcmp(note->children[i]->name, "dot") == 0) {
      notated += step;
      step /= 2;
    }
  if (const MusicXMLNode* modification = FindXMLChild(note, "time-modification", 0)) {
    // A missing or senseless ratio counts as 3 in the time of 2. The limit of 100000 keeps actual
    // * 100 + normal within 32 bits; a plain triplet is stored as 302.
    int64_t actual = 3, normal = 2;
    if (!ChildInt(modification, "actual-notes", &actual) || actual <= 0 || actual > 100000) actual = 3;
    if (!ChildInt(modification, "normal-notes", &normal) || normal <= 0 || normal > 100000) normal = 2;
    notated = notated * normal / actual;
    timing->tuplet = static_cast<int32_t>(actual * 100 + normal);
  }
  // Where the two lengths disagree the notated one wins, except for a rest written as a whole:
  // that sign also stands for a full bar, so in 3/4 its duration of 120960 is kept instead of
  // 161280.
  if (sounding != 0 && notated != 0 && sounding != notated) {
    if (FindXMLChild(note, "rest", 0) && notated == kWhole)
      notated = sounding;
    else
      sounding = notated;
  }
  timing->timed = true;
  timing->duration = Clamp32(sounding);
  // A note with a type but no duration, such as a grace note, sounds for 0 ticks and keeps its
  // notated length here.
  if (sounding == 0 && notated != 0) timing->shownDuration = Clamp32(notated);
  // The position has already moved past the chord's first note, so its length is taken off again:
  // after a quarter at 0, 40320 - 40320 = 0. Chord notes leave both values unchanged, so the third
  // and later ones land there too.
  if (FindXMLChild(note, "chord", 0)) {
    timing->position = Clamp32(*position - *lastDuration);
  } else {
    timing->position = Clamp32(*position);
    *position += sounding;
    *lastDuration = sounding;
  }
  timing->divisions = static_cast<int32_t>(divisions);
}

int32_t EventKindOf(const char* name) {
  // The index in this list is the kind stored in the event, so the order of the names matters, and
  // the loop's 8 must follow the list's length.
  static const char* const kNames[] = {"direction", "attributes", "harmony", "figured-bass",
                                       "print",     "sound",      "barline", "grouping"};
  for (int32_t k = 0; k < 8; ++k)
    if (std::strcmp(name, kNames[k]) == 0) return k;
  return -1;
}

// Shared by the walk over all parts. lastDuration is kept here so that it carries over from one
// measure to the next, while `divisions` is held per part by ReadMeasures.
struct Walk {
  std::vector<MeasureFrame>* frames;
  NoteTimings* timings;
  std::vector<MeasureEvent> events;
  int64_t lastDuration = 0;
};

void WalkMeasure(Walk* walk, MusicXMLNode* measure, int32_t part, int32_t frame, bool lastOfPart,
                 int64_t* divisions) {
  std::vector<MeasureFrame>& frames = *walk->frames;
  StoreImportedBarWidth(frame, GetXMLAttrFloat(measure, "width"));
  int64_t position = 0;
  int32_t times = 0;
  for (int32_t c = 0; c < measure->childCount; ++c) {
    MusicXMLNode* e = measure->children[c];
    // Taken before the child is handled, so the event has the position where the child stands and,
    // for `attributes`, the divisions that held before it.
    const MeasureEvent event{0, part, frame, Clamp32(position), static_cast<int32_t>(*divisions), e};
    if (std::strcmp(e->name, "note") == 0) {
      TimeNote(e, *divisions, &position, &walk->lastDuration, &(*walk->timings)[e->seq]);
    } else if (std::strcmp(e->name, "forward") == 0 || std::strcmp(e->name, "backup") == 0) {
      int64_t duration = 0;
      if (ChildInt(e, "duration", &duration))
        position += (e->name[0] == 'f' ? 1 : -1) * DurationTicks(duration, *divisions);
    } else if (std::strcmp(e->name, "attributes") == 0) {
      int64_t d = 0;
      // Divisions of 0 or below would make every duration endless.
      if (ChildInt(e, "divisions", &d) && d > 0) *divisions = std::min<int64_t>(d, INT32_MAX);
      MeasureEvent attributes = event;
      attributes.kind = kEventAttributes;
      walk->events.push_back(attributes);
      if (const MusicXMLNode* time = FindXMLChild(e, "time", 0)) {
        TimeSignature sig;
        ReadTimeSignature(time, &sig);
        const int32_t length = Clamp32(TimeLength(sig));
        // The first `time` belongs to this measure. A later one in the same measure is taken as
        // the signature of the next, unless this is the part's last measure; it fills that frame's
        // length just when none is set there.
        if (times == 0) {
          frames[frame].signatureLength = length;
          frames[frame].beatType = sig.denominator;
        } else if (!lastOfPart && frame + 1 < static_cast<int32_t>(frames.size())) {
          if (frames[frame + 1].signatureLength == 0) frames[frame + 1].signatureLength = length;
          frames[frame + 1].beatType = sig.denominator;
        }
        ++times;
      }
    } else {
      const int32_t kind = EventKindOf(e->name);
      if (kind >= 0) {
        MeasureEvent other = event;
        other.kind = kind;
        walk->events.push_back(other);
      }
    }
    // Held to 32 bits after each child, so the 64-bit sums cannot build up to an overflow.
    position = std::clamp<int64_t>(position, INT32_MIN, INT32_MAX);
    // The furthest point reached by any part or voice. If one voice runs to 161280, a backup
    // returns to 0 and a second voice ends at 80640, the length stays 161280.
    frames[frame].length = std::max(frames[frame].length, Clamp32(position));
  }
}

// Start ticks, final lengths and the measures a multiple rest hides; false
// with a message for a score longer than the engine's time, which only a
// damaged duration, forward or backup makes: cut there, it would pass for
// a whole score.
bool SettleFrames(std::vector<MeasureFrame>* frames) {
  int64_t start = 0;
  int16_t lastBeatType = 0;
  int32_t hiddenLeft = 0;
  for (size_t i = 0; i < frames->size(); ++i) {
    MeasureFrame& f = (*frames)[i];
    // A measure without a signature of its own takes the beat type of the last one that had it.
    if (f.beatType != 0) lastBeatType = f.beatType;
    else f.beatType = lastBeatType;
    int64_t length = f.length;
    // Rounded up to whole 128ths, 1260 ticks: 40321 becomes 41580.
    if (length % 1260 != 0 && length > 0) length = (length / 1260 + 1) * 1260;
    // An empty measure takes its signature's length, else the length of the measure before, which
    // is already settled, else a whole note.
    if (length <= 0) length = f.signatureLength > 0 ? f.signatureLength : i > 0 ? (*frames)[i - 1].length : kWhole;
    if (start + length > INT32_MAX) {
      ReportAlert("MusicXML: measure %d reaches past the longest time a score holds", static_cast<int>(i) + 1);
      return false;
    }
    f.start = static_cast<int32_t>(start);
    f.length = static_cast<int32_t>(length);
    // An empty multiple-rest (-1) hides nothing.
    if (f.hidden > 0) {
      // The measure that carries the rest stays visible and the following ones are hidden: a
      // multiple rest of 4 hides the next three.
      hiddenLeft = f.hidden - 1;
      f.hidden = 0;
    } else if (hiddenLeft > 0) {
      f.hidden = 1;
      --hiddenLeft;
    } else {
      f.hidden = 0;
    }
    start += length;
  }
  return true;
}

}  // namespace

int64_t DurationTicks(int64_t duration, int64_t divisions) {
  if (divisions <= 0) return duration != 0 ? INT32_MAX : 0;
  // Divisions count per quarter note: 3 at 16 divisions is 3 * 40320 / 16 = 7560 ticks. The clamp
  // below keeps the result within what a double holds exactly and an int64 can take.
  const double ticks = std::floor(static_cast<double>(duration) * 40320.0 / static_cast<double>(divisions) + 0.5);
  return static_cast<int64_t>(std::clamp(ticks, -9.0e15, 9.0e15));
}

// Orders by time first, so that changes of all parts at one point are applied together; within a
// part, seq decides.
bool CompareMeasureEvents(const MeasureEvent& a, const MeasureEvent& b) {
  if (a.frame != b.frame) return a.frame < b.frame;
  if (a.position != b.position) return a.position < b.position;
  if (a.part != b.part) return a.part < b.part;
  return a.element->seq < b.element->seq;
}

void ShiftMeasureFrameBars(std::vector<MeasureFrame>* frames, int32_t bar) {
  // Makes room for one bar inserted at `bar`, and needs frames whose bars ascend. With bars 0, 1,
  // 2 and an insertion at 1 they become 0, 2, 3.
  auto first = std::find_if(frames->begin(), frames->end(), [&](const MeasureFrame& f) { return f.bar >= bar; });
  for (; first != frames->end(); ++first) ++first->bar;
}

bool ReadMeasures(const MusicXMLRoot* tree, const PartElements& parts, MusicDocument* document, Handle measureTable,
                  NoteTimings* timings) {
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree, "@reserved-pages", &count);
  if (count > 0) {
    int64_t pages = 0;
    document->reservedPages = !found[0]->text ? -1
                              : TextInt(found[0], &pages) ? static_cast<int16_t>(std::clamp<int64_t>(pages, -1, 999))
                                                          : 0;
  }
  if (found) DisposePtr(found);
  LogPrintf(2, "MusicXML: Creating frames.");
  gToldClamp = false;
  std::vector<MeasureFrame> frames = UnpackMeasureFrames(measureTable);
  // One entry per node of the tree, since WalkMeasure finds a note's timing by its seq.
  timings->assign(static_cast<size_t>(tree->nodeCount), NoteTiming{});
  Walk walk{&frames, timings, {}, 0};
  MusicXMLNode** lists = QueryXMLTree(tree, "part-list/@score-part", &count);
  bool toldUnknown = false;
  for (int32_t p = 0; p < count; ++p) {
    const char* id = GetXMLAttr(lists[p], "id");
    const auto found = id ? parts.find(id) : parts.end();
    // The index p still counts a listed part that has no measures, so part numbers follow the part
    // list.
    if (found == parts.end()) continue;
    const MusicXMLNode* part = found->second;
    // Holds until the part's first `divisions`; each part starts afresh.
    int64_t divisions = 16;
    int32_t measures = 0;
    // Counted beforehand so that the walk knows which measure is the part's last.
    for (int32_t m = 0; m < part->childCount; ++m) measures += std::strcmp(part->children[m]->name, "measure") == 0;
    for (int32_t m = 0, position = 0; m < part->childCount; ++m) {
      MusicXMLNode* measure = part->children[m];
      if (std::strcmp(measure->name, "measure") != 0) continue;
      const char* number = GetXMLAttr(measure, "number");
      const int32_t frame = number ? MeasureIndexForNumber(frames, position, number)
                                   : (frames.empty() ? -1 : 0);
      ++position;
      // A measure the table does not know (a second part with one id, or a
      // measure past the score's last bar) is left out.
      if (frame < 0) {
        if (!toldUnknown) LogPrintf(2, "MusicXML: a measure without a frame is left out");
        toldUnknown = true;
        continue;
      }
      WalkMeasure(&walk, measure, p, frame, position == measures, &divisions);
    }
  }
  if (lists) DisposePtr(lists);

  // Must follow the walk over all parts, because a measure's length is the longest any part gives
  // it, and precede CreateBars, which is handed the settled frames.
  if (!SettleFrames(&frames) || !PackMeasureFrames(frames, measureTable)) return false;
  if (!CreateBars(document, &frames)) return false;
  std::vector<MeasureEvent> events;
  // Checked against the frames as CreateBars left them, since it receives them by pointer.
  for (const MeasureEvent& e : walk.events)
    if (e.frame < static_cast<int32_t>(frames.size())) events.push_back(e);
  std::stable_sort(events.begin(), events.end(), CompareMeasureEvents);
  Partition score = document->currentScore;
  (*score)->updateMask = kUpdateMesures | kUpdatePages;
  const int applied = ApplyMeasureEvents(document, &frames, events);
  (*score)->updateMask = 0;
  RequestUpdate(score, kUpdateMesures);
  // Packed a second time because applying the events can split bars and so change the frames' bar
  // indices; frameBars is likewise filled from these final values.
  if (!PackMeasureFrames(frames, measureTable) || applied != 1) return false;
  std::vector<int32_t>& frameBars = EditImportLayout().frameBars;
  frameBars.clear();
  for (const MeasureFrame& frame : frames) frameBars.push_back(frame.bar);
  ApplyPageSetup(document);
  ReadAllCredits(document, tree);
  UpdatePartition(score, kUpdateTimes);
  MergeTitleCredits(document);
  ApplyPageSetup(document);
  ReadAllPictures(document, tree);
  ReadAllGraphics(document, tree);
  // Comes last, so the steps above work on the bars before repeats are unrolled.
  UnrollRepeats(score);
  return true;
}
