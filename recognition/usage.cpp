/*
 * Sends the command-line help text piece by piece through SignalPrintf and can then leave the
 * program. Fixed tables hold most of the wording, and SendUsageText walks them in order: the
 * general options, the recognition switches, a few single options, then the web-page options. The
 * recognition defaults come from the PrmCalcul record the caller passes in, while the web defaults
 * are constants kept beside their text. PrintUsage adds a call to PlatformExit, so a caller that
 * only wants the text uses SendUsageText.
 */
#include "platform/process.h"
#include "recognition/command_line.h"
#include "recognition/signal_files.h"

namespace {

constexpr const char* kProductName = "Korvalin Pro";
// The application's version text until its own version record exists.
constexpr const char* kVersionText = "0.1";
constexpr const char* kProductCode = "KVLP";

// The recognition switches in the order the usage text lists them.
struct UsageSwitchLine {
  // A pointer to member, not a value: the table is fixed at compile time, and the number is
  // fetched later from whichever record SendUsageText receives.
  uint8_t PrmCalcul::*field;
  // Used directly as a printf format with one argument, so it must hold exactly one %d, and a
  // literal percent sign has to be written %%.
  const char* line;
};
// The array size comes from kRecognitionSwitchCount, so an extra entry does not compile. A missing
// one does compile and leaves a last entry with a null field and a null line, which SendUsageText
// would then use. Change the count and the table together.
constexpr UsageSwitchLine kUsageSwitchLines[kRecognitionSwitchCount] = {
    {&PrmCalcul::multiVoices, "   -multivoices n: 0 or 1                        (default %d)\n"},
    {&PrmCalcul::chords, "   -chords n: 0 or 1                             (default %d)\n"},
    {&PrmCalcul::chordsComplexTypo, "   -chordscomplextypo n: 0 or 1                  (default %d)\n"},
    {&PrmCalcul::enhancedChords, "   -enhancedchords n: 0 or 1                     (default %d)\n"},
    {&PrmCalcul::tuplets, "   -tuplets n: 0 or 1                            (default %d)\n"},
    {&PrmCalcul::fingering, "   -fingering n: 0 or 1                          (default %d)\n"},
    {&PrmCalcul::keyChanges, "   -keychanges n: 0 or 1                         (default %d)\n"},
    {&PrmCalcul::timeSignatureChanges, "   -timesignaturechanges n: 0 or 1               (default %d)\n"},
    {&PrmCalcul::lyrics, "   -lyrics n: 0 or 1                             (default %d)\n"},
    {&PrmCalcul::sharedLyrics, "   -sharedlyrics n: 0 or 1                       (default %d)\n"},
    {&PrmCalcul::clefShift, "   -clefshift n: 0 or 1                          (default %d)\n"},
    {&PrmCalcul::complexLines, "   -complexlines n: 0 or 1                       (default %d)\n"},
    {&PrmCalcul::thinBeams, "   -thinbeams n: 0 or 1                          (default %d)\n"},
    {&PrmCalcul::breakAdjust, "   -breakadjust n: 0 or 1                        (default %d)\n"},
    {&PrmCalcul::multiRest, "   -multirest  n: 0 or 1                         (default %d)\n"},
    {&PrmCalcul::shortBar, "   -shortbar  n: 0 or 1                          (default %d)\n"},
    {&PrmCalcul::ledgerLines, "   -leadgerlines  n: 0 or 1                      (default %d)\n"},
    {&PrmCalcul::tempi, "   -tempi  n: 0 or 1                             (default %d)\n"},
    {&PrmCalcul::dynamics, "   -dynamics  n: 0 or 1                     \t (default %d)\n"},
    {&PrmCalcul::groupName, "   -groupname n: 0 or 1                     \t (default %d)\n"},
    {&PrmCalcul::bracketGroup, "   -bracketgroup  n: 0 or 1                      (default %d)\n"},
    {&PrmCalcul::modernNotation, "   -modernnotation  n: 0 or 1                    (default %d)\n"},
    {&PrmCalcul::allowGraces, "   -allowgraces  n: 0 or 1                       (default %d)\n"},
};

// The web options with the defaults the usage text prints.
struct UsageWebLine {
  const char* line;
  // Kept by hand in step with InitTlvWebOptions, not read from a record. If a default changes
  // there, for example exportOgg from 0 to 1, the number here has to change too.
  int printedDefault;
};
constexpr UsageWebLine kUsageWebLines[] = {
    {"   -tw_displayScore n: 0 or 1                     (default %d)\n", 1},
    {"   -tw_embedAllViews n: 0 or 1                    (default %d)\n", 1},
    {"   -tw_displayLyrics n: 0 or 1                    (default %d)\n", 1},
    {"   -tw_exportMp3 n: 0 or 1                        (default %d)\n", 1},
    {"   -tw_exportOgg n: 0 or 1                        (default %d)\n", 0},
    {"   -tw_exportWav n: 0 or 1                        (default %d)\n", 0},
    {"   -tw_seeKeyboard n: 0 or 1                      (default %d)\n", 1},
    {"   -tw_embedOriginal n: 0 or 1                    (default %d)\n", 1},
    {"   -tw_embedMXL n: 0 or 1                         (default %d)\n", 0},
    {"   -tw_embedXML n: 0 or 1                         (default %d)\n", 0},
    {"   -tw_embedMID n: 0 or 1                         (default %d)\n", 0},
    {"   -tw_embedTLV n: 0 or 1                         (default %d)\n", 1},
    {"   -tw_metronome n: 0 or 1                        (default %d)\n", 1},
    {"   -tw_compressData n: 0 or 1                     (default %d)\n", 1},
};

// Printed through "%s", so these lines take no values and a percent sign in them would appear as
// it stands.
constexpr const char* kUsageHead[] = {
    "options:\n",
    "   -h, --help: display this help\n",
    "   -v [level][lang] select verbosity & language\n",
    "       level: verbose level from 0 to 2          (default: 1)\n",
    "       lang: language EN,DE,NL or FR             (default: app setting)\n",
    "   -firstpage nnn: first page to process         (default 1)\n",
    "   -lastpage nnn: last page to process           (default document's last)\n",
    "   -password pass: password for protected PDF    (default none)\n",
    "   -signal id: must be an unique id              (default none)\n",
    "   -pathdest target_folder                       (default same as the PDF file,\n",
    "                                                  . for current dir)\n",
    "   -format name: XML,MXL,TLV,MID,KAR,\n",
    "                 WAV,AIFF,MP3,OGG,BMP,\n",
    "                 TLVWEB,SVG,SVGM,NONE     (default XML)\n",
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The numbers shown as recognition defaults are whatever options holds at the time of the call. A
// record already altered by command-line switches would show those settings as the defaults.
void SendUsageText(const PrmCalcul& options) {
  SignalPrintf("%s %s\n", kProductName, kVersionText);
  SignalPrintf("\n");
  SignalPrintf("usage: \"%s\" filename.pdf [options]\n\n", kProductCode);
  for (const char* line : kUsageHead) SignalPrintf("%s", line);
  // The table's text is the format here, which the compiler cannot check against the argument;
  // hence the warnings switched off around this function. The uint8_t field is promoted to int, as
  // %d expects: a chords field of 1 ends its line with "(default 1)".
  for (const UsageSwitchLine& entry : kUsageSwitchLines) SignalPrintf(entry.line, options.*entry.field);
  SignalPrintf("   -matchlevel  n: 0 to %d                      (default %d)\n", kMaxMatchLevel,
               options.matchLevel);
  SignalPrintf("   -highdef n: 0 or 1                            (default %d)\n",
               options.highDefinition);
  // This default is part of the text and does not follow options.
  SignalPrintf("   -vs n: 0 or 1                                 (default 1)\n");
  SignalPrintf("   -play: the result is played once the PDF has been processed\n\n");
  SignalPrintf("   TlvWeb setup :\n");
  for (const UsageWebLine& entry : kUsageWebLines) SignalPrintf(entry.line, entry.printedDefault);
  // The 2 repeats the exportQuality set by InitTlvWebOptions, and the 0 on the next line its
  // autoGroups.
  SignalPrintf("   -tw_exportQuality n: 0 to %d                    (default %d)\n", 4, 2);
  SignalPrintf("   -tw_autoGroups n: 0 or 1                       (default %d)\n", 0);
  SignalPrintf("   -tw_commands string            \n");
}
#pragma GCC diagnostic pop

// Passes 0, the usual success status, because showing the help is not an error.
void PrintUsage(const PrmCalcul& options) {
  SendUsageText(options);
  PlatformExit(0);
}
