// The tree of the web score's data file: which chunks it holds, in which
// order, which option decides each, and where each value comes from. The
// page script reads the names, the order and the value types as written
// here.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "audio/export/web/backgrounds.h"
#include "audio/export/web/web_areas.h"
#include "audio/export/web/web_data.h"
#include "audio/playback/tempo_map.h"
#include "audio/voice/lyrics_text.h"
#include "engine/model/document_variants.h"
#include "engine/model/played_order.h"
#include "engine/model/score_model.h"
#include "engine/model/staves.h"
#include "toolbox/appearance/styled_text.h"

namespace {

constexpr char kDataVersion[] = "0.0.3";
constexpr char kMakerCopyright[] = "Copyright (c) the Korvalin authors";
constexpr char kMakerUrl[] = "https://korvalin.org/";
// The surrounding blanks are trimmed before the name is written to the header.
constexpr char kAppName[] = " Korvalin Pro ";
constexpr char kNoScoreName[] = "anonyme";
constexpr int kStaffNameLimit = 254;

MusicDocument* DocumentOf(void* context) { return static_cast<MusicDocument*>(context); }

Partition ScoreOf(void* context) {
  MusicDocument* document = DocumentOf(context);
  return document ? document->currentScore : nullptr;
}

Portee StaffAt(void* context, int32_t i) {
  Partition score = ScoreOf(context);
  return score ? GetPortee(score, i) : nullptr;
}

// Strips spaces only, not tabs or line ends; a text of nothing but spaces becomes empty, and
// WriteTagStr then writes no chunk for it.
std::string Trimmed(const char* text) {
  std::string s = text;
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string PlainText(const char* styled) { return GetStyledTextPlainText(styled); }

// The document's name: its file's name without the folder.
std::string DocumentName(const MusicDocument* document) {
  const char* path = document->file.fileName;
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool WriteBackground(void* document, TlvWebOptions* options, int entry) {
  // A picture that is switched off counts as success, so callers can chain this with other writes.
  if (!options->pictures[entry].enabled) return true;
  return WriteContainerChunk(document, "Backgr", options, VectBackGroundTlvWeb, entry);
}

// The staff's lyric line 1 gives a text.
bool HasLyricText(Portee staff) { return BuildStaffLyricsText(1, staff, false, false, nullptr, 0, 0, 0) != nullptr; }

// The view current before "Graphics", selected again on every way out.
struct CurrentViewKeeper {
  MusicDocument* document;
  int16_t view;
  // Selects only when the view really differs. WriteTlvWebScore leaves its own view selected, so
  // this runs once after all views rather than after each.
  ~CurrentViewKeeper() {
    if (document && document->currentScore && document->currentVariant != view) SelectVariant(document, view);
  }
};

bool WriteGraphicsLyricsContent(void* document, TlvWebOptions* options, int32_t staff) {
  return WriteTlvWebLyrics(document, options, staff);
}

}  // namespace

// Leaves out tempo staves and staves with a nonzero owner. The null test comes first, so callers
// may pass a staff that was not found.
bool IsOrdinaryStaff(Portee staff) { return staff && (*staff)->kind != kPorteeTempo && (*staff)->owner == 0; }

bool IsLyricStaff(Portee staff) { return IsOrdinaryStaff(staff) && (*staff)->lyricLines; }

bool ScorePlays(MusicDocument* document) {
  return document && document->currentScore && GetPlayedEndTime(document->currentScore) > 0;
}

int32_t PlayedLengthMs(MusicDocument* document) {
  if (!document || !document->currentScore) return 0;
  Partition score = document->currentScore;
  // A negative end time counts as 0.
  return TicksToMilliseconds(score, std::max(GetPlayedEndTime(score), 0), true);
}

bool WriteTlvWebRoot(void* document, TlvWebOptions* options, int32_t) {
  // The writes run in file order and stop at the first failure, so reordering the conditions would
  // reorder the file.
  if (!WriteTagStr("version", kDataVersion) || !WriteTagStr("copyright", kMakerCopyright) ||
      !WriteTagStr("url", kMakerUrl) || !WriteContainerChunk(document, "Header", options, WriteTlvWebHeader, 0))
    return false;
  if ((options->displayScore == 1 || options->displayLyrics == 1) &&
      !WriteContainerChunk(document, "Graphics", options, WriteTlvWebGraphics, 0))
    return false;
  // A score with no playing time gets neither sound nor timing. "Synchro" must stay after
  // "Graphics", because the lyric times are initialised while the graphics are written and freed
  // when the timing is done.
  if (ScorePlays(DocumentOf(document))) {
    const bool audio = WantsAudioExport(options);
    if (audio && !WriteContainerChunk(document, "Audio", options, WriteTlvWebAudio, 0)) return false;
    if ((audio || options->metronome || options->seeKeyboard || options->displayLyrics) &&
        !WriteContainerChunk(document, "Synchro", options, WriteTlvWebSynchro, 0))
      return false;
  }
  if (options->embedMXL || options->embedOriginal || options->embedXML || options->embedMID || options->embedTLV)
    return WriteContainerChunk(document, "FileList", options, WriteTlvWebFileList, 0);
  return true;
}

bool WriteTlvWebHeader(void* context, TlvWebOptions* options, int32_t) {
  MusicDocument* document = DocumentOf(context);
  if (!document) return false;
  char uniqueId[16];
  // Padded with zeros to at least eight hexadecimal digits: 0x1a2b becomes 00001a2b.
  std::snprintf(uniqueId, sizeof uniqueId, "%08lx", static_cast<unsigned long>(document->file.uniqueId));
  // Titles, addresses and commands that are empty leave no chunk at all, so a reader cannot count
  // on finding every name.
  bool ok = WriteTagStr("appName", Trimmed(kAppName).c_str()) && WriteTagStr("appVers", options->appVersion) &&
            WriteTagStr("platform", "pc") && WriteTagStr("name", DocumentName(document).c_str()) &&
            WriteTagStr("title", PlainText(document->titles[0].text).c_str()) &&
            WriteTagStr("composer", PlainText(document->titles[1].text).c_str()) &&
            WriteTagStr("remarks", PlainText(document->titles[2].text).c_str()) &&
            WriteTagStr("url", document->file.url) && WriteTagStr("email", document->file.email) &&
            WriteTagStr("commands", options->commands) && WriteTagStr("uniqueId", uniqueId);
  if (ok && document->currentScore) ok = WriteTagLong("duration", PlayedLengthMs(document));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[64];
  // tm_mon counts from 0 and tm_year from 1900, hence the additions. Day and month are not padded,
  // while hours, minutes and seconds have two digits.
  std::snprintf(date, sizeof date, "%d/%d/%d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec);
  return ok && WriteTagStr("date", date) &&
         WriteTagLong("soundBaseLevel", static_cast<int16_t>(document->file.soundBankIndex)) &&
         WriteTagLong("audioQuality", options->exportQuality);
}

bool WriteTlvWebGraphics(void* context, TlvWebOptions* options, int32_t) {
  MusicDocument* document = DocumentOf(context);
  if (!document) return false;
  // Must be declared before the first view is selected, since it remembers the view current at
  // this point.
  const CurrentViewKeeper keeper{document, document->currentVariant};
  if (!WriteBackground(context, options, kTlvWebPictDesktop)) return false;
  const int views = options->embedAllViews ? CountVariants(document) : 0;
  // View -1 is the document's main view and is written even when embedAllViews is off. With two
  // variants and the option on, the loop writes -1, 0 and 1, three "Score" containers.
  for (int v = -1; v < views; ++v)
    if (options->displayScore == 1 && !WriteContainerChunk(context, "Score", options, WriteTlvWebScore, v))
      return false;
  Partition score = document->currentScore;
  if (!score || options->displayLyrics != 1) return true;
  // Has to run before the lyric containers, and once for all staves: the times stay alive until
  // WriteTlvWebSynchro frees them.
  InitLyricTimes();
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    // The cheap test of the staff comes first; building the lyric text only to see whether there
    // is any is left for staves that pass it.
    if (!IsLyricStaff(staff) || !HasLyricText(staff)) continue;
    if (!WriteContainerChunk(context, "Lyrics", options, WriteGraphicsLyricsContent, i)) return false;
  }
  return true;
}

bool WriteTlvWebScore(void* context, TlvWebOptions* options, int32_t view) {
  MusicDocument* document = DocumentOf(context);
  if (!document) return false;
  Partition score = document->currentScore;
  char name[255] = {};
  if (score) {
    // The view is selected before the update is requested, so that bars, pages and times are
    // brought up to date for the view being written. The picture and bar areas below rely on this.
    if (document->currentVariant != view) SelectVariant(document, view);
    RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
    if (view < 0) {
      GetVariantName(document, -1, name);
    } else {
      const DocumentVariant* variant = GetVariant(document, view);
      // At most 254 bytes, which leaves room for the closing zero in the buffer of 255. A variant
      // that is not found gives an empty name, and so no "name" chunk.
      std::snprintf(name, sizeof name, "%.*s", 254, variant ? variant->name : "");
    }
  } else {
    std::snprintf(name, sizeof name, "%s", kNoScoreName);
  }
  if (!WriteTagStr("name", name) || !WriteTagLong("numberOfPages", options->pageCount) ||
      !WriteBackground(context, options, kTlvWebPictBackground) ||
      !WriteContainerChunk(context, "Picture", options, WriteScorePicture, view))
    return false;
  // Without a score there are no bars to locate, yet the picture and the annotation list are still
  // written.
  if (score && !WriteContainerChunk(context, "AreaList", options, WriteBarAreaList, 0)) return false;
  return WriteContainerChunk(context, "AnnoList", options, WriteAnnoList, view);
}

bool WriteScorePicture(void*, TlvWebOptions* options, int32_t view) {
  int32_t frame[4] = {0, 0, 0, 0};
  Handle svg = nullptr;
  if (options->pagePicture) {
    // The size estimate kept the first view's picture.
    if (view < 0 && options->pagePictureCache) {
      svg = options->pagePictureCache;
      // Clearing the cache hands the picture over to this function, which disposes of it below.
      // Left in place, the pointer would refer to a freed handle.
      options->pagePictureCache = nullptr;
      std::memcpy(frame, options->pagePictureFrame, sizeof frame);
    } else {
      // The provider fills the frame and gives up the handle, which is disposed of here even when
      // a write fails.
      svg = options->pagePicture(options->providerContext, 1, options->pageCount, frame);
    }
    // A provider that delivers nothing fails the export. With no provider at all, the range and a
    // frame of zeros are written without an "SvgFile".
    if (!svg) return false;
  }
  const bool ok = WritePairChunk("Range", 1, options->pageCount) &&
                  WriteFrameChunk(frame[0], frame[1], frame[2], frame[3]) &&
                  (!svg || WriteHandleChunk("SvgFile", svg));
  if (svg) DisposeHandle(svg);
  return ok;
}

bool WriteAnnoList(void* context, TlvWebOptions* options, int32_t view) {
  // An annotation belongs to exactly one view, and -1 stands for the main view here too. A null
  // array gives an empty list.
  for (int32_t i = 0; i < options->annotationCount && options->annotations; ++i)
    if (options->annotations[i].view == view && !WriteContainerChunk(context, "Anno", options, WriteAnnoChunk, i))
      return false;
  return true;
}

bool WriteAnnoChunk(void*, TlvWebOptions* options, int32_t index) {
  if (!options->annotations || index < 0 || index >= options->annotationCount) return false;
  // Stays 1 if the renderer does not set it, so the frame below is written unscaled.
  float scale = 1.0f;
  Handle svg = options->renderAnnotation ? options->renderAnnotation(options->providerContext, index, &scale)
                                         : nullptr;
  // An annotation without a drawing leaves its container empty.
  if (!svg) return true;
  const TlvWebAnnotation& a = options->annotations[index];
  // Only the drawing decides: the page script can place an annotation
  // without its playback fields.
  WriteTagLong("numPage", a.page);
  // The stored frame is brought to the size of the drawing: 10, 20, 110, 70 with a scale of 2 is
  // written as 20, 40, 220, 140.
  WriteTagFrame(a.frame[0] * scale, a.frame[1] * scale, a.frame[2] * scale, a.frame[3] * scale);
  WriteTagFloat("alphaMusicNo", a.alphaMusicNo);
  WriteTagFloat("alphaMusicYes", a.alphaMusicYes);
  WriteTagFloat("alphaMusicRange", a.alphaMusicRange);
  WriteTagFloat("firstBar", a.firstBar);
  WriteTagFloat("lastBar", a.lastBar);
  WriteTagFloat("repeat", a.repeat);
  WriteTagFloat("alphaSpeed", a.alphaSpeed);
  const bool ok = WriteHandleChunk("SvgFile", svg);
  DisposeHandle(svg);
  return ok;
}

bool WriteStaffIdentity(MusicDocument* document, int32_t i) {
  Portee staff = StaffAt(document, i);
  if (!staff) return false;
  char raw[256];
  GetPorteeName(staff, raw);
  std::string name = PlainText(raw);
  // The limit counts bytes of the plain name, after the styling has been removed.
  if (name.size() > kStaffNameLimit) name.resize(kStaffNameLimit);
  // A staff without a name is called by its place counted from 1, so index 2 becomes "#3".
  // WriteTagStr would otherwise leave the name out.
  if (name.empty()) name = "#" + std::to_string(i + 1);
  return WriteTagLong("uniqueId", (*staff)->identifier) && WriteTagStr("name", name.c_str());
}

bool WriteTlvWebLyrics(void* context, TlvWebOptions* options, int32_t staff) {
  if (!WriteStaffIdentity(DocumentOf(context), staff) || !WriteTagLong("numberOfPages", 1) ||
      !WriteBackground(context, options, kTlvWebPictLyrics))
    return false;
  // The picture must come before the list: nothing here fills the area table, and WriteAreaChunks
  // writes what the table holds by then.
  const bool ok = WriteContainerChunk(context, "Picture", options, WriteLyricsPicture, staff) &&
                  WriteContainerChunk(context, "AreaList", options, WriteAreaChunks, 0);
  // Frees the table whether or not the writes succeeded, so that the areas of this staff do not
  // carry over to the next.
  FreeTabAreas();
  return ok;
}

bool WriteTlvWebSynchro(void* context, TlvWebOptions* options, int32_t) {
  bool ok = true;
  if (options->displayScore || options->seeKeyboard || options->metronome)
    ok = WriteContainerChunk(context, "Score", options, WriteTlvWebSynchroScore, 0);
  Partition score = ScoreOf(context);
  if (ok && score && options->displayLyrics == 1) {
    // Each lyric staff gets its own container, and the loop stops at the first failure without
    // skipping the release below.
    for (int i = 0; ok && i < (*score)->porteeCount; ++i)
      if (IsLyricStaff((*score)->portees[i]))
        ok = WriteContainerChunk(context, "Lyrics", options, WriteLyricsAreaTime, i);
  }
  // Ends the life of the times begun in WriteTlvWebGraphics, so nothing after this may use them.
  FreeLyricTimes();
  return ok;
}

bool WriteTlvWebSynchroScore(void* context, TlvWebOptions* options, int32_t) {
  // Bar times go before the notes. Either list may be left out, and the container is still valid
  // when empty.
  if (options->displayScore == 1 && !WriteContainerChunk(context, "AreaTime", options, WriteBarTimes, 0))
    return false;
  if (options->seeKeyboard == 1 || options->metronome == 1)
    return WriteContainerChunk(context, "NoteList", options, WriteTlvWebNoteList, 0);
  return true;
}

bool WriteLyricsAreaTime(void* context, TlvWebOptions* options, int32_t staff) {
  // Writes the same identity as the staff's "Lyrics" container in "Graphics", so the uniqueId
  // links the times to the picture.
  return WriteStaffIdentity(DocumentOf(context), staff) &&
         WriteContainerChunk(context, "AreaTime", options, WriteLyricsTimes, staff);
}

bool WriteTlvWebDataTree(MusicDocument* document, TlvWebOptions* options) {
  // Options may be used for several exports. A depth left above 0 would keep every container from
  // being packed, and an old error text could be taken for a new one.
  options->packingDepth = 0;
  options->errorText[0] = 0;
  // "Tlvweb" is not a packable tag, so the outermost container stays plain and packing is decided
  // further down the tree.
  return WriteContainerChunk(document, "Tlvweb", options, WriteTlvWebRoot, 0);
}
