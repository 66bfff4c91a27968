#include "recognition/texts/standins_tempo_texts.h"

bool RecogniseMetronomeMark(PDFDocument*, RecPage*, RecWord*, FloatRect*) { return false; }
bool RecogniseTempoWord(PDFDocument*, RecPage*, RecWord*, FloatRect*) { return false; }
void ConvertMetronomeFreeTexts(PDFDocument*, RecPage*) {}
