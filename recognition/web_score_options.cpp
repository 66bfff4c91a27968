#include "recognition/web_score_options.h"

void InitTlvWebOptions(TlvWebOptions* options) {
  *options = TlvWebOptions{};
  options->displayScore = 1;
  options->embedAllViews = 1;
  options->displayLyrics = 1;
  options->exportMp3 = 1;
  options->seeKeyboard = 1;
  options->embedOriginal = 1;
  options->embedTLV = 1;
  options->metronome = 1;
  options->compressData = 1;
  options->exportQuality = 2;
  options->autoGroups = 0;
}
