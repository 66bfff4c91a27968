// The audio tracks of the web score: the staves split into up to nine
// groups, each group rendered alone into one track in every chosen format.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/export/score_rendering.h"
#include "audio/export/web/web_data.h"
#include "engine/model/part_groups.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staves.h"
#include "toolbox/appearance/styled_text.h"

namespace {

constexpr size_t kTrackNameLimit = 255;
constexpr int16_t kAudioTrackStaffKind = kPorteeAudioTrack;

// Groups count from 1 while the tables count from 0, so a group must pass this test before group -
// 1 is used as an index.
bool ValidGroup(int g) { return g >= 1 && g <= kTrackGroupCount; }

// Appends the text to the comma-separated list while the list stays short.
void AppendName(std::string* list, const std::string& text) {
  if (text.empty()) return;
  // The extra 1 is the comma, which the first name does not need.
  const size_t added = (list->empty() ? 0 : 1) + text.size();
  // A name that does not fit is dropped whole, and a shorter one after it may still go in. After
  // 250 bytes, a name of 4 would make 255 and is dropped; a name of 3 makes 254 and is added.
  if (list->size() + added >= kTrackNameLimit) return;
  if (!list->empty()) *list += ",";
  *list += text;
}

std::string StaffName(Portee staff) {
  char raw[256];
  GetPorteeName(staff, raw);
  return GetStyledTextPlainText(raw);
}

// The first staff of each part: a staff that the one before it does not
// join.
bool StartsPart(Partition score, int i) { return i == 0 || !(*(*score)->portees[i - 1])->joinWithNext; }

bool AccompanimentPlays(Partition score) {
  return ((*score)->file.gridPlays && (*score)->gridLineCount > 0) || (*score)->styleLinkCount > 0;
}

// The member pointer names the option that switches the format on, so one loop can test and embed
// each format in table order.
struct FormatRow {
  uint8_t TlvWebOptions::*chosen;
  int kind;
  const char* tag;
  uint32_t fileKind;
};
// The order in which formats are embedded in a track.
constexpr FormatRow kTrackFormats[] = {{&TlvWebOptions::exportMp3, kAudioFileMp3, "MpgFile", kFileKindMp3},
                                       {&TlvWebOptions::exportOgg, kAudioFileOgg, "OggFile", kFileKindOgg},
                                       {&TlvWebOptions::exportWav, kAudioFileWav, "WavFile", kFileKindWav}};

// The format the track describes: WAV before OGG before MP3; 0 for none.
int TrackFormatKind(const TlvWebOptions* options) {
  if (options->exportWav) return kAudioFileWav;
  if (options->exportOgg) return kAudioFileOgg;
  if (options->exportMp3) return kAudioFileMp3;
  return 0;
}

}  // namespace

// Sets table[g - 1] to 1 for each group g that has something to play. The table is cleared before
// the score is looked up, so it is valid, and all 0, without a score.
void MarkUsedTrackGroups(MusicDocument* document, uint8_t table[kTrackGroupCount]) {
  std::memset(table, 0, kTrackGroupCount);
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    const PorteeRecord& s = **(*score)->portees[i];
    // The group test comes last but matters most for memory: a staff with a group out of range
    // would otherwise write outside the table.
    if (s.kind == kPorteeTempo || s.owner != 0 || s.silenced || !ValidGroup(s.trackGroup)) continue;
    table[s.trackGroup - 1] = 1;
  }
  // The accompaniment sounds in track 1.
  if (AccompanimentPlays(score)) table[0] = 1;
}

int CountAudioTracks(MusicDocument* document) {
  uint8_t table[kTrackGroupCount];
  MarkUsedTrackGroups(document, table);
  int n = 0;
  // The entries are 0 or 1, so their sum is the number of tracks.
  for (uint8_t used : table) n += used;
  return n;
}

// Silences the staves outside the group and builds the track's name. The caller must pass the
// returned flags to RestoreTrackGroups, or the score stays partly silent. The name comes from the
// group's sounding staves, else from the part groups that hold one of its staves, else it is
// "Track" and the number.
std::vector<SavedStaffFlag> SoloTrackGroup(MusicDocument* document, int group, std::string* name) {
  std::vector<SavedStaffFlag> saved;
  name->clear();
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return saved;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    PorteeRecord& s = **(*score)->portees[i];
    // The flag is saved before the next step can change it, for tempo staves and staves already
    // silent too.
    saved.push_back({s.identifier, s.silenced});
    // The tempo staff keeps the time of every track.
    if (s.kind != kPorteeTempo && s.trackGroup != group) s.silenced = 1;
    // A staff that was silent before the call stays silent and adds no name.
    if (!s.silenced && s.trackGroup == group && IsOrdinaryStaff((*score)->portees[i]))
      AppendName(name, StaffName((*score)->portees[i]));
  }
  if (name->empty()) {
    const PartGroupRecord* groups = PartGroupsOf((*score)->partGroups);
    for (int k = 0; k < PartGroupCount((*score)->partGroups); ++k) {
      bool holds = false;
      // lastStaff is inclusive. The tests against 0 and porteeCount keep a range that reaches
      // beyond the score from indexing outside the staves.
      for (int i = groups[k].firstStaff; i <= groups[k].lastStaff && i < (*score)->porteeCount; ++i)
        holds = holds || (i >= 0 && (*(*score)->portees[i])->trackGroup == group);
      if (holds) AppendName(name, groups[k].name);
    }
  }
  if (name->empty()) *name = "Track " + std::to_string(group);
  return saved;
}

void RestoreTrackGroups(MusicDocument* document, const std::vector<SavedStaffFlag>& saved) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    PorteeRecord& s = **(*score)->portees[i];
    // Staves are matched by identifier, not by position; a staff without a saved flag keeps its
    // present one.
    for (const SavedStaffFlag& f : saved)
      if (f.uniqueId == s.identifier) s.silenced = f.silenced;
  }
}

// Mean pan of the sounding staves, with 64 as the centre: 0 gives -1 and 127 about 0.98.
// WriteTlvWebTrack calls it while the other groups are silenced, so the mean covers one track.
float AverageTrackPan(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return 0.0f;
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    const PorteeRecord& s = **(*score)->portees[i];
    if (s.silenced || s.kind == kPorteeTempo) continue;
    float pan = 0.0f;
    if (s.kind == kAudioTrackStaffKind) {
      pan = (s.pan - 64) / 64.0f;
    } else if (const ScoreInstrument* r = GetScoreInstrument(score, s.instrument)) {
      if (r->panEnabled) pan = (r->pan - 64) / 64.0f;
    }
    // A staff whose instrument is missing or has its pan off still counts, as centre. Pans of 0
    // and 64 average to -0.5.
    sum += pan;
    ++n;
  }
  return n > 0 ? sum / static_cast<float>(n) : 0.0f;
}

// Gives each part a track group by the chosen mode and tells whether a staff's group changed. Mode
// 0 leaves the score as it is.
bool ApplyAutoGroups(MusicDocument* document, int mode) {
  Partition score = document ? document->currentScore : nullptr;
  if (mode == 0 || !score) return false;
  // The first group for parts with lyrics. It becomes 2 as soon as one ordinary staff has no
  // lyrics, which keeps group 1 for the instruments.
  int singers = 1;
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if (IsOrdinaryStaff((*score)->portees[i]) && !(*(*score)->portees[i])->lyricLines) singers = 2;
  bool changed = false;
  int part = -1;
  int nextSinger = singers;
  int16_t n = 1;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if (!IsOrdinaryStaff(staff)) continue;
    // The group is chosen at a part's first staff, and joined staves reuse n, so the part stays
    // together. The part < 0 test makes the first ordinary staff choose one even when a skipped
    // staff before it is joined to it.
    if (StartsPart(score, i) || part < 0) {
      ++part;
      const bool lyrics = (*staff)->lyricLines != 0;
      switch (mode) {
        case 1: n = part == 0 ? 1 : 2; break;
        case 2: n = static_cast<int16_t>(lyrics ? singers : 1); break;
        case -1: n = 1; break;
        case 3:
          n = static_cast<int16_t>(lyrics ? nextSinger : 1);
          // Each sung part gets its own group until 8, which later ones share. Starting at 2, the
          // seventh sung part gets 8 and so does the eighth.
          if (lyrics && nextSinger < 8) ++nextSinger;
          break;
        // One group for each part; once the groups run out, the remaining parts share the last.
        case 4: n = static_cast<int16_t>(part < kTrackGroupCount ? part + 1 : kTrackGroupCount); break;
        // For other modes the part's first staff passes its present group on to the staves joined
        // to it.
        default: n = (*staff)->trackGroup; break;
      }
    }
    if ((*staff)->trackGroup != n) {
      (*staff)->trackGroup = n;
      changed = true;
    }
  }
  return changed;
}

bool WriteTlvWebAudio(void* context, TlvWebOptions* options, int32_t) {
  uint8_t table[kTrackGroupCount];
  // The table is taken before the first track, since writing a track silences staves for a while
  // and this scan skips silent ones.
  MarkUsedTrackGroups(static_cast<MusicDocument*>(context), table);
  for (int g = 1; g <= kTrackGroupCount; ++g)
    if (table[g - 1] && !WriteContainerChunk(context, "Track", options, WriteTlvWebTrack, g)) return false;
  return true;
}

// Writes one track: its name, the format fields, then the audio in each chosen format. Between
// SoloTrackGroup and RestoreTrackGroups a failure is carried in ok instead of returned, so that
// the staff flags and gridPlays are put back on each path.
bool WriteTlvWebTrack(void* context, TlvWebOptions* options, int32_t group) {
  auto* document = static_cast<MusicDocument*>(context);
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return false;
  std::string name;
  const std::vector<SavedStaffFlag> saved = SoloTrackGroup(document, group, &name);
  // The accompaniment is only in track 1.
  const uint8_t gridPlays = (*score)->file.gridPlays;
  if (group != 1) (*score)->file.gridPlays = 0;
  bool ok = WriteTagStr("name", name.c_str());
  const int kind = TrackFormatKind(options);
  // With no format chosen the track carries its name alone. When several are chosen, these fields
  // describe just the one TrackFormatKind picks.
  if (ok && kind) {
    AudioExportParams format{};
    ok = GetAudioExportFormat(kind, options->exportQuality, &format) &&
         WriteTagLong("bitRate", format.constantBitRate) && WriteTagLong("sampleRate", 44100) &&
         WriteTagLong("bitsPerSample", 16) && WriteTagLong("channels", 2) &&
         WriteTagFloat("panning", AverageTrackPan(document));
  }
  // After the first failure the remaining formats are skipped.
  for (const FormatRow& row : kTrackFormats)
    if (ok && options->*row.chosen) ok = EmbedMusicalFileTlvWeb(row.tag, document, row.fileKind, options);
  RestoreTrackGroups(document, saved);
  (*score)->file.gridPlays = gridPlays;
  return ok;
}
