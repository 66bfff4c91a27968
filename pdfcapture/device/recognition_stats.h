// Usage counters of the conversions, kept in the user-settings folder.
#pragma once

// Documents converted, documents from the demos folder, pages converted.
struct RecognitionStats {
  long documents;
  long demoDocuments;
  long pages;
};
RecognitionStats ReadRecognitionStats();
void WriteRecognitionStats(long pageCount);
