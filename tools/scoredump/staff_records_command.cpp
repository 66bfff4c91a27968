// scoredump --staff-records FILE: builds the score of a line script as
// --script does, or imports a MusicXML or MXL file as the plain import
// command does, then writes every staff to a memory stream and reads it
// back in its place before printing the score. Its output equals the plain
// dump exactly when the staff record keeps everything the dump shows.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/files/byte_stream.h"
#include "engine/files/staff_record.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/staves.h"
#include "engine/model/neck_definitions.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "tools/scoredump/commands.h"

namespace {

bool RoundTripEachStaff(Partition score);

// The staff's record in memory, or null when it could not be written.
Handle WriteToMemory(Portee staff) {
  Handle bytes = NewHandle(0);
  if (!bytes) return nullptr;
  gWriteFileVersion = kCurrentFileVersion;
  // Each record stands alone, so each carries the user necks it names.
  ResetNeckWriteFlags();
  gEngineStream.compression = 0;
  gEngineStream.writeError = 0;
  BeginMemoryStream(bytes);
  bool written = WritePortee(staff);
  Size size = EndMemoryStream();
  if (!written || gEngineStream.writeError) {
    DisposeHandle(bytes);
    return nullptr;
  }
  SetHandleSize(bytes, size);
  return bytes;
}

Portee ReadFromMemory(Partition score, Handle bytes) {
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 0;
  s.memoryBase = s.memoryPointer = reinterpret_cast<uint8_t*>(*bytes);
  s.memoryEnd = s.memoryBase + GetHandleSize(bytes);
  s.memoryInputPosition = 0;
  SelectStreamCallbacks();
  gReadFileVersion = kCurrentFileVersion;
  Portee staff = ReadPortee(score, true, TICKS_PER_WHOLE);
  bool whole = staff && s.memoryPointer == s.memoryEnd;
  s.memoryMode = 0;
  s.memoryBase = s.memoryPointer = s.memoryEnd = nullptr;
  SelectStreamCallbacks();
  return whole ? staff : nullptr;
}

bool RoundTripStaves(Partition score) {
  // The score keeps its part groups: they are the score record's, not the
  // staves', and must not follow the staves' removal and return.
  Handle groups = (*score)->partGroups ? CopyHandle((*score)->partGroups) : nullptr;
  if ((*score)->partGroups && !groups) return false;
  bool ok = RoundTripEachStaff(score);
  DisposeHandleAndClear(&(*score)->partGroups);
  (*score)->partGroups = groups;
  return ok;
}

bool RoundTripEachStaff(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    Handle bytes = WriteToMemory(staff);
    if (!bytes) {
      std::fprintf(stderr, "scoredump: staff %d could not be written\n", i);
      return false;
    }
    int last = (*score)->porteeCount;
    Portee copy = ReadFromMemory(score, bytes);
    DisposeHandle(bytes);
    if (!copy) {
      std::fprintf(stderr, "scoredump: staff %d did not read back\n", i);
      return false;
    }
    // The lyric line heights are the layout's measures, which a load takes
    // again; the copy keeps the original's, and the verse of each lyric is
    // found again from them.
    for (int line = 0; line < 2; ++line) {
      (*copy)->lyricSettings[line].lineHeight = (*staff)->lyricSettings[line].lineHeight;
      (*copy)->lyricSettings[line].below = (*staff)->lyricSettings[line].below;
    }
    UpdateLyricTextLines(copy);
    // The copy takes the original's place and its group settings.
    (*copy)->joinWithNext = (*staff)->joinWithNext;
    DeletePortee(score, i);
    MovePortee(score, GetPortee(score, last - 1), i);
  }
  // As a load does once its staves are read: spacing and heights follow
  // each staff's size.
  UpdatePorteesLayout(score);
  return true;
}

bool IsMusicXMLName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && (strcasecmp(dot, ".xml") == 0 || strcasecmp(dot, ".musicxml") == 0 || strcasecmp(dot, ".mxl") == 0);
}

}  // namespace

int StaffRecordsCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: scoredump --staff-records FILE\n");
    return 1;
  }
  if (IsMusicXMLName(argv[0])) return ImportCommand(argc, argv, RoundTripStaves);
  return ScriptCommand(argc, argv, RoundTripStaves);
}
