// The lyric tracks of a MIDI export pass: one per staff that shows lyrics,
// with the syllable that starts at each step as a lyric event (standard
// files) or a text event with the karaoke line marks (karaoke files), and
// the karaoke identification texts.
#include <string>

#include "audio/export/midi_file_writer.h"
#include "audio/export/midi_pass.h"
#include "audio/playback/player/play_state.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/played_order.h"
#include "engine/model/score_instruments.h"
#include "engine/model/time_model.h"
#include "toolbox/appearance/styled_text.h"

namespace {

void WriteDocumentTexts(int track, MusicDocument* document) {
  if (!document) return;
  for (const DocumentTitle& title : document->titles) {
    const char* text = GetStyledTextPlainText(title.text);
    if (text[0]) AppendMidiTextEvent(track, 0x01, (std::string("@T") + text).c_str());
  }
}

// The karaoke marks: "\" starts a paragraph, "/" a line.
std::string KaraokeSyllable(std::string text, bool firstOfText) {
  if (text.size() >= 2 && text[0] == '\r' && text[1] == '\r') {
    text.erase(0, 1);
    text[0] = '\\';
  } else if (firstOfText) {
    text.insert(0, "\\");
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 32) continue;
    text.erase(i, 1);
    text.insert(0, "/");
    break;
  }
  return text;
}

}  // namespace

int PrepareLyricTracks(Partition score, int counter) {
  MidiPass& p = gMidiPass;
  FreeLyricTracks();
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if (!(*staff)->lyricLines) continue;
    LyricTrackEntry e{};
    e.staff = staff;
    e.track = static_cast<int16_t>(counter++);
    e.lastSyllable = -1;
    e.text = BuildStaffLyricsText(1, staff, false, false, &e.bars, 0, 0, 0);
    p.lyrics.push_back(std::move(e));
  }
  // Each singing staff's instrument sends the staff's own pan for the pass.
  for (LyricTrackEntry& e : p.lyrics) {
    const ScoreInstrument* r = GetScoreInstrument(score, (*e.staff)->instrument);
    e.savedPan = r ? r->pan : 64;
    e.savedPanSwitch = r ? r->panEnabled : 0;
  }
  for (LyricTrackEntry& e : p.lyrics) {
    if (ScoreInstrument* r = GetScoreInstrument(score, (*e.staff)->instrument)) {
      r->pan = (*e.staff)->pan;
      r->panEnabled = 1;
    }
  }
  return counter;
}

void FreeLyricTracks() {
  MidiPass& p = gMidiPass;
  // Back to front, so that an instrument shared by two staves ends with the
  // value it had before the first.
  for (auto e = p.lyrics.rbegin(); e != p.lyrics.rend(); ++e) {
    Partition score = (*e->staff)->score;
    if (ScoreInstrument* r = GetScoreInstrument(score, (*e->staff)->instrument)) {
      r->pan = e->savedPan;
      r->panEnabled = static_cast<uint8_t>(e->savedPanSwitch);
    }
  }
  p.lyrics.clear();
}

void WriteKaraokeHeader(Partition score, int karaokeTrack) {
  MidiPass& p = gMidiPass;
  AppendMidiTextEvent(karaokeTrack, 0x03, "Talvex Karaoke");
  AppendMidiTextEvent(karaokeTrack, 0x01, "@KMIDI KARAOKE FILE");
  AppendMidiTextEvent(karaokeTrack, 0x01, "@V0100");
  for (const LyricTrackEntry& e : p.lyrics) {
    AppendMidiTextEvent(e.track, 0x03, "Words");
    AppendMidiTextEvent(e.track, 0x01, "@LENGL");
    WriteDocumentTexts(e.track, p.document);
    MidiFileOpenStaff(e.staff, 0);
  }
}

void WriteKaraokeLyrics() {
  MidiPass& p = gMidiPass;
  const auto c = static_cast<int32_t>(gPlayState.clock);
  for (LyricTrackEntry& e : p.lyrics) {
    if (!e.text) continue;
    Partition score = (*e.staff)->score;
    int32_t t = c;
    if (PlayedMesures(score)) {
      int32_t offset = 0;
      const int i = GetPlayedMesureAtTime(score, c, &offset);
      if (i >= 0 && i < PlayedMesureCount(score)) t = PlayedMesures(score)[i].scoreStart + offset;
    }
    const auto delay = static_cast<int32_t>(ConvertDelayToTicks(score, t, true));
    int32_t length = 0;
    const int32_t at = GetLyricSyllableAt(e.staff, c - delay, &length, e.bars);
    if (at < 0 || length <= 0 || at == e.lastSyllable) continue;
    const std::string& all = e.text->text;
    if (static_cast<size_t>(at) >= all.size()) continue;
    std::string syllable = all.substr(static_cast<size_t>(at), static_cast<size_t>(length));
    if (p.kind == kMidiFileKaraoke) {
      syllable = KaraokeSyllable(syllable, at == 0);
    } else if (gMidiFileSettings.lyricCrToSpace) {
      for (char& ch : syllable)
        if (ch == '\r') ch = ' ';
    }
    AppendMidiTextEvent(e.track, p.lyricEventType, syllable.c_str());
    e.lastSyllable = at;
  }
}
