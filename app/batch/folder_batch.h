// Folder batches: every PDF of a folder, and of its sub-folders when asked,
// converted into one export kind with the batch's recognition options,
// after a counting pass that sizes the progress bar. The settings are the
// batch keys of the preferences, shared with the command-line job.
#pragma once

#include <cstdint>

#include "recognition/recognition_options.h"

// The pages every batch conversion captures, as the debug menu sets them.
struct DebugPages {
  int32_t first;
  int32_t last;
  uint8_t onlyFirstPage;  // in debug mode: the last page is the first
};
extern DebugPages gDebugPages;
void ResetDebugPages();

struct FolderBatchState {
  long scanned;
  long toProcess;
  long processed;
  long total;  // the counting pass's files to process
  uint32_t startTicks;
  // The comparison run of debug mode: -1 not set up yet, 0 off, 1 on, and
  // the options of the second conversion.
  int16_t compareMode;
  PrmCalcul compareOptions;
};
extern FolderBatchState gFolderBatch;

// Deepest sub-folder a batch enters.
constexpr int kMaximumFolderDepth = 64;

// Runs the settings dialog and, when it is confirmed, the batch.
void RunFolderBatch();
// The batch itself over the settings in the preferences (the dialog's
// part done): log file, counting pass, processing pass, summary.
void RunConfirmedFolderBatch();

// Runs the dialog; true when the user confirmed it (the settings are then
// stored and saved). Without a display the dialog is cancelled.
bool FolderBatchDialog();

// What the dialog's OK button checks over the batch settings: 0 when they
// can run, otherwise the entry of string list 1000 to report (7 no source
// folder, 6 a folder that does not exist, 8 no destination folder), with
// the folder concerned in folder (may be null).
int16_t CheckFolderBatchSettings(const char** folder);

// Converts the PDFs of source (when process is set; only counts them
// otherwise) into destination, going down the sub-folders as the settings
// say. Returns 0, the last conversion's result, or -1 when the batch must
// stop.
int16_t ProcessFolder(uint32_t startTicks, const char* source, const char* destination,
                      bool process);

// True when the export of that PDF already exists in the batch destination.
bool ExportExists(const char* pdfFileName);

