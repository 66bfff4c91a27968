// The web-score export: the self-contained HTML page (the template with the
// player script and the data file embedded as Base64), the data-file run,
// the preview page, the size estimate, and the entries that load a score
// into the engine's scratch document and export it.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "recognition/web_score_options.h"

constexpr char kTlvWebTemplateName[] = "tlvweb_template.html";
constexpr char kTlvWebScriptName[] = "tlvweb_script.js";
constexpr char kTlvWebTemporaryData[] = "temporary_tlvweb.tlvweb";
constexpr char kTlvWebPreviewName[] = "temporary_tlvweb.html";
constexpr char kTlvWebNoScript[] = "Impossible to retrieve the TlvWeb App. Please update the program.";

// The routines that know the recognised pages; all null for a score that
// did not come from a PDF.
struct TlvWebProviders {
  TlvWebPagePictureProvider pagePicture;
  TlvWebAreaProvider area;
  TlvWebBarAreaProvider barArea;
};

// Writes the page at pagePath: the template (the user's own in the settings
// folder, else the newest installed copy) with its macros replaced. False,
// the reason in options->errorText and no page written, when the template,
// the script or the data file cannot be had or the page cannot be written.
bool WriteTlvWebPage(TlvWebOptions* options, MusicDocument* document, const TlvWebProviders& providers,
                     const char* pagePath, void* context);
// Writes the data file at dataPath; without options, a record of its own.
bool WriteTlvWebData(TlvWebOptions* options, MusicDocument* document, const TlvWebProviders& providers,
                     const char* dataPath, void* context);
// The page written to the temporary folder and opened in the browser.
void PreviewTlvWebPage(TlvWebOptions* options, MusicDocument* document, const TlvWebProviders& providers,
                       void* context);
// The estimated size in bytes of what the export writes.
int64_t EstimateTlvWebSize(TlvWebOptions* options, MusicDocument* document, void* context,
                           TlvWebPagePictureProvider pagePicture);
// Bytes of the installed script, read once; 0 while it is missing.
int32_t GetTlvWebScriptSize();
// Forgets the remembered script size (a newer script was installed).
void ForgetTlvWebScriptSize();
// Puts the document's print record in force and lays its score out as the
// printed pages: print view at a zoom of 72 and the print resolution. The
// drawing resolution becomes the score's; WriteTlvWebData gives the
// program's back.
void PrepareWebLayout(MusicDocument* document);
// The progress window's periodic callback: true when the user cancelled.
bool PollTlvWebProgress();

// The page id: 32 bits of the system's random source, "%08x".
void MakeTlvWebPageId(char out[9]);
// The record the data-file writer takes when it is given none.
void InitTlvWebFallbackOptions(TlvWebOptions* options);
// Notes of the staves that play, and staves that show lyrics.
int32_t CountPlayedNotes(MusicDocument* document);
int32_t CountLyricStaves(MusicDocument* document);

// Loads the MusicXML text (when given) into the engine's scratch document,
// writes the page at folderPath + pagePath and empties the document again.
// options->pagePath receives the written page's path.
bool ExportTlvWebFromMusicXML(TlvWebOptions* options, void* context, int32_t pageCount, int32_t uniqueId,
                              const char* folderPath, const char* documentName, Handle musicXml,
                              const TlvWebProviders& providers, const char* pagePath);
// Loads the MusicXML text (or empties the document), names it, applies the
// tempo (when above 0) and the transposition in semitones (when not 0) and
// runs the export dialog; true on OK. The caller exports afterwards from
// WebExportDocument(). The voice count (-1: the document's) is taken for
// the callers' sake: the audio renderer plays with a voice table of its own.
bool ExportTlvWebWithSettings(TlvWebOptions* options, bool fullMode, const char* kind, const char* optionFile,
                              int positionMode, const char* folderPath, const char* documentName, Handle musicXml,
                              int16_t voices, int16_t tempo, int16_t transposition, int32_t uniqueId, void* context,
                              const TlvWebProviders& providers);
// The engine's scratch document the entries above load the score into.
MusicDocument* WebExportDocument();
// The dialog without a score, to edit an option file.
bool ExportTlvWebDialog(TlvWebOptions* options, bool fullMode, const char* placeholderName, const char* optionFile);
