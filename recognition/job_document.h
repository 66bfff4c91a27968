// One PDF of a command-line job, handed to the per-document work: capture,
// recognition and, when the job exports, the export of the result.
#pragma once

struct JobSettings;

// Results of one conversion, as the job reports them in "!DONE!=%d".
enum : int {
  kJobDocumentDone = 0,
  kJobDocumentPasswordMissing = 1,  // missing or wrong
  kJobDocumentDeviceNotReady = 2,
  kJobDocumentNotOpened = 4,
  kJobDocumentFailed = -1,  // failed or cancelled
};

struct JobDocumentOutcome {
  // A recognised document came to exist and holds no part.
  bool documentWithoutParts;
};

// Converts the PDF at pdfPath (absolute; its folder is also the current
// folder) with the job's pages, password, export kind, destination and
// options. Returns one of the results above.
int ConvertJobDocument(const char* pdfPath, JobSettings* settings, JobDocumentOutcome* outcome);
