// The part list: each `score-part` becomes its engine staves, one per
// MusicXML staff, voice and score instrument, with their routes, and the
// measures of every part become the measure frames.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "engine/model/staff_header.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/import_passes.h"
#include "toolbox/core/log.h"

namespace {

// Two null texts do not count as equal. The loop stops at the first end of either text, so the
// final test rejects a mere prefix: "tab" matches "TAB", but "TA" does not.
bool EqualNoCase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Null stands for a missing element, a missing child and a child without text alike. Callers that
// must tell an empty element from an absent one search with FirstBelow instead.
const char* ChildText(const MusicXMLNode* element, const char* name) {
  const MusicXMLNode* child = element ? FindXMLChild(element, name, 0) : nullptr;
  return child ? child->text : nullptr;
}

// An integer at the start of the text; false when it does not start like one.
bool LeadingInt(const char* text, int64_t* value) {
  if (!text) return false;
  char* end = nullptr;
  // Leading blanks and a sign are accepted and anything after the digits is ignored, so "2a" reads
  // as 2. A number too large saturates at the 64-bit limit, which is why callers test or clamp the
  // range before they narrow the value.
  const long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *value = v;
  return true;
}

// The first element below `from` along the names, depth first.
const MusicXMLNode* FirstBelow(const MusicXMLNode* from, const std::vector<const char*>& names, size_t depth = 0) {
  // With all names matched, the element reached is the answer.
  if (depth == names.size()) return from;
  // A branch that matches the first names but not the rest is left and the next sibling tried. A
  // clef first given in the third measure is thus still found when the earlier measures have none.
  for (int32_t i = 0; i < from->childCount; ++i)
    if (std::strcmp(from->children[i]->name, names[depth]) == 0)
      if (const MusicXMLNode* found = FirstBelow(from->children[i], names, depth + 1)) return found;
  return nullptr;
}

// The flag belongs to the caller, which keeps it static, so the message is logged once in a run of
// the program and not once per part or import.
void TellOnce(bool* told, const char* text) {
  if (*told) return;
  *told = true;
  LogPrintf(2, "%s", text);
}

// Each staff starts with one voice, so a staff that is declared but holds no notes still gets an
// engine staff. The voice table has its full size from the start and can be indexed by any
// accepted staff number.
struct PartShape {
  int32_t staves = 1;
  std::vector<int32_t> voices = std::vector<int32_t>(kMaxImportedStaves, 1);
};

// The staves a part's measures and notes ask for, and the voices of each.
PartShape MeasurePartShape(const MusicXMLNode* part) {
  static bool toldStaff = false, toldVoice = false;
  PartShape shape;
  for (int32_t m = 0; m < part->childCount; ++m) {
    const MusicXMLNode* measure = part->children[m];
    if (std::strcmp(measure->name, "measure") != 0) continue;
    for (int32_t c = 0; c < measure->childCount; ++c) {
      const MusicXMLNode* e = measure->children[c];
      int64_t v = 0;
      if (std::strcmp(e->name, "attributes") == 0) {
        for (int32_t k = 0; k < e->childCount; ++k)
          if (std::strcmp(e->children[k]->name, "staves") == 0 && LeadingInt(e->children[k]->text, &v)) {
            if (v > kMaxImportedStaves) TellOnce(&toldStaff, "MusicXML: staves above 32 share the part's first staff");
            // The lower bound is the count so far, so the number of staves can grow but not
            // shrink: a part that declares 2 and later 1 keeps 2.
            shape.staves = static_cast<int32_t>(std::clamp<int64_t>(v, shape.staves, kMaxImportedStaves));
          }
        continue;
      }
      if (std::strcmp(e->name, "note") != 0) continue;
      // A note without a staff element counts for the first staff.
      int32_t staff = 0;
      if (LeadingInt(ChildText(e, "staff"), &v)) {
        if (v < 1 || v > kMaxImportedStaves) {
          TellOnce(&toldStaff, "MusicXML: staves above 32 share the part's first staff");
          continue;
        }
        staff = static_cast<int32_t>(v - 1);
        // Notes may ask for more staves than the attributes declare; the larger number wins.
        shape.staves = std::max(shape.staves, staff + 1);
      }
      if (LeadingInt(ChildText(e, "voice"), &v)) {
        if (v > kMaxImportedVoices) {
          TellOnce(&toldVoice, "MusicXML: voices above 64 share the part's first staff");
          continue;
        }
        // The highest voice number is kept, not the number of different voices. A second staff
        // that uses voices 5 and 6 therefore gets six voices, the first four of them without
        // notes, so that voice number minus one can serve as the index.
        shape.voices[staff] = std::max<int32_t>(shape.voices[staff], static_cast<int32_t>(v));
      }
    }
  }
  return shape;
}

// The first clef found in the part decides for all its staves; later clefs and those of other
// staves are not looked at.
int32_t StaffKindOf(const MusicXMLNode* part) {
  const MusicXMLNode* sign = FirstBelow(part, {"measure", "attributes", "clef", "sign"});
  if (sign && EqualNoCase(sign->text, "TAB")) return kPorteeTablature;
  if (sign && EqualNoCase(sign->text, "percussion")) return kPorteePercussion;
  return kPorteeNormal;
}

// The first chromatic value in the part is taken for the whole part, limited to -127..127. No
// element, or text that is not a number, gives 0; an element without text gives -1.
int16_t PartTransposition(const MusicXMLNode* part) {
  const MusicXMLNode* chromatic = FirstBelow(part, {"measure", "attributes", "transpose", "chromatic"});
  if (!chromatic) return 0;
  int64_t v = 0;
  if (!chromatic->text) return -1;
  return LeadingInt(chromatic->text, &v) ? static_cast<int16_t>(std::clamp<int64_t>(v, -127, 127)) : 0;
}

// The voice counts from 0: the first keeps the plain text and the second of "Violin" becomes
// "Violin-2". Text of 200 bytes or more is returned without a number.
std::string Numbered(const std::string& text, int32_t voice) {
  if (voice == 0 || text.size() >= 200) return text;
  return text + "-" + std::to_string(voice + 1);
}

// The number of measures the part has.
int32_t AddPartMeasures(const MusicXMLNode* part, std::vector<MeasureFrame>* frames) {
  int32_t position = 0;
  for (int32_t m = 0; m < part->childCount; ++m) {
    const MusicXMLNode* measure = part->children[m];
    if (std::strcmp(measure->name, "measure") != 0) continue;
    const uint8_t implicit = EqualNoCase(GetXMLAttr(measure, "implicit"), "yes") ? 1 : 0;
    int16_t rest = 0;
    if (const MusicXMLNode* count = FirstBelow(measure, {"attributes", "measure-style", "multiple-rest"})) {
      int64_t v = 0;
      // An element without text gives -1 and unreadable text gives 0, the same as no multiple rest
      // at all.
      rest = !count->text ? -1 : LeadingInt(count->text, &v) ? static_cast<int16_t>(std::clamp<int64_t>(v, -1, 32767)) : 0;
    }
    // The position counts this part's measures alone, so equal positions in different parts meet
    // in the same frame. The first part fills the list and later ones mostly find their frames
    // there.
    AddMeasureFrame(frames, position, GetXMLAttr(measure, "number"), implicit, position, rest);
    ++position;
  }
  return position;
}

// The instruments the part list makes: one a score-instrument, one for a
// part without any, for each score-part whose part is there.
int CountPartInstruments(const MusicXMLNode* list,
                         const std::unordered_map<std::string, const MusicXMLNode*>& partsById) {
  // This must follow the same rules as the loop in ReadPartList, because the result sets how many
  // instruments are reserved before that loop creates them. Parts with 2, 0 and 1 score
  // instruments give 2 + 1 + 1 = 4.
  int count = 0;
  for (int32_t c = 0; c < list->childCount; ++c) {
    const MusicXMLNode* scorePart = list->children[c];
    if (std::strcmp(scorePart->name, "score-part") != 0) continue;
    const char* id = GetXMLAttr(scorePart, "id");
    if (!id || partsById.find(id) == partsById.end()) continue;
    int instruments = 0;
    for (int32_t k = 0; k < scorePart->childCount; ++k)
      instruments += std::strcmp(scorePart->children[k]->name, "score-instrument") == 0;
    count += std::max(instruments, 1);
  }
  return count;
}

// The instruments of the part must have been read before, since their ids are looked up here. The
// staves are made in the order staff, voice, instrument: two staves with 1 and 2 voices and two
// instruments give 2 + 4 = 6 engine staves.
void MakePartStaves(MusicDocument* document, const MusicXMLNode* scorePart, const MusicXMLNode* part,
                    int32_t partIndex, int32_t childIndex, const std::vector<const char*>& instrumentIds) {
  Partition score = document->currentScore;
  const int32_t kind = StaffKindOf(part);
  const char* partName = ChildText(scorePart, "part-name");
  const char* abbreviationText = ChildText(scorePart, "part-abbreviation");
  const std::string abbreviation = abbreviationText ? abbreviationText : " ";
  // This must be spelled exactly as ReadMidiInstruments registers the instrument of a part without
  // any, with the same child index.
  const std::string defaultId = "default " + std::to_string(childIndex);
  const PartShape shape = MeasurePartShape(part);
  const PartStaffDetails details = ReadPartStaffDetails(scorePart, part, kind, document);
  std::string savedName;
  for (int32_t s = 0; s < shape.staves; ++s) {
    const std::string source = s == 0 ? (partName ? partName : "") : "";
    if (s == 0) savedName.clear();
    // The name is set by the first staff and carried over to the others, whose own source is
    // empty. The cut at 199 bytes keeps it short enough for Numbered to add a voice number.
    if (!source.empty()) savedName = source.substr(0, 199);
    Portee first = nullptr, last = nullptr;
    for (int32_t v = 0; v < shape.voices[s]; ++v) {
      const size_t instruments = std::max<size_t>(instrumentIds.size(), 1);
      for (size_t i = 0; i < instruments; ++i) {
        Portee staff = AddPortee(score, kind, 1);
        if (!staff) return;
        ApplyStaffDetails(staff, details);
        (*staff)->musicSize = 72;
        SetPorteeName(staff, Numbered(savedName, v).c_str());
        SetPorteeAbbreviation(staff, v > 0 && !abbreviation.empty() ? Numbered(abbreviation, v).c_str()
                                                                    : abbreviation.c_str());
        const int32_t instrument =
            InstrumentIndexForId(instrumentIds.empty() ? defaultId.c_str() : instrumentIds[i]);
        AddStaffRoute(staff, partIndex, s, v, instrument);
        (*staff)->instrument = static_cast<int16_t>(instrument);
        if (const ScoreInstrument* r = GetScoreInstrument(score, instrument)) {
          (*staff)->pan = r->pan;
          (*staff)->volume = r->volume;
        }
        // The engine staves that come from one MusicXML staff form a chain, each joined to the one
        // after it. Three of them end up with 1, 1, 0, as the last is cleared after the loops.
        if (last) (*last)->joinWithNext = 1;
        if (!first) first = staff;
        last = staff;
      }
      SetStaffAmbitus(score, last, details);
    }
    if (last) (*last)->joinWithNext = 0;
    // Heights are stored under staff numbers from 1, while the routes above count staves from 0.
    StoreStaffHeight(partIndex, s + 1, PartStaffHeight(details));
  }
  // A part of several staves shows its name once, beside the brace that
  // holds its staves.
  if (shape.staves > 1) {
    Portee named = nullptr;
    int firstIndex = -1, lastIndex = -1;
    // The routes give the engine staves of this part. The lowest and highest index bound the
    // brace, and the staff with the lowest lends its name to it.
    for (size_t i : PartRoutes(partIndex)) {
      const StaffRoute& r = StaffRoutes()[i];
      const int index = (*r.portee)->index;
      if (firstIndex < 0 || index < firstIndex) {
        firstIndex = index;
        named = r.portee;
      }
      lastIndex = std::max(lastIndex, index);
      if (PorteeHeader* header = GetPorteeHeader(r.portee)) header->nameDisplay = 0;
    }
    if (named) {
      char name[256];
      GetPorteeName(named, name);
      const int g = NewPartGroup(score, kPartGroupBrace, 1, firstIndex, lastIndex,
                                 GetPartGroupIndent(score, nullptr, firstIndex, lastIndex), name,
                                 abbreviation.c_str());
      const PorteeHeader* header = GetPorteeHeader(named);
      if (g >= 0 && header) {
        // The group takes the fonts of the staff whose name it replaces, so the name keeps its
        // look.
        PartGroupRecord& group = PartGroupsOf((*score)->partGroups)[g];
        group.nameFont = header->nameFont;
        group.abbreviationFont = header->abbreviationFont;
      }
    }
  }
}

}  // namespace

// Returns 0 when the frame at the position already fits, when the measure has no number to search
// by, or when nothing can be added. Returns 1 when the number stands at another place or a new
// frame was appended.
int AddMeasureFrame(std::vector<MeasureFrame>* frames, int32_t position, const char* number, uint8_t implicit,
                    int32_t bar, int16_t multipleRest) {
  const int32_t n = static_cast<int32_t>(frames->size());
  if (position < n) {
    const MeasureFrame& at = (*frames)[position];
    // Stored numbers are cut to the record's size, so the comparison stops there too; a longer
    // number would otherwise never match its own frame.
    if ((!number || std::strncmp(at.number, number, kMeasureNumberSize - 1) == 0) && implicit == at.flag) return 0;
    if (!number) return 0;
    for (const MeasureFrame& f : *frames)
      if (std::strncmp(f.number, number, kMeasureNumberSize - 1) == 0) return 1;
    // An unknown number goes to the end of the list but keeps the bar of its origin. With frames
    // 1, 2, 3, a part that has "2a" as its second measure adds index 3 with bar 1.
    position = n;
  }
  // Measures past the cap are dropped here without a word; ReadPartList detects that case from the
  // part's own measure count.
  if (position != n || n >= kMaxMesures) return 0;
  // The record starts zeroed, so the number stays terminated even when the copy fills all but its
  // last byte.
  MeasureFrame frame{};
  if (number) std::strncpy(frame.number, number, kMeasureNumberSize - 1);
  frame.flag = implicit;
  frame.bar = bar;
  frame.hidden = multipleRest;
  frames->push_back(frame);
  return 1;
}

// The given position is tried before the search, because numbers may repeat. With frames 1, 2, 1,
// the number "1" at position 2 gives 2 and not 0. Without a number the position itself is the
// answer if it is in range; -1 means no such measure.
int32_t MeasureIndexForNumber(const std::vector<MeasureFrame>& frames, int32_t position, const char* number) {
  if (!number) return position >= 0 && position < static_cast<int32_t>(frames.size()) ? position : -1;
  auto same = [&](const MeasureFrame& f) { return std::strncmp(f.number, number, kMeasureNumberSize - 1) == 0; };
  if (position >= 0 && position < static_cast<int32_t>(frames.size()) && same(frames[position])) return position;
  for (size_t i = 0; i < frames.size(); ++i)
    if (same(frames[i])) return static_cast<int32_t>(i);
  return -1;
}

std::vector<MeasureFrame> UnpackMeasureFrames(Handle table) {
  std::vector<MeasureFrame> frames(MeasureRecordCount(table));
  for (size_t i = 0; i < frames.size(); ++i) GetMeasureRecord(table, static_cast<int32_t>(i), &frames[i]);
  return frames;
}

bool PackMeasureFrames(const std::vector<MeasureFrame>& frames, Handle table) {
  // The block may move when it is resized, so the table is dereferenced only afterwards, once the
  // resize is known to have worked.
  SetHandleSize(table, static_cast<Size>(frames.size()) * kMeasureRecordSize);
  if (MemError() != noErr) return false;
  for (size_t i = 0; i < frames.size(); ++i)
    PackMeasureRecord(frames[i], reinterpret_cast<uint8_t*>(*table) + i * kMeasureRecordSize);
  return true;
}

// The map points into the tree and must not be used after the tree is freed. When two parts share
// an id, the first one is kept.
PartElements PartsById(const MusicXMLRoot* tree) {
  PartElements parts;
  for (int32_t i = 0; i < tree->nodeCount; ++i) {
    const MusicXMLNode* e = tree->nodes[i];
    if (!e->name || e->name[0] != 'p' || std::strcmp(e->name, "part") != 0) continue;
    if (const char* partId = GetXMLAttr(e, "id")) parts.emplace(partId, e);
  }
  return parts;
}

// The caller owns the returned table. Null means failure, already reported by an alert; the old
// staves are gone by then, and some new ones may have been made.
Handle ReadPartList(const MusicXMLRoot* tree, const PartElements& partsById, MusicDocument* document) {
  Partition score = document->currentScore;
  DeleteAllPortees(score);
  (*score)->hasAmbitus = 0;
  document->hiddenStaffDetails = 0;
  // Routes hold staff handles and the id list holds instrument indexes, so both are emptied before
  // new staves and instruments are made.
  FreeStaffRoutes();
  FreeInstrumentIds();
  int32_t count = 0;
  MusicXMLNode** lists = QueryXMLTree(tree, "@part-list", &count);
  const MusicXMLNode* list = count > 0 ? lists[0] : nullptr;
  // Only the array of results is released; the element taken from it belongs to the tree and stays
  // valid.
  if (lists) DisposePtr(lists);
  if (!list) {
    ReportAlert("MusicXML: the file has no part list");
    return nullptr;
  }
  Handle table = NewHandle(0);
  if (!table) {
    ReportAlert("MusicXML: no memory for the measures");
    return nullptr;
  }
  LogPrintf(2, "MusicXML: Extracting parts.");
  ReserveScoreInstruments(score, CountPartInstruments(list, partsById));
  std::vector<MeasureFrame> frames;
  for (int32_t c = 0, partIndex = 0; c < list->childCount; ++c) {
    const MusicXMLNode* scorePart = list->children[c];
    if (std::strcmp(scorePart->name, "score-part") != 0) continue;
    // Score-parts without a matching part still use up an index, so it stays the place among the
    // score-parts. The child index c also counts other elements: after a part-group and one
    // score-part, the next score-part has index 1 but c 2.
    const int32_t index = partIndex++;
    const char* id = GetXMLAttr(scorePart, "id");
    const auto found = id ? partsById.find(id) : partsById.end();
    if (found == partsById.end()) continue;
    const MusicXMLNode* part = found->second;
    const int16_t transposition = PartTransposition(part);
    std::vector<const char*> instrumentIds;
    for (int32_t k = 0; k < scorePart->childCount; ++k) {
      const MusicXMLNode* instrument = scorePart->children[k];
      if (std::strcmp(instrument->name, "score-instrument") != 0) continue;
      ReadMidiInstruments(document, instrument, transposition, c);
      const char* instrumentId = GetXMLAttr(instrument, "id");
      instrumentIds.push_back(instrumentId ? instrumentId : "default 0");
    }
    if (instrumentIds.empty()) ReadMidiInstruments(document, nullptr, 0, c);
    // A score cut at the cap would pass for the whole one: it is refused.
    if (AddPartMeasures(part, &frames) > kMaxMesures) {
      ReportAlert("MusicXML: the score has more than %d measures, more than can be read", kMaxMesures);
      DisposeHandle(table);
      return nullptr;
    }
    MakePartStaves(document, scorePart, part, index, c, instrumentIds);
  }
  // Packing waits for the last part, since any part can still append frames.
  if (!PackMeasureFrames(frames, table)) {
    ReportAlert("MusicXML: no memory for the measures");
    DisposeHandle(table);
    return nullptr;
  }
  return table;
}
