// The web score's data-file run: the options it falls back on, the layout
// it needs, the progress window and its cancel test; and the size the user
// is shown before an export.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/webexport/web_export.h"
#include "audio/export/audio_file_writers.h"
#include "audio/export/score_rendering.h"
#include "audio/export/web/chunk_file.h"
#include "audio/export/web/web_data.h"
#include "engine/layout/drawing_scale.h"
#include "engine/layout/page_layout.h"
#include "engine/model/document_variants.h"
#include "engine/model/score_model.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/graphics/print_record.h"
#include "toolbox/ui/progress_dialogs.h"

namespace {

// The data file being written, for the progress callback.
FILE* gDataFile = nullptr;

// Every other option keeps what InitTlvWebOptions gives it, so that call has to come first; after
// these lines it would overwrite them.
void InitFallbackOptions(TlvWebOptions* options) {
  // The defaults but for these three.
  InitTlvWebOptions(options);
  options->embedTLV = 0;
  options->exportQuality = 1;
  options->autoGroups = 2;
}

// A null or empty path, a missing file and anything that is not a regular file all count as 0
// bytes, so the size estimate simply adds nothing for them.
int64_t FileSize(const char* path) {
  struct stat info;
  return path && path[0] && stat(path, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size)
                                                                            : 0;
}

// The length test keeps path + n - 4 inside the string and refuses a bare ".tlv"; the comparison
// ignores case, so "Song.TLV" matches.
bool IsNativeScoreName(const char* path) {
  const size_t n = std::strlen(path);
  return n > 4 && strcasecmp(path + n - 4, ".tlv") == 0;
}

// A staff of the score that sounds: not silenced, made by no generator,
// not of kind 4.
bool StaffPlays(Portee staff) { return staff && !(*staff)->silenced && (*staff)->owner == 0 && (*staff)->kind != 4; }

}  // namespace

void InitTlvWebFallbackOptions(TlvWebOptions* options) { InitFallbackOptions(options); }

// Objects with a pitch below 0 are passed over; a null document or one without a score gives 0.
int32_t CountPlayedNotes(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return 0;
  int32_t notes = 0;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = GetPortee(score, i);
    if (!StaffPlays(staff) || !(*staff)->objects) continue;
    // The loop below makes no calls, so the pointer taken out of the handle cannot go stale while
    // it runs.
    const auto* objects = reinterpret_cast<const PorteeObjet*>(*(*staff)->objects);
    for (int32_t j = 0; j < (*staff)->objectCount; ++j)
      if (objects[j].pitch >= 0) ++notes;
  }
  return notes;
}

int32_t CountLyricStaves(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return 0;
  int32_t staves = 0;
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if (IsLyricStaff(GetPortee(score, i))) ++staves;
  return staves;
}

// The print record has to be in force before the page rectangle and its resolution are read. It is
// applied even when there is no score to lay out.
void PrepareWebLayout(MusicDocument* document) {
  ApplyDocumentPrintRecord();
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  PrintPageInfo info{};
  GetPrintPageRect(document, &info);
  (*score)->document = document;
  // A resolution of 0 or less leaves the score's previous one in place.
  if (info.hResolution > 0) (*score)->deviceResolution = info.hResolution;
  // The pages as printed, at a zoom of 72; the staves' layout follows and
  // takes the score's resolution as the drawing one.
  SetPartitionViewMode(score, kPrintView);
  UpdatePorteesLayout(score);
  // A locked score gets the view mode and the staff layout but no page update here.
  if (!(*score)->lock) {
    RequestUpdate(score, kUpdatePages);
    UpdatePartition(score, kUpdatePages);
  }
}

// Answers only while the engine stream still writes the data file; before it is opened, after it
// is closed or while the stream holds another file, the answer is "not cancelled". The file
// position serves as the progress value, and a failed ftell (-1) is shown as 0.
bool PollTlvWebProgress() {
  if (!gDataFile || gEngineStream.file != gDataFile) return false;
  const long position = std::ftell(gDataFile);
  return ProgressWindowCancelled(position > 0 ? static_cast<int32_t>(position) : 0);
}

bool WriteTlvWebData(TlvWebOptions* options, MusicDocument* document, const TlvWebProviders& providers,
                     const char* dataPath, void* context) {
  // The layout below draws at the print resolution; the program's own
  // drawing comes back to its resolution afterwards.
  const int32_t resolution = gDrawingZoom;
  // Declared at function level because options may point to it until the return; its error text is
  // lost with it.
  TlvWebOptions fallback;
  if (!options) {
    InitFallbackOptions(&fallback);
    options = &fallback;
  }
  // Cleared first, so that false with an empty text means the run stopped without a stated reason;
  // WriteTlvWebPage tests for that.
  options->errorText[0] = 0;
  // A total set by the caller is kept; otherwise the estimate supplies it. It goes back to 0 at
  // the end, so the next run with the same options estimates again.
  if (options->progressTotal <= 0)
    options->progressTotal = static_cast<int32_t>(EstimateTlvWebSize(options, document, context, providers.pagePicture));
  OpenProgressWindow(options->progressTotal, PollTlvWebProgress);
  bool ok = OpenEngineFile(dataPath, "wb");
  if (ok) {
    // From here until it is set back to null, PollTlvWebProgress can report a position and a
    // cancel.
    gDataFile = gEngineStream.file;
    // Needed even right after an estimate, which may have switched back to another variant after
    // its own layout.
    PrepareWebLayout(document);
    SetStreamCompression(0);
    ApplyAutoGroups(document, options->autoGroups);
    options->packingDepth = 0;
    options->pagePicture = providers.pagePicture;
    options->areaProvider = providers.area;
    options->barAreaProvider = providers.barArea;
    options->providerContext = context;
    // An error left over from an earlier stream must not fail this run; the flag is tested again
    // once the tree is written.
    gEngineStream.writeError = 0;
    ok = WriteTlvWebDataTree(document, options) && !gEngineStream.writeError;
    SetStreamCompression(0);
    // The close stands on the left of && so that the file is closed after a failed write too; the
    // other way round it would stay open.
    ok = CloseEngineFile() == 0 && ok;
    gDataFile = nullptr;
    SelectStreamCallbacks();
  } else {
    std::snprintf(options->errorText, sizeof options->errorText, "The data file '%.200s' could not be created",
                  dataPath);
  }
  CloseProgressWindow();
  // A saved resolution of 0 is put back as 1, so the drawing resolution is never left at 0 here.
  gDrawingZoom = resolution == 0 ? 1 : resolution;
  options->progressTotal = 0;
  // EstimateTlvWebSize may have stored this picture in the options. The run ends its life whether
  // or not it succeeded, and the null keeps a later run from disposing it twice.
  if (options->pagePictureCache) {
    DisposeHandle(options->pagePictureCache);
    options->pagePictureCache = nullptr;
  }
  return ok;
}

// Adds up one guess per enabled option and measures on variant -1, returning to the caller's
// variant at the end. The options are changed on the way: the page count, the picture size and the
// cached picture stay in them for later calls. The document must not be null.
int64_t EstimateTlvWebSize(TlvWebOptions* options, MusicDocument* document, void* context,
                           TlvWebPagePictureProvider pagePicture) {
  // Expected share left after compression: p for the page pictures, d for the other data.
  const double p = options->compressData ? 0.12 : 1.0;
  const double d = options->compressData ? 0.22 : 1.0;
  const int tracks = CountAudioTracks(document);
  PrepareWebLayout(document);
  const int16_t view = document->currentVariant;
  if (view != -1) SelectVariant(document, -1);
  // Pages can be counted only after the layout above; a count the caller has set is trusted as it
  // is.
  if (options->pageCount < 1 && document->currentScore) options->pageCount = CountPages(document->currentScore);
  const int64_t S = FileSize(document->file.fileName);
  const int64_t seconds = PlayedLengthMs(document) / 1000;
  const int64_t views = options->embedAllViews ? CountVariants(document) : 1;
  int64_t total = 0;
  if (options->displayScore) {
    if (pagePicture) {
      // A size known from an earlier estimate is reused, which spares drawing the pages again.
      if (options->pagePictureSize <= 0) {
        const int32_t last = options->pageCount < 20 ? options->pageCount : 20;
        int32_t frame[4] = {0, 0, 0, 0};
        Handle svg = pagePicture(context, 1, last, frame);
        if (svg) {
          const int64_t size = GetHandleSize(svg);
          // Below 20 pages the picture is complete and is kept for the data run. From 20 on only
          // the first 20 pages were drawn, so the size is scaled: 2,000,000 bytes for a 50-page
          // score gives 5,000,000.
          if (options->pageCount < 20) {
            if (options->pagePictureCache) DisposeHandle(options->pagePictureCache);
            options->pagePictureCache = svg;
            std::memcpy(options->pagePictureFrame, frame, sizeof frame);
            options->pagePictureSize = static_cast<int32_t>(size);
          } else {
            options->pagePictureSize = static_cast<int32_t>(size * options->pageCount / 20);
            DisposeHandle(svg);
          }
        }
      }
      // One picture more than there are views is counted: 500,000 bytes with a single view and
      // compression make 500,000 * 2 * 0.12 = 120,000.
      total += static_cast<int64_t>((views + 1) * static_cast<double>(options->pagePictureSize) * p);
    } else {
      total += static_cast<int64_t>((views + 1) * static_cast<double>(options->pageCount) * 102400 * p);
    }
  }
  // One audio format at most is counted, MP3 before Ogg before WAV; 0 stands for no audio.
  const int kind = options->exportMp3 ? kAudioFileMp3 : options->exportOgg ? kAudioFileOgg
                                                      : options->exportWav ? kAudioFileWav : 0;
  AudioExportParams format{};
  // The bit rate counts in units of 1024 bits per second: 128 with one track of 60 seconds gives
  // 128 * 60 * 1024 / 8 = 983,040 bytes.
  if (kind && GetAudioExportFormat(kind, options->exportQuality, &format))
    total += static_cast<int64_t>(format.nominalBitRate) * tracks * seconds * 1024 / 8;
  if (options->seeKeyboard) total += static_cast<int64_t>(CountPlayedNotes(document) * 80 * d);
  if (options->metronome) total += static_cast<int64_t>(seconds * 54 * d);
  if (options->embedOriginal)
    total += IsPackableTag("File", GetWebFileKind(document->file.fileName)) ? static_cast<int64_t>(S * d) : S;
  // The converted copies are not made for the estimate but taken as multiples of the score file's
  // size: a 100,000-byte file counts 800,000 for the PDF and 2,600,000 for uncompressed XML.
  if (IsNativeScoreName(document->file.fileName)) {
    if (options->embedMXL) total += S;
    if (options->embedXML) total += S * (options->compressData ? 1 : 26);
    if (options->embedMID) total += static_cast<int64_t>(S * 2 * (options->compressData ? 0.25 : 1.0));
    if (options->embedPDF) total += S * 8;
  } else if (options->embedTLV) {
    total += S;
  }
  if (options->displayLyrics) total += static_cast<int64_t>(CountLyricStaves(document) * 30000 * d);
  if (view != -1) SelectVariant(document, view);
  // Base64 turns 3 bytes into 4 characters, for the script as well as the data: 300,000 + 600,000
  // bytes become 1,200,000. Multiplying before dividing keeps the fraction.
  if (options->pageFlag) total = (GetTlvWebScriptSize() + total) * 4 / 3;
  return total;
}
