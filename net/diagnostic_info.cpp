// The diagnostic block of the support e-mail: the installation, its usage
// counters and every setting that differs from the factory values.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "app/shell/document_window.h"
#include "app/shell/language.h"
#include "app/shell/system_version.h"
#include "engine/model/engine_messages.h"
#include "audio/instruments/sound_bank_files.h"
#include "net/support_mail.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/device/recognition_stats.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/toolbox_init.h"

namespace {

// The switches under the names the support staff read, in the order of
// the recognition options; each is compared with the program's own
// default, so that an untouched installation reports nothing.
constexpr const char* kSwitchNames[kRecognitionSwitchCount] = {
    "autoriserMultiVoix",
    "autoriserAccordsComplexes",
    "autoriserTuplets",
    "autoriserDoigtes",
    "autoriserChangementTonalite",
    "autoriserChangementMetrique",
    "autoriserParoles",
    "autoriserParolesPartagees",
    "autoriserDecalageVerticalClef",
    "autoriserCrochetsAFormerGroupes",
    "autoriserAccords",
    "autoriserAccordsTypographieComplexe",
    "autoriserLignesSpeciales",
    "autoriserLigaturesFines",
    "autoriserAjustementRuptures",
    "autoriserMultiSilence",
    "autoriserBarreMesureCourte",
    "autoriserLignesAdditionnelles",
    "autoriserTempi",
    "autoriserNuances",
    "autoriserNomsGroupes",
    "autoriserNotationModerne",
    "autoriserAppogiatures",
};
// Ends in a carriage return and carries no conversions; callers still pass it through "%s", often
// with a heading right behind it.
constexpr char kSeparator[] = "-----------------------------------------------------\r";

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// The user's home folder is not the support's business: it reads "~".
std::string WithoutHome(const std::string& path) {
  // With HOME unset or empty there is nothing to compare, and the path comes back unchanged.
  const char* home = std::getenv("HOME");
  if (!home || !*home) return path;
  // Trailing slashes go first, so that the character after the prefix can be tested for '/' below.
  std::string prefix = home;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // The match must end at a folder boundary: with HOME "/home/u", "/home/u/Data/" becomes
  // "~/Data/" while "/home/u2/Data/" stays as it is.
  if (path.compare(0, prefix.size(), prefix) == 0 &&
      (path.size() == prefix.size() || path[prefix.size()] == '/'))
    return "~" + path.substr(prefix.size());
  return path;
}

// String list holding the font class names, read in AppendDocumentFonts.
constexpr int16_t kFontClassList = 130;

// One line per font of the document: its id, name, kind and class.
void AppendDocumentFonts(Handle message, PDFDocument* document) {
  const int32_t count = CountDocumentFonts(document);
  for (int32_t i = 0; i < count; ++i) {
    const RecFont* font = GetFontRecord(document, i);
    // An index without a record is skipped and leaves no line, so the lines can be fewer than the
    // count.
    if (!font) continue;
    const int32_t fontClass = GetFontClass(document, i);
    // The list is read at the class plus one, so class 0 takes string 1. A class without a name
    // there is shown by its number instead.
    std::string className = GetIndCString(kFontClassList, static_cast<int16_t>(fontClass + 1));
    if (className.empty()) className = std::to_string(fontClass);
    AppendFormatToMessage(message, "ID# %ld %s %s, %s\r", static_cast<long>(font->fontId), font->fontName,
                          GetFontKindName(document, i), className.c_str());
  }
}

// Compares the current expert parameters with a freshly filled set of defaults and appends the
// differences as text. The handle with that text belongs to this function, which disposes of it
// after copying.
void AppendExpertSettings(Handle message) {
  AppendFormatToMessage(message, "%s", kSeparator);
  AppendFormatToMessage(message, "Expert mode settings :\r");
  // Static, so one copy serves all calls; it is refilled before each comparison and keeps nothing
  // from the previous one.
  static ExpertParameters defaults;
  SetDefaultExpertParameters(&defaults);
  Handle changed = WriteChangedExpertParameters(&defaults);
  // The last byte of the handle is not part of what gets copied: 41 bytes add 40 to the message. A
  // handle of one byte therefore holds no difference and reads as unchanged, as does a missing
  // one.
  if (changed && GetHandleSize(changed) > 1) {
    PtrAndHand(*changed, message, GetHandleSize(changed) - 1);
  } else {
    AppendFormatToMessage(message, "Unchanged\r");
  }
  if (changed) DisposeHandle(changed);
}

}  // namespace

// Serves both the program's default options and those of each open document. It reports against
// the factory values, so a document that merely inherited a changed default lists that change
// again.
void AppendChangedSwitches(Handle message, const PrmCalcul& options) {
  bool changed = false;
  // One index reads both kSwitchNames and kRecognitionSwitches. A switch added, removed or moved
  // in one table must change in the other at the same place, or values are reported under the
  // wrong names.
  for (int i = 0; i < kRecognitionSwitchCount; ++i) {
    // Both sides are reduced to on or off before comparing, so a field holding 2 equals a default
    // of 1 and is not reported.
    const bool value = options.*kRecognitionSwitches[i].field != 0;
    if (value == (kRecognitionSwitches[i].defaultValue != 0)) continue;
    AppendFormatToMessage(message, "%s changed to %s\r", kSwitchNames[i], TrueFalse(value));
    changed = true;
  }
  // The match level is a number, not a switch: it is compared and printed by value, outside the
  // table.
  if (options.matchLevel != kDefaultMatchLevel) {
    AppendFormatToMessage(message, "niveauSuiviPortee changed to %d\r", options.matchLevel);
    changed = true;
  }
  if ((options.highDefinition != 0) != (kDefaultHighDefinition != 0)) {
    AppendFormatToMessage(message, "hauteDefinition changed to %s\r", TrueFalse(options.highDefinition != 0));
    changed = true;
  }
  // Written after all three comparisons, so that an empty section can be told from one that was
  // cut off.
  if (!changed) AppendFormatToMessage(message, "No setting changed\r");
}

// Appends to whatever the message already holds, between the INFO_BEGIN and INFO_END lines. The
// order is fixed: installation and counters, expert settings, default options, then one section
// for each document window.
void BuildDiagnosticInfo(Handle message) {
  AppendFormatToMessage(message, "\r!!INFO_BEGIN\r\r**** General\r");
  char system[kSystemVersionTextSize];
  AppendFormatToMessage(message, "Machine     : %s\r", GetSystemVersionText(system));
  char data[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.data, data);
  AppendFormatToMessage(message, "Path on app : '%s'\n", WithoutHome(data).c_str());
  // The name counts only while a sound base is loaded and its name is not empty.
  AppendFormatToMessage(message, "Base de son : %s\r",
                        gLoadedSoundBase.loaded && gLoadedSoundBase.name[0] ? gLoadedSoundBase.name : "<Not inited>");
  char version[256];
  GetVersionText(version);
  AppendFormatToMessage(message, "Logiciel    : %s %s Windows\r", "Korvalin Pro", version);
  // These macros give the moment this source file was compiled, not the moment of the report.
  AppendFormatToMessage(message, "Date        : %s %s\r", __DATE__, __TIME__);
  AppendFormatToMessage(message, "Talvex HQ status: %s\r", gPreferences.highQualityBank ? "Enabled" : "Disabled");
  const RecognitionStats stats = ReadRecognitionStats();
  AppendFormatToMessage(message, "Nb docs     : %ld\r", stats.documents);
  AppendFormatToMessage(message, "Dont demos  : %ld\r", stats.demoDocuments);
  AppendFormatToMessage(message, "Nb pages    : %ld\r", stats.pages);
  const uint16_t code = GetWindowsVersionCode();
  // The high byte is the major version and the low byte the minor one, padded to two digits:
  // 0x0601 prints as 6.01.
  AppendFormatToMessage(message, "Windows : %d.%02d\r", code >> 8, code & 0xFF);
  int32_t seconds = 0, runs = 0, crashes = 0;
  ReadUsageStatistics(&seconds, &runs, &crashes);
  // Splits the seconds into hours, minutes and the rest: 7384 gives 2h 3min 4sec. Hours are not
  // folded into days.
  AppendFormatToMessage(message, "Temps : %ldh %ldmin %ldsec\r", static_cast<long>(seconds / 3600),
                        static_cast<long>(seconds / 60 % 60), static_cast<long>(seconds % 60));
  AppendFormatToMessage(message, "Lancement : ok %d crash %d\r", static_cast<int>(runs), static_cast<int>(crashes));
  AppendExpertSettings(message);
  AppendFormatToMessage(message, "%sGeneral settings changed from factory :\r", kSeparator);
  AppendChangedSwitches(message, prmDefaultDoc);
  DocumentWindowFrame* window = FindFirstDocumentWindow();
  if (!window) AppendFormatToMessage(message, "No document loaded.\r");
  // With no window the loop does not run, and the line above stands alone. Windows that have no
  // document behind them are passed over.
  for (; window; window = NextDocumentWindow(window)) {
    DocumentWindow* doc = GetDocumentOfWindow(window);
    if (!doc) continue;
    AppendFormatToMessage(message, "%sDocument '%s%s' settings changed from factory:\r", kSeparator,
                          WithoutHome(doc->folder).c_str(), doc->fileName.c_str());
    // The heading is already written, so a window whose PDF document is absent still shows its
    // file name, without settings or fonts.
    if (!doc->document) continue;
    AppendChangedSwitches(message, doc->document->options);
    AppendDocumentFonts(message, doc->document);
  }
  AppendFormatToMessage(message, "\r!!INFO_END\r\r");
}
