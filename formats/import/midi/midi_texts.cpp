// Lyrics, karaoke and other texts of a MIDI file: the song's words as timed
// records of a lyrics staff per track, placed by the melody they belong to;
// title, rights notice and comments; markers on the first staff. The texts
// stay raw bytes until the character set is known.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/model/event_regrouping.h"
#include "engine/model/score_model.h"
#include "formats/import/imported_score_finishing.h"
#include "formats/import/midi/midi_reader.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/text_charsets.h"

namespace {

// Sorts the text events of a MIDI track into the score's title, rights and comments, the track's
// names, lyric records and markers. ReadMidiText takes each event; words that fall on the same
// time gather in the track's pendingLyric and become a record only when a later time arrives.
// WriteMidiPendingLyric therefore has to run after a track's last event, and before
// FinishMidiLyricsStaves, which counts the records to decide which staves stay.
// SetMidiDocumentTexts finally copies the three score texts, held in gMidiReader until then, to
// the document.
constexpr int32_t kLyricTop = 16;
constexpr int32_t kMarkerTop = -40;
constexpr int32_t kWholeNote = 161280;
// The last lyric of a track lasts this many MIDI ticks.
constexpr int64_t kLastLyricTicks = 16;
constexpr size_t kPendingLimit = 254;
constexpr size_t kCommentsLimit = 1022;
constexpr int16_t kLyricFontSize = 9;
// The interface font is the application's; Times stands for it here.
constexpr int16_t kLyricFont = 20;

enum ScoreText { kTitle = 0, kRights = 1, kComments = 2 };

char* ScoreTextOf(ScoreText which) { return gMidiReader.scoreTexts[which]; }

// The first text wins: a field that already holds something is left alone. A longer text is cut to
// the field's size.
void SetIfEmpty(char* field, size_t size, const char* text) {
  if (!field[0]) std::snprintf(field, size, "%s", text);
}

// Writes from the present terminator on, with only the remaining room as the limit. Callers
// compare lengths first, so that a text goes in whole or not at all.
void AppendComment(const char* text, const char* tail) {
  char* comments = ScoreTextOf(kComments);
  const size_t length = std::strlen(comments);
  std::snprintf(comments + length, kMidiScoreTextSize - length, "%s%s", text, tail);
}

// A karaoke header line ("@T", "@I" and others); never a lyric.
void ReadKaraokeHeader(MidiImportTrack* track, const char* text) {
  // The file mark makes plain text events (type 1) the lyrics from here on. Texts collected before
  // it are wiped, so that the title lines that follow find empty places.
  if (strcasecmp(text, "@KMIDI KARAOKE FILE") == 0) {
    gMidiReader.lyricMetaType = 1;
    for (char* t : gMidiReader.scoreTexts) t[0] = 0;
  }
  if (!track->name[0]) std::snprintf(track->name, sizeof track->name, "%s", "Paroles");
  if (text[1] == 'T') {
    // Each title line takes the first empty place in enum order: the first becomes the title, the
    // second the rights, the third the comments. With no place left the line is dropped, though it
    // still joins textSample.
    for (char* t : gMidiReader.scoreTexts)
      if (!t[0]) {
        std::snprintf(t, kMidiScoreTextSize, "%s", text + 2);
        break;
      }
    gMidiReader.textSample += text + 2;
  } else if (text[1] == 'I') {
    // The length counts the two tag characters, which are not copied, while one blank is added.
    // With 1000 characters present, a line of 21 just passes (1021) and leaves 1020.
    if (std::strlen(ScoreTextOf(kComments)) + std::strlen(text) <= kCommentsLimit - 1) AppendComment(text + 2, " ");
    gMidiReader.textSample += text + 2;
  }
}

// Makes the staff at first need and remembers it in the track. After a failure nothing is
// remembered, so the next call tries again.
Portee LyricStaffOf(Partition score, MidiImportTrack* track) {
  if (track->lyricStaff) return track->lyricStaff;
  Portee staff = AddPortee(score, kPorteeLyrics, 0);
  if (!staff) return nullptr;
  (*staff)->trackIndex = track->index;
  // Off until the staff is finished: it marks a lyrics staff of this import.
  (*staff)->metrics.lowerLyricLine = 0;
  track->lyricStaff = staff;
  return staff;
}

void ReadLyric(Partition score, int64_t time, MidiImportTrack* track, const char* text) {
  Portee staff = LyricStaffOf(score, track);
  if (!staff || text[0] == '@') return;
  gMidiReader.textSample += text;
  std::string words = text;
  if (gMidiReader.lyricMetaType == 1 && !words.empty()) {
    // In karaoke files a leading backslash starts a new paragraph and a slash a new line: "/love"
    // becomes a line break and "love". Only the first character is looked at.
    if (words[0] == '\\') words = "\n\n" + words.substr(1);
    else if (words[0] == '/') words = "\n" + words.substr(1);
  }
  // A later time closes the words gathered so far, and their record ends one MIDI tick before it:
  // words from 0 followed by some at 480 last from 0 to 479. Words at the same time are joined to
  // the pending ones instead.
  if (track->lyricStart < time) {
    if (track->pendingLyric[0])
      AddImportedText(staff, kTexteLyric1, kLyricTop, MidiTicksToTicks(track->lyricStart), MidiTicksToTicks(time - 1),
                      track->pendingLyric);
    track->pendingLyric[0] = 0;
    track->lyricStart = time;
  }
  // Runs after the slash handling, so that the breaks inserted there are converted along with
  // those of the file.
  for (char& c : words)
    if (c == '\n') c = '\r';
  const size_t pending = std::strlen(track->pendingLyric);
  // At most 253 bytes gather, plus the terminator. Words that would pass this are left out whole
  // rather than cut.
  if (pending + words.size() < kPendingLimit)
    std::memcpy(track->pendingLyric + pending, words.c_str(), words.size() + 1);
}

}  // namespace

// Resets the score texts and the reader's tempo, meter and key state. The lyric type, textSample
// and the fields of the tracks are not touched here.
void ClearMidiTextState() {
  for (char* t : gMidiReader.scoreTexts) t[0] = 0;
  gMidiReader.tempos.clear();
  gMidiReader.tempoStaff = nullptr;
  gMidiReader.lastNumerator = gMidiReader.lastDenominator = -1;
  gMidiReader.lastKeyIndex = gMidiReader.lastMajor = -1;
}

// Works in two steps: the switch files the text by its type, then the same text may also become a
// lyric or a marker. A plain text in a karaoke file thus passes through both.
void ReadMidiText(Partition score, int64_t time, MidiImportTrack* track, int type, const char* raw) {
  char text[kPendingLimit + 1];
  std::snprintf(text, sizeof text, "%s", raw);
  // Handled as a plain text whose first byte gives way to a blank, so it cannot be taken for a
  // karaoke header.
  if (type == 0x4B) {
    if (text[0]) text[0] = ' ';
    type = 0x01;
  }
  const bool first = track->index == 0;
  switch (type) {
    case 0x01:
      if (text[0] == '@') {
        ReadKaraokeHeader(track, text);
        if (gMidiReader.lyricMetaType == 1) LyricStaffOf(score, track);
        return;
      }
      // A plain text names the track only while it has no name; a later track name event (0x03)
      // replaces it.
      SetIfEmpty(track->name, sizeof track->name, text);
      if (first && std::strlen(ScoreTextOf(kComments)) + std::strlen(text) < kCommentsLimit) AppendComment(text, "");
      gMidiReader.textSample += text;
      break;
    case 0x02:
      if (first) SetIfEmpty(ScoreTextOf(kRights), kMidiScoreTextSize, text);
      gMidiReader.textSample += text;
      break;
    case 0x03:
      std::snprintf(track->name, sizeof track->name, "%s", text);
      if (first) SetIfEmpty(ScoreTextOf(kTitle), kMidiScoreTextSize, text);
      gMidiReader.textSample += text;
      break;
    case 0x04:
      std::snprintf(track->instrumentName, sizeof track->instrumentName, "%s", text);
      gMidiReader.textSample += text;
      break;
    default:
      break;
  }
  // The type is compared with lyricMetaType rather than a fixed number, because a karaoke header
  // may have changed it during the import.
  if (type == gMidiReader.lyricMetaType) {
    ReadLyric(score, time, track, text);
  } else if (type == 0x06) {
    // Markers need a first staff, so one is requested before portees[0] is read. If there is still
    // none, the marker is dropped.
    EnsureMidiPortee(score);
    if ((*score)->porteeCount == 0) return;
    const int32_t tick = MidiTicksToTicks(time);
    // The end is one whole note later, added in 64 bits so that a marker near the last tick is
    // limited and does not overflow.
    AddImportedText((*score)->portees[0], kTextePlain, kMarkerTop, tick,
                    static_cast<int32_t>(std::min<int64_t>(int64_t{tick} + kWholeNote, kMidiLastTick)), text);
  }
}

// Writes the words that no later event has closed. The buffer is emptied afterwards, so a second
// call adds nothing.
void WriteMidiPendingLyric(Partition, MidiImportTrack* track) {
  if (!track->lyricStaff || !track->pendingLyric[0]) return;
  AddImportedText(track->lyricStaff, kTexteLyric1, kLyricTop, MidiTicksToTicks(track->lyricStart),
                  MidiTicksToTicks(track->lyricStart + kLastLyricTicks), track->pendingLyric);
  track->pendingLyric[0] = 0;
}

void FinishMidiLyricsStaves(Partition score) {
  // Deleting and moving staves shifts the indexes, so the walk restarts at 0 after each staff
  // handled. It ends because each round either removes a staff or sets its lowerLyricLine, which
  // makes later rounds pass over it.
  for (int i = 0; i < (*score)->porteeCount;) {
    Portee staff = (*score)->portees[i];
    if ((*staff)->kind != kPorteeLyrics || (*staff)->metrics.lowerLyricLine) {
      ++i;
      continue;
    }
    if (TexteCount(staff) <= 1) {
      // A staff that cannot go is left finished, so the walk ends.
      if (!DeletePortee(score, i)) (*staff)->metrics.lowerLyricLine = 1;
      i = 0;
      continue;
    }
    (*staff)->metrics.lowerLyricLine = 1;
    (*staff)->lyricLines = 1;
    (*staff)->lyricSettings[0].shownOnce = 1;
    (*staff)->lyricSettings[0].font.font = kLyricFont;
    (*staff)->lyricSettings[0].font.style = 0;
    (*staff)->lyricSettings[0].font.size = kLyricFontSize;
    LayoutLyricLines(staff, true);
    Portee partner = ChooseLyricsStaff(score, staff);
    if (partner) {
      RegroupPorteeChords(partner);
      FitStaffToContents(partner, 4, false, true);
      // Counts the leading staves already marked, so that the partner lands right behind them:
      // with two in front, it goes to index 2. The last index is the limit.
      int to = 0;
      while (to < (*score)->porteeCount - 1 && (*(*score)->portees[to])->metrics.lowerLyricLine) ++to;
      MovePortee(score, partner, to);
    } else if ((*staff)->objectCount == 0) {
      // The staff is looked up by its handle, so the deletion does not depend on i.
      for (int k = 0; k < (*score)->porteeCount; ++k)
        if ((*score)->portees[k] == staff) {
          DeletePortee(score, k);
          break;
        }
    }
    i = 0;
  }
}

void SetMidiDocumentTexts(MusicDocument* document) {
  if (!document) return;
  char base[kFolderPathSize] = "";
  const char* title = ScoreTextOf(kTitle);
  // Without a title the file's name serves, taken after the last slash and split from its
  // extension.
  if (!title[0]) {
    const char* name = document->file.fileName;
    const char* slash = std::strrchr(name, '/');
    SplitExtension(slash ? slash + 1 : name, base, nullptr);
    title = base;
  }
  const char* texts[3] = {title, ScoreTextOf(kRights), ScoreTextOf(kComments)};
  for (int i = 0; i < 3; ++i) {
    char* field = document->titles[i].text;
    // The limit is one less than the field's size, which keeps a byte for the terminator.
    const size_t n = Utf8PrefixLength(texts[i], std::strlen(texts[i]), sizeof document->titles[i].text - 1);
    std::memcpy(field, texts[i], n);
    field[n] = 0;
  }
}
