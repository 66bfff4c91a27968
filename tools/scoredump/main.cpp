// scoredump: a developer's window on the engine's score model and on what
// the import reads. The first option names the command; each command lives
// in its own file.
#include <cstdio>
#include <cstring>

#include "engine/files/file_dispatch.h"
#include "engine/layout/staff_kinds.h"
#include "engine/model/score_model.h"
#include "formats/import/abc/abc_import.h"
#include "formats/import/modules/modules_import.h"
#include "formats/import/midi/midi_import.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/graphics/fonts.h"
#include "tools/scoredump/commands.h"
#include "toolbox/core/user_interface.h"

namespace {

void AlertToStandardError(const char* text) { std::fprintf(stderr, "scoredump: %s\n", text); }

// Starts from the headless table and replaces only ShowAlert; the other operations stay as
// HeadlessUserInterface gives them.
UserInterfaceOps ConsoleInterface() {
  UserInterfaceOps ops = HeadlessUserInterface();
  ops.ShowAlert = AlertToStandardError;
  return ops;
}
// Kept at namespace scope because SetUserInterface receives its address, which a local table would
// leave dangling. It is built before main runs.
const UserInterfaceOps kConsoleInterface = ConsoleInterface();

}  // namespace

void SendAlertsToStandardError() { SetUserInterface(&kConsoleInterface); }

// The list is built only while it is empty, so a second call does not build it again.
void UseInstalledFonts() {
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
}

// Ownership depends on the result: after true the caller must call FreeMusicDocument, after false
// the document has already been freed here. A file that opens without a current score counts as a
// failure.
bool OpenDumpedScore(MusicDocument* document, const char* path) {
  SendAlertsToStandardError();
  UseInstalledFonts();
  if (OpenPartitionFile(document, path, nullptr, nullptr, 0, 0) && document->currentScore) return true;
  std::fprintf(stderr, "scoredump: cannot open %s\n", path);
  FreeMusicDocument(document);
  return false;
}

// The readers are installed before any command is chosen, since the commands that open files rely
// on them. Each command gets the arguments after its option: for "scoredump --chord Am7" argc is
// 3, so ChordCommand sees argc 1 and argv[0] "Am7".
int main(int argc, char** argv) {
  InstallLayoutServices();
  InstallMusicXMLReaders();
  InstallMidiReaders();
  InstallABCReader();
  InstallModuleReaders();
  if (argc >= 2 && std::strcmp(argv[1], "--script") == 0) return ScriptCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--prepare") == 0) return PrepareCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--staff-records") == 0) return StaffRecordsCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--xml-query") == 0) return RunXmlQueryCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--chord") == 0) return ChordCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--page-objects") == 0) return PageObjectsCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--pages") == 0) return PagesCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--chord-grid") == 0) return ChordGridCommand(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--fingering") == 0) return FingeringCommand(argc - 2, argv + 2);
  // Only one argument is dropped here, because ImportCommand looks for --skeleton itself and a
  // plain path is already argv[1]. Any other word starting with a dash falls through to the usage
  // text, so a file with such a name needs a prefix like "./".
  if (argc >= 2 && (std::strcmp(argv[1], "--skeleton") == 0 || argv[1][0] != '-')) return ImportCommand(argc - 1, argv + 1);
  std::fprintf(stderr, "usage: scoredump [--skeleton] FILE.xml|FILE.musicxml|FILE.mxl\n"
                       "       scoredump --script FILE [--insert-bars BAR N] [--save OUT.tlv]\n"
                       "       scoredump --prepare FILE\n"
                       "       scoredump --staff-records FILE\n"
                       "       scoredump --xml-query PATH FILE\n"
                       "       scoredump --chord TEXT\n"
                       "       scoredump --page-objects FILE FOLDER\n"
                       "       scoredump --pages FILE\n"
                       "       scoredump --chord-grid FILE [CELLS]\n"
                       "       scoredump --fingering FILE\n");
  return 2;
}
