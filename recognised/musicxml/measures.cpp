// The measures of a part: print layout, barlines, attributes (divisions,
// key, time, clefs, staff details, measure styles), then the bar's symbols
// staff by staff.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/part_writing.h"
#include "recognised/musicxml/xml_lines.h"
#include "recognition/bars/bars.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "toolbox/core/progress.h"

namespace {

constexpr const char* kStepNames[7] = {"C", "D", "E", "F", "G", "A", "B"};

constexpr int32_t kDivisions = 6720;

// Barline kinds: 1 dashed, 2 light-light, 3 heavy, 4 heavy-light, 5
// forward repeat, 6 light-heavy, 7 backward repeat.
constexpr const char* kBarStyles[8] = {nullptr, "dashed", "light-light", "heavy", "heavy-light", nullptr,
                                       "light-heavy", nullptr};
constexpr int32_t kForwardRepeat = 5;
constexpr int32_t kBackwardRepeat = 7;
constexpr const char* kEndingTypes[4] = {nullptr, "start", "stop", "discontinue"};

struct ClefSign {
  const char* sign;
  int32_t baseLine;
};

// The sign of a clef kind. A clef whose shape was not recognised, and a
// kind nobody knows, are a percussion clef on a percussion staff, a TAB
// clef on a tablature staff and no clef elsewhere.
ClefSign ClefSignOf(int32_t kind, const PartWriting& writing) {
  switch (kind) {
    case kClefG: return {"G", 2};
    case kClefF: return {"F", 4};
    case kClefC: return {"C", 3};
    case 5: return {"TAB", 5};
    default:
      if (writing.part->isTablature) return {"TAB", 5};
      if (writing.percussion) return {"percussion", 5};
      return {"none", 5};
  }
}

bool IsAttributeSymbol(const RecSymbol* symbol) {
  return symbol->kind == kSymbolClef || (symbol->kind == kSymbolTimeSignature &&
                                         symbol->timeSignature.numerator > 0 &&
                                         symbol->timeSignature.denominator > 0);
}

int32_t SymbolStaff(const RecSymbol* symbol, const PartWriting& writing) {
  return std::clamp<int32_t>(symbol->staff, 0, int32_t(writing.clefs.size()) - 1);
}

uint8_t BarVisible(const RecBar*) { return 1; }

uint8_t SlashFlag(const RecBar* bar, int staff) { return staff < kMaxPartStaves ? bar->slashStaff[staff] : 0; }

// A signature holding flats and sharps together (B flat, E flat and F sharp)
// has no fifths: each step is written with its alteration, the flats then
// the sharps as printed, on the steps the notes were read with. One kept
// as its printed steps is written as printed.
void WriteMixedKeySteps(const KeyRecord& key) {
  static const char kStepNames[] = "CDEFGAB";
  if (key.keyStepCount > 0) {
    for (int n = 0; n < std::min<int>(key.keyStepCount, 7); ++n) {
      if (key.keySteps[n] < 0 || key.keySteps[n] >= 7) continue;
      PrintXMLLine("<key-step>%c</key-step>", kStepNames[key.keySteps[n]]);
      PrintXMLLine("<key-alter>%d</key-alter>", int(key.keyStepAlters[n]));
    }
    return;
  }
  int16_t state[kKeyStateSize];
  InitKeyState(key, state);
  for (int n = 0, step = 6; n < std::min<int>(key.keyFlats, 7); ++n, step = (step + 3) % 7) {
    if (state[step] != -1) continue;
    PrintXMLLine("<key-step>%c</key-step>", kStepNames[step]);
    WriteXMLLine("<key-alter>-1</key-alter>");
  }
  for (int n = 0, step = 3; n < std::min<int>(key.keySharps, 7); ++n, step = (step + 4) % 7) {
    PrintXMLLine("<key-step>%c</key-step>", kStepNames[step]);
    WriteXMLLine("<key-alter>1</key-alter>");
  }
}

void WriteTimeSignature(const RecSymbol* symbol) {
  const TimeSignatureRecord& time = symbol->timeSignature;
  if (time.abreviated && time.numerator == 2)
    PrintXMLLineOpen("<time symbol=\"cut\">");
  else if (time.abreviated)
    PrintXMLLineOpen("<time symbol=\"common\">");
  else
    PrintXMLLineOpen("<time>");
  if (time.numerator != 0) PrintXMLLine("<beats>%d</beats>", time.numerator);
  if (time.denominator != 0) PrintXMLLine("<beat-type>%d</beat-type>", time.denominator);
  if (time.secondNumerator > 0 || time.secondDenominator > 0) {
    PrintXMLLine("<beats>%d</beats>", time.secondNumerator > 0 ? time.secondNumerator : time.numerator);
    PrintXMLLine("<beat-type>%d</beat-type>",
                 time.secondDenominator > 0 ? time.secondDenominator : time.denominator);
  }
  CloseXMLLine("</time>");
}

// The width of a bar in tenths of its own staff spacing; 0 without one.
long BarWidth(const RecBar* bar) {
  if (!(bar->interline > 0)) return 0;
  const double width = double(bar->width) * 10 / bar->interline;
  return std::isfinite(width) && std::fabs(width) < 1e9 ? long(width) : 0;
}

void WritePrint(PartWriting* writing, const RecBar* bar, long barIndex) {
  if (!writing->exportLayout) {
    if (barIndex % 4 == 0) WriteXMLLine("<print new-system=\"yes\"></print>");
    return;
  }
  if (!bar->newPage && !bar->newSystem) return;
  if (barIndex == 0 || bar->newPage)
    PrintXMLLineOpen("<print new-page=\"yes\">");
  else if (bar->newSystem)
    PrintXMLLineOpen("<print new-system=\"yes\">");
  else
    PrintXMLLineOpen("<print>");
  PDFDocument* document = writing->document;
  if (bar->systemLayout) {
    PrintXMLLineOpen("<system-layout>");
    if (bar->newSystem) {
      // The last bar of the system: the bar before the next one that
      // starts a system, or the part's last bar.
      const long count = CountBarRecords(writing->part->bars);
      long last = barIndex;
      while (last + 1 < count && !BarAt(writing->part->bars, last + 1)->newSystem) ++last;
      const float pageWidth =
          CountPageRecords(document->pages) > 0 ? PageAt(document->pages, 0)->pageWidth : 0;
      const float right = pageWidth - document->pageMarginRight - BarAt(writing->part->bars, last)->xRight;
      PrintXMLLineOpen("<system-margins>");
      PrintXMLLine("<left-margin>%.3f</left-margin>", ToTenths(bar->xLeft - document->pageMarginLeft));
      PrintXMLLine("<right-margin>%.3f</right-margin>",
                   ToTenths(std::isfinite(right) && right > 0 && right < 1e9 ? float(int(right)) : 0));
      CloseXMLLine("</system-margins>");
    }
    if (bar->newPage || barIndex == 0)
      PrintXMLLine("<top-system-distance>%.3f</top-system-distance>", ToTenths(bar->yTop - document->pageMarginTop));
    else
      PrintXMLLine("<system-distance>%.3f</system-distance>", ToTenths(bar->systemDistance));
    CloseXMLLine("</system-layout>");
  }
  for (int staff = 0; staff < kMaxPartStaves && staff < writing->part->staffCount; ++staff) {
    if (!BarVisible(bar) || bar->staffDistance[staff] == 0) continue;
    PrintXMLLineOpen("<staff-layout number=\"%d\">", staff + 1);
    PrintXMLLine("<staff-distance>%.3f</staff-distance>", ToTenths(bar->staffDistance[staff]));
    CloseXMLLine("</staff-layout>");
  }
  CloseXMLLine("</print>");
}

// The clefs of the run that change their staff's clef: the staves to
// write, marked in `changed`. With onlyStaff >= 0 the clefs of other
// staves are left for their own staff's pass: written here, they would
// change the clef of that staff's notes that stand before them.
void CollectClefChanges(PartWriting* writing, MeasureWriting* measure, long start, long end, int32_t onlyStaff,
                        std::vector<uint8_t>* changed) {
  for (long i = start; i < end; ++i) {
    RecSymbol* symbol = SymbolAt(measure->bar->symbols, i);
    if (symbol->kind != kSymbolClef) continue;
    const int32_t staff = SymbolStaff(symbol, *writing);
    if (onlyStaff >= 0 && staff != onlyStaff) continue;
    measure->written[size_t(i)] = 1;
    const ClefState state{symbol->clef.clefKind, symbol->clef.offsetLigne, symbol->clef.offsetOctave,
                          symbol->clef.clefAnchor, symbol->clef.offsetStep};
    ClefState& current = writing->clefs[size_t(staff)];
    if (state.kind != current.kind || state.line != current.line || state.octave != current.octave ||
        state.extra != current.extra || state.step != current.step) {
      current = state;
      (*changed)[size_t(staff)] = 1;
    }
  }
}

void WriteMeasureStyles(const RecBar* bar, uint8_t lastRepeat) {
  const bool repeatChanged = bar->measureRepeat != lastRepeat;
  // A measure style holds one thing: a measure repeat and a multiple rest
  // of one bar get one each.
  // A run of one-bar repeats followed by two-bar ones stops and starts at
  // one bar.
  if (repeatChanged && (!bar->measureRepeat || lastRepeat)) {
    PrintXMLLineOpen("<measure-style>");
    WriteXMLLine("<measure-repeat type=\"stop\"/>");
    CloseXMLLine("</measure-style>");
  }
  if (repeatChanged && bar->measureRepeat) {
    PrintXMLLineOpen("<measure-style>");
    PrintXMLLine("<measure-repeat type=\"start\">%d</measure-repeat>", int(bar->measureRepeat));
    CloseXMLLine("</measure-style>");
  }
  if (MultipleRestCount(bar) != 0) {
    PrintXMLLineOpen("<measure-style>");
    PrintXMLLine("<multiple-rest>%d</multiple-rest>", int(MultipleRestCount(bar)));
    CloseXMLLine("</measure-style>");
  }
}

// The bar length in ticks that the last time signature of any part, at
// or before the bar, gives; 0 when there is none or its bar cannot be
// counted.
int32_t TimeSignatureTicks(PDFDocument* document, long barIndex) {
  for (long b = barIndex; b >= 0; --b) {
    for (long p = 0; p < CountPartRecords(document->parts); ++p) {
      const RecPart* part = PartAt(document->parts, p);
      if (b >= CountBarRecords(part->bars)) continue;
      const RecBar* bar = BarAt(part->bars, b);
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        const RecSymbol* s = SymbolAt(bar->symbols, i);
        if (s->kind == kSymbolTimeSignature && s->timeSignature.numerator > 0 && s->timeSignature.denominator > 0)
          return TimeSignatureLength(s->timeSignature);
      }
    }
  }
  return 0;
}

// A part whose staff the system leaves out (an empty staff hidden) has
// padding bars there: they rest through the bar, when the bar lasts what
// the time signature gives (a bar whose length is in doubt gets nothing).
bool RestsOutOfTheSystem(PDFDocument* document, const RecBar& bar, long barIndex) {
  return !bar.detected && !HasNoteOrRestAfter(&bar, -1) && bar.expectedDuration > 0 &&
         bar.expectedDuration == TimeSignatureTicks(document, barIndex);
}

// `staffNumber` 0 writes no staff (a part of one staff, or all of a part).
void WriteWholeBarRest(const RecBar* bar, int32_t voice = 1, int32_t staffNumber = 0) {
  const long duration = bar->expectedDuration / kTicksPerDivision;
  if (duration <= 0) return;
  PrintXMLLineOpen("<note>");
  PrintXMLLine("<rest%s/>", WholeBarRestAttribute());
  PrintXMLLine("<duration>%ld</duration>", duration);
  PrintXMLLine("<voice>%d</voice>", voice);
  if (staffNumber > 0) PrintXMLLine("<staff>%d</staff>", staffNumber);
  CloseXMLLine("</note>");
}

bool StaffHasNoteOrRest(const RecBar& bar, int32_t staff, const PartWriting& writing) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol* s = SymbolAt(bar.symbols, i);
    if ((s->kind == kSymbolNote || s->kind == kSymbolRest) && SymbolStaff(s, writing) == staff) return true;
  }
  return false;
}

// A staff of a grand staff that the system leaves out (its other staff
// printed, this one resting) rests through the bar, in a voice of its own.
void WriteLeftOutStaffRest(PartWriting* writing, MeasureWriting* measure, int32_t staff) {
  const RecBar& bar = *measure->bar;
  if (staff >= kMaxPartStaves || !bar.leftOutStaff[staff] || StaffHasNoteOrRest(bar, staff, *writing) ||
      bar.expectedDuration <= 0 || bar.expectedDuration != TimeSignatureTicks(writing->document, measure->barIndex))
    return;
  int32_t voice = 1;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol* s = SymbolAt(bar.symbols, i);
    if (s->kind == kSymbolNote || s->kind == kSymbolRest) voice = std::max<int32_t>(voice, s->voice + 2);
  }
  MoveToTime(measure, 0);
  WriteWholeBarRest(&bar, voice, staff + 1);
  measure->cursor = bar.expectedDuration;
}

// The score's first bar, shorter than its time signature gives: a pickup,
// numbered 0 so that the bars after it keep their printed numbers.
bool IsPickupBar(PDFDocument* document, const RecBar& bar, long barIndex) {
  if (barIndex != 0 || bar.expectedDuration <= 0) return false;
  const int32_t full = TimeSignatureTicks(document, 0);
  return full > 0 && bar.expectedDuration < full;
}

long WriteMeasure(PartWriting* writing, long barIndex) {
  PDFDocument* document = writing->document;
  RecBar* bar = BarAt(writing->part->bars, barIndex);
  if (bar->pageIndex < document->firstPageIndex || bar->pageIndex > document->lastPageIndex ||
      barIndex >= document->pageLimit)
    return writing->number;

  writing->measureWritten = true;
  MeasureWriting measure{bar, int32_t(barIndex), 0, {}};
  std::fill(std::begin(gXml.beamSlots), std::end(gXml.beamSlots), INT32_MIN);
  const long symbolCount = CountSymbols(bar->symbols);
  measure.written.assign(size_t(symbolCount), 0);

  PrintXMLLine("<!--==========================[%ld,%ld]=============================-->",
               long(writing->partIndex) + 1, barIndex + 1);
  const bool pickup = IsPickupBar(document, *bar, barIndex);
  long number = pickup ? 0
                : bar->printedNumber != 0 && bar->printedNumber >= writing->number ? bar->printedNumber
                                                                                   : writing->number;
  const char* implicit = pickup ? " implicit=\"yes\"" : "";
  if (writing->exportLayout && BarVisible(bar))
    PrintXMLLineOpen("<measure number=\"%ld\"%s width=\"%ld\">", number, implicit, BarWidth(bar));
  else
    PrintXMLLineOpen("<measure number=\"%ld\"%s>", number, implicit);
  if (writing->partIndex == 0 && barIndex == 0 && document->tempoOverride >= 10)
    PrintXMLLine("<sound tempo=\"%hd\" />", document->tempoOverride);

  WritePrint(writing, bar, barIndex);
  WriteBarline(true, bar);
  const long first = WriteAttributes(writing, &measure, 0, true);

  // Staves in the order their notes and rests first occur, when every
  // staff occurs; else in staff order.
  const int32_t staffCount = int32_t(writing->clefs.size());
  std::vector<int32_t> order;
  for (long i = first; i < symbolCount; ++i) {
    const RecSymbol* symbol = SymbolAt(bar->symbols, i);
    if (symbol->kind != kSymbolNote && symbol->kind != kSymbolRest) continue;
    const int32_t staff = SymbolStaff(symbol, *writing);
    if (std::find(order.begin(), order.end(), staff) == order.end()) order.push_back(staff);
  }
  if (int32_t(order.size()) != staffCount) {
    order.clear();
    for (int32_t s = 0; s < staffCount; ++s) order.push_back(s);
  }

  FitWholeBarRests(bar);
  for (int32_t staff : order) {
    const bool restOnly = gXml.fillRestAsEmptyBar && IsStaffRestOnly(bar, staff);
    for (long i = first; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol* symbol = SymbolAt(bar->symbols, i);
      if (measure.written[size_t(i)] || SymbolStaff(symbol, *writing) != staff) continue;
      if (IsAttributeSymbol(symbol)) {
        SetTimePosition(&measure, symbol);
        WriteAttributes(writing, &measure, i, false);
      } else if (!restOnly) {
        WriteStaffSymbol(writing, &measure, i, staff);
      }
    }
    if (staffCount > 1) WriteLeftOutStaffRest(writing, &measure, staff);
  }

  if (MultipleRestCount(bar) != 0 || RestsOutOfTheSystem(document, *bar, barIndex)) WriteWholeBarRest(bar);
  WriteBarline(false, bar);
  CloseXMLLine("</measure>");
  ++number;
  for (long extra = 1; extra < MultipleRestCount(bar); ++extra) {
    PrintXMLLineOpen("<measure number=\"%ld\">", number++);
    if (extra == MultipleRestCount(bar) - 1) WriteBarline(false, bar);
    WriteWholeBarRest(bar);
    CloseXMLLine("</measure>");
  }
  return number;
}

// The open string of every line, the lowest first, from the part's tuning
// (positions on the G clef's scale), and the capo.
void WriteStaffTuning(const RecPart& part) {
  const int lines = std::clamp<int>(part.lineCount, 0, kMaxTablatureStrings);
  for (int i = 0; i < lines; ++i) {
    const StringTuning& open = part.tuning[i];
    int32_t step = 0, octave = 0;
    GetPitchStepOctave(nullptr, open.position, &step, &octave, 0);
    PrintXMLLineOpen("<staff-tuning line=\"%d\">", i + 1);
    PrintXMLLine("<tuning-step>%s</tuning-step>", kStepNames[step]);
    if (open.alteration != 0) PrintXMLLine("<tuning-alter>%d</tuning-alter>", int(open.alteration));
    PrintXMLLine("<tuning-octave>%d</tuning-octave>", octave - 1);
    CloseXMLLine("</staff-tuning>");
  }
  if (part.capo > 0) PrintXMLLine("<capo>%d</capo>", int(part.capo));
}

// The key an instrument's name says it is in ("Clarinet in Bb", "B♭
// Trumpet"), and the interval it sounds below its written notes; A and F
// only after "in", where they are no other word.
struct NamedPitch {
  const char* word;
  bool afterIn;
  int32_t semitones;
  int32_t steps;
};
constexpr NamedPitch kNamedPitches[] = {{"B\u266d", false, -2, -1}, {"Bb", false, -2, -1}, {"A", true, -3, -2},
                                        {"F", true, -7, -4}};

const NamedPitch* PitchOfName(const std::string& name) {
  std::string previous;
  for (const char* at = name.c_str(); *at;) {
    while (*at == ' ' || *at == '\t' || *at == '.' || *at == ',') ++at;
    const char* end = at;
    while (*end && *end != ' ' && *end != '\t' && *end != '.' && *end != ',') ++end;
    const std::string word(at, end);
    for (const NamedPitch& pitch : kNamedPitches)
      if (word == pitch.word && (!pitch.afterIn || previous == "in")) return &pitch;
    previous = word;
    at = end;
  }
  return nullptr;
}

// How the part sounds against its written notes, where two readings agree:
// the key its name says the instrument is in, and the transposition the
// recognition gave it from a key printed unlike the other parts'. A key
// alone is not enough (a drum voice, a tablature or a second voice of
// another key), nor is the name alone (a part written at concert pitch).
void WriteTranspose(const RecPart& part) {
  if (CountInstrumentEntries(part.instruments) == 0) return;
  const NamedPitch* named = part.name.nameText ? PitchOfName(NameTextUtf8(part.name.nameText)) : nullptr;
  const int32_t estimated = InstrumentEntryAt(part.instruments, 0)->transposition;
  if (!named || ((estimated - named->semitones) % 12 + 12) % 12 != 0 || estimated == 0) return;
  PrintXMLLineOpen("<transpose>");
  PrintXMLLine("<diatonic>%d</diatonic>", int(named->steps));
  PrintXMLLine("<chromatic>%d</chromatic>", int(named->semitones));
  CloseXMLLine("</transpose>");
}

}  // namespace

const char* WholeBarRestAttribute() { return gXml.version >= 3 ? " measure=\"yes\"" : ""; }

bool ShowsPercussionClef(const PartWriting& writing, int32_t staff) {
  if (staff < 0 || staff >= int32_t(writing.clefs.size())) return false;
  return std::strcmp(ClefSignOf(writing.clefs[size_t(staff)].kind, writing).sign, "percussion") == 0;
}

bool WriteBarline(bool left, const RecBar* bar) {
  int32_t kind = left ? bar->startStyle : bar->endStyle;
  if (kind < 0 || kind > 7 || (left && kind >= 6) || (!left && (kind == 4 || kind == 5))) kind = 0;
  const EndingRecord& ending = left ? bar->endingAtStart : bar->endingAtEnd;
  // An ending of a type MusicXML does not know is left out.
  const char* endingType = ending.kind >= 1 && ending.kind <= 3 ? kEndingTypes[ending.kind] : nullptr;
  if (kind == 0 && !endingType) return false;
  PrintXMLLineOpen(left ? "<barline location=\"left\">" : "<barline location=\"right\">");
  if (kBarStyles[kind]) PrintXMLLine("<bar-style>%s</bar-style>", kBarStyles[kind]);
  if (endingType) {
    std::string numbers;
    for (int n = 0; n < 32; ++n) {
      if (!(uint32_t(ending.numbers) & (1u << n))) continue;
      if (!numbers.empty()) numbers += ',';
      numbers += std::to_string(n + 1);
    }
    PrintXMLLine("<ending type=\"%s\" number=\"%s\"/>", endingType, numbers.c_str());
  }
  if (kind == kForwardRepeat) WriteXMLLine("<repeat direction=\"forward\"/>");
  if (kind == kBackwardRepeat) PrintXMLLine("<repeat direction=\"backward\" times=\"%d\"/>", std::max(0, bar->repeatCount + 1));
  CloseXMLLine("</barline>");
  return true;
}

long WriteAttributes(PartWriting* writing, MeasureWriting* measure, long start, bool withKey) {
  RecBar* bar = measure->bar;
  const long count = CountSymbols(bar->symbols);
  long end = start;
  while (end < count && IsAttributeSymbol(SymbolAt(bar->symbols, end))) ++end;

  const KeyRecord& key = bar->keyAtStart;
  const bool keyDiffers = key.keySharps != writing->key.sharps || key.keyFlats != writing->key.flats ||
                          key.keyNaturals != writing->key.naturals;
  const bool writeKey = withKey && key.keyPresent && (keyDiffers || !bar->newSystem);

  std::vector<uint8_t> clefChanged(writing->clefs.size(), 0);
  // Inside the bar the run is written in the pass of its first symbol's
  // staff; at the bar's start every staff's clef is written at once.
  const int32_t onlyStaff = withKey || start >= end ? -1 : SymbolStaff(SymbolAt(bar->symbols, start), *writing);
  CollectClefChanges(writing, measure, start, end, onlyStaff, &clefChanged);

  const uint8_t visible = BarVisible(bar);
  const bool repeatChanged = bar->measureRepeat != writing->lastMeasureRepeat;
  bool slashChanged = false;
  for (int s = 0; s < kSlashStates && s < int(writing->clefs.size()); ++s)
    slashChanged = slashChanged || (SlashFlag(bar, s) != 0) != (writing->slash[s] != 0);

  if (end > start || writeKey || visible != writing->lastVisible || MultipleRestCount(bar) != 0 || repeatChanged ||
      !writing->divisionsWritten || slashChanged) {
    PrintXMLLineOpen("<attributes>");
    if (!writing->divisionsWritten) PrintXMLLine("<divisions>%d</divisions>", kDivisions);
    if (writeKey) {
      PrintXMLLineOpen("<key>");
      if ((key.keySharps > 0 && key.keyFlats > 0) || key.keyStepCount > 0) {
        WriteMixedKeySteps(key);
      } else {
        if (key.keyNaturals != 0) PrintXMLLine("<cancel>%d</cancel>", -key.keyNaturals);
        PrintXMLLine("<fifths>%d</fifths>", key.keySharps != 0 ? key.keySharps : -key.keyFlats);
        WriteXMLLine("<mode>major</mode>");
      }
      CloseXMLLine("</key>");
      writing->key = KeyState{key.keySharps, key.keyFlats, key.keyNaturals};
    }
    for (long i = start; i < end; ++i) {
      const RecSymbol* symbol = SymbolAt(bar->symbols, i);
      if (symbol->kind != kSymbolTimeSignature) continue;
      WriteTimeSignature(symbol);
      measure->written[size_t(i)] = 1;
      break;
    }
    if (!writing->divisionsWritten && writing->part->staffCount > 1)
      PrintXMLLine("<staves>%d</staves>", int(writing->part->staffCount));
    for (size_t s = 0; s < clefChanged.size(); ++s) {
      if (!clefChanged[s]) continue;
      const ClefState& clef = writing->clefs[s];
      const ClefSign sign = ClefSignOf(clef.kind, *writing);
      PrintXMLLineOpen("<clef number=\"%d\">", int(s) + 1);
      PrintXMLLine("<sign>%s</sign>", sign.sign);
      PrintXMLLine("<line>%d</line>", sign.baseLine + clef.line);
      if (clef.octave != 0) PrintXMLLine("<clef-octave-change>%d</clef-octave-change>", clef.octave);
      CloseXMLLine("</clef>");
    }
    if (start == 0) {
      for (size_t s = 0; s < writing->clefs.size(); ++s) {
        PrintXMLLineOpen("<staff-details number=\"%d\" print-object=\"%s\">", int(s) + 1, visible ? "yes" : "no");
        if (measure->barIndex == 0) {
          PrintXMLLine("<staff-lines>%d</staff-lines>", int(writing->part->lineCount));
          if (writing->part->isTablature) WriteStaffTuning(*writing->part);
        }
        if (bar->interline != 0) {
          const float size = gXml.standardSpacing > 0 ? bar->interline * 100 / gXml.standardSpacing : 0;
          PrintXMLLine("<staff-size>%.2f</staff-size>", std::isfinite(size) && size > 0 ? size : 0.0f);
        }
        CloseXMLLine("</staff-details>");
      }
    }
    if (!writing->divisionsWritten) WriteTranspose(*writing->part);
    if (MultipleRestCount(bar) != 0 || repeatChanged) WriteMeasureStyles(bar, writing->lastMeasureRepeat);
    for (int s = 0; s < kSlashStates && s < int(writing->clefs.size()); ++s) {
      const uint8_t flag = SlashFlag(bar, s);
      if (flag && writing->slash[s] == 0) {
        writing->slash[s] = 1;
        PrintXMLLineOpen("<measure-style number=\"%d\">", s + 1);
        WriteXMLLine("<slash type=\"start\" use-stems=\"no\"/>");
        CloseXMLLine("</measure-style>");
      } else if (!flag && writing->slash[s] == 1) {
        writing->slash[s] = 0;
        PrintXMLLineOpen("<measure-style number=\"%d\">", s + 1);
        WriteXMLLine("<slash type=\"stop\"/>");
        CloseXMLLine("</measure-style>");
      }
    }
    CloseXMLLine("</attributes>");
    writing->divisionsWritten = true;
  }
  writing->lastMeasureRepeat = bar->measureRepeat;
  writing->lastVisible = visible;
  return end;
}

void WriteAmbitus(PDFDocument*, RecPart* part) {
  if (!gXml.allowExtensions || !(std::abs(part->ambitus[0]) < std::abs(part->ambitus[1]))) return;
  if (CountBarRecords(part->bars) == 0) return;
  const RecSymbol* clef = FindLeadingClef(BarAt(part->bars, 0)->symbols);
  if (!clef) return;
  OpenExtensionPI("<ambitus>");
  const char* names[2][2] = {{"<lowpitch>", "</lowpitch>"}, {"<highpitch>", "</highpitch>"}};
  for (int i = 0; i < 2; ++i) {
    int32_t step = 0, octave = 0;
    GetPitchStepOctave(&clef->clef, part->ambitus[i], &step, &octave, 0);
    PrintXMLLineOpen("%s", names[i][0]);
    PrintXMLLine("<step>%s</step>", kStepNames[((step % 7) + 7) % 7]);
    PrintXMLLine("<octave>%d</octave>", octave - 1);
    CloseXMLLine(names[i][1]);
  }
  CloseExtensionPI("</ambitus>");
}

void WritePartMeasures(PartWriting* writing) {
  const long count = CountBarRecords(writing->part->bars);
  const long parts = CountPartRecords(writing->document->parts);
  for (long i = 0; i < count; ++i) {
    DrawProgressBar(i + count * writing->partIndex, count * parts);
    writing->number = int32_t(WriteMeasure(writing, i));
  }
  // A part holds at least one measure: a part whose bars are all left out
  // gets an empty one.
  if (!writing->measureWritten) {
    PrintXMLLineOpen("<measure number=\"1\">");
    CloseXMLLine("</measure>");
  }
}
