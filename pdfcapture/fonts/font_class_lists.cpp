// The font-class lists: matching a family name against a list's entries,
// editing the lists, and reading and writing the list files of the
// program's data and of the user's settings.
#include <cstdio>
#include <cstring>
#include <string>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/font_classes.h"
#include "platform/process.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

// The program lists come from the data folder, the user lists from the settings folder. A null
// list is valid and counts as empty, which is also the state before LoadFontClassLists.
Handle programMusicalFonts = nullptr;
Handle programTextFonts = nullptr;
Handle programGraphicFonts = nullptr;
Handle userMusicalFontList = nullptr;
Handle userTextFontList = nullptr;

namespace {

constexpr const char* kModule = "fontclasslists";
constexpr const char* kMusicalFontsFile = "MusicalFonts.txt";
constexpr const char* kTextFontsFile = "TextFonts.txt";
constexpr const char* kGraphicFontsFile = "GraphicFonts.txt";

// The list must not be null. The array may move when the list grows, so fetch it again after an
// append.
char** Entries(Handle list) { return reinterpret_cast<char**>(*list); }

// Only A to Z are folded, whatever the locale; bytes of accented letters must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFolded(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool ContainsFolded(const char* name, const char* text) {
  const size_t nameLength = std::strlen(name);
  const size_t textLength = std::strlen(text);
  if (textLength > nameLength) return false;
  for (size_t start = 0; start + textLength <= nameLength; ++start)
    if (EqualFolded(name + start, text, textLength)) return true;
  return false;
}

// "*song" matches a name with "song" anywhere in it, not just at its end; "Song*" matches names
// that begin so; other entries must equal the whole name. Case is ignored. The leading star is
// tested first, and "*" alone matches every name, because the empty text is found in any of them.
bool EntryMatches(const char* entry, const char* name) {
  if (entry[0] == '*') return ContainsFolded(name, entry + 1);
  const size_t length = std::strlen(entry);
  if (length > 0 && entry[length - 1] == '*')
    return std::strlen(name) >= length - 1 && EqualFolded(name, entry, length - 1);
  return std::strlen(name) == length && EqualFolded(name, entry, length);
}

// A space ends an entry, so a line "Foo Bar" in a list file is read as two entries.
bool IsWordSeparator(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0;
}

// The settings folder made current for a scope; the previous folder comes
// back at its end. `ok` is false when the folder is not known.
class SettingsFolderScope {
 public:
  SettingsFolderScope() {
    const int32_t folder = CaptureFolderId(kCaptureSettingsFolder);
    PushPath();
    // The path is pushed even when the folder turns out unknown, so the PopPath of the destructor
    // has its partner in both cases.
    ok_ = folder != 0 && SetCurrentFolderID(folder) == noErr;
  }
  ~SettingsFolderScope() { PopPath(); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// The program's copy of a list file: an update's newer copy wins over the
// one in the program's OCRData folder.
Handle ReadProgramList(const char* fileName) {
  const int32_t base = CaptureFolderId(kCaptureOcrDataFolder);
  PushPath();
  Handle list = nullptr;
  // The file is opened by its bare name, so this has to happen between the hook's choice of folder
  // and PopPath. Without a folder the list stays null.
  if (base != 0 && gCaptureHooks.SelectDataFileFolder(fileName, base)) list = ReadClassListFile(fileName);
  PopPath();
  return list;
}

}  // namespace

int32_t CountListEntries(Handle list) {
  if (!list) return 0;
  return static_cast<int32_t>(GetHandleSize(list) / static_cast<Size>(sizeof(char*)));
}

// The first matching entry decides, so order matters. With "!Song-Text" before "Song*", the name
// "Song-Text" gives -1 and "Song-Bold" gives 1; in the reverse order "Song-Text" matches "Song*"
// and gives 0.
int32_t FindFontInClassList(Handle list, const char* familyName) {
  if (!familyName) return -1;
  const int32_t count = CountListEntries(list);
  for (int32_t i = 0; i < count; ++i) {
    const char* entry = Entries(list)[i];
    if (!entry) continue;
    const bool negated = entry[0] == '!';
    if (EntryMatches(entry + (negated ? 1 : 0), familyName)) return negated ? -1 : i;
  }
  return -1;
}

// Stores its own copy of the name and creates the list if there is none yet. Duplicates are not
// looked for.
bool AppendToClassList(Handle* list, const char* name) {
  if (!list || !name) return false;
  if (!*list) {
    *list = NewHandle(0);
    if (!*list) return false;
  }
  const size_t length = std::strlen(name);
  char* copy = NewPtr(static_cast<Size>(length + 1));
  if (!copy) return false;
  std::memcpy(copy, name, length + 1);
  // What is appended is the pointer itself, not the text, hence the address of `copy`. If that
  // fails, the list has not taken over the copy and it is freed here.
  if (PtrAndHand(&copy, *list, sizeof copy) != noErr) {
    DisposePtr(copy);
    return false;
  }
  return true;
}

// Removes the entry that decides the match, which may be a pattern covering other fonts as well.
// If a "!" entry decides, the index is -1 and nothing is removed.
void RemoveFromClassList(Handle list, const char* name) {
  const int32_t index = FindFontInClassList(list, name);
  if (index < 0) return;
  const int32_t count = CountListEntries(list);
  char** entries = Entries(list);
  DisposePtr(entries[index]);
  // Closes the gap before the handle shrinks: with 5 entries and index 1, the last 3 pointers move
  // down by one.
  std::memmove(entries + index, entries + index + 1, static_cast<size_t>(count - index - 1) * sizeof(char*));
  SetHandleSize(list, static_cast<Size>(count - 1) * static_cast<Size>(sizeof(char*)));
}

void FreeClassList(Handle* list) {
  if (!list || !*list) return;
  const int32_t count = CountListEntries(*list);
  for (int32_t i = 0; i < count; ++i) DisposePtr(Entries(*list)[i]);
  DisposeHandle(*list);
  *list = nullptr;
}

// A file that cannot be opened gives an empty list; null means that memory ran out. The caller
// frees the result with FreeClassList.
Handle ReadClassListFile(const char* fileName) {
  Handle list = NewHandle(0);
  if (!list || !fileName) return list;
  FILE* file = OpenFileUtf8(fileName, "r");
  if (!file) return list;
  char word[kMaxClassListEntry + 1];
  size_t length = 0;
  bool tooLong = false;
  bool ok = true;
  for (;;) {
    const int c = std::fgetc(file);
    // The end of the file closes a word like a separator does, so a last entry without a line
    // break is kept.
    if (c == EOF || IsWordSeparator(c)) {
      if (tooLong) {
        // The buffer is full and has no terminator yet, and the warning prints from it.
        word[kMaxClassListEntry] = 0;
        LogWarning(kModule, __LINE__, "'%s': an entry longer than %d characters is skipped (%.40s...)",
                          fileName, kMaxClassListEntry, word);
      } else if (length > 0) {
        word[length] = 0;
        ok = AppendToClassList(&list, word);
      }
      length = 0;
      tooLong = false;
      if (c == EOF || !ok) break;
      continue;
    }
    if (length < static_cast<size_t>(kMaxClassListEntry)) word[length++] = static_cast<char>(c);
    else tooLong = true;
  }
  std::fclose(file);
  // A partly read list is dropped, so that the caller does not take it for the whole file.
  if (!ok) {
    LogError(kModule, __LINE__, "'%s': not enough memory for the font list", fileName);
    FreeClassList(&list);
  }
  return list;
}

// A null list writes an empty file. The target needs a folder and a file name, because the
// temporary name is made from both: "/a/Text.txt" under process 42 is first written as
// "/a/.Text.txt.42.tmp".
bool WriteClassListFile(Handle list, const char* fileName) {
  if (!fileName || !fileName[0]) return false;
  char target[kMaxLayerPath + 1];
  if (!ResolveLayerPath(fileName, target, sizeof target)) return false;
  const char* slash = std::strrchr(target, '/');
  if (!slash || !slash[1]) return false;
  // Written beside the target and renamed over it: the file is always
  // either the old list or the whole new one.
  const std::string temporary = std::string(target, static_cast<size_t>(slash + 1 - target)) + "." +
                                (slash + 1) + "." + std::to_string(PlatformProcessId()) + ".tmp";
  PlatformNewFile made = PlatformWriteNewFile(temporary.c_str(), "", 0);
  if (made == PlatformNewFile::kExists) {
    // Left behind by an earlier run under the same process id.
    RemoveFileUtf8(temporary.c_str());
    made = PlatformWriteNewFile(temporary.c_str(), "", 0);
  }
  bool ok = made == PlatformNewFile::kWritten;
  FILE* file = ok ? OpenFileUtf8(temporary.c_str(), "w") : nullptr;
  ok = file != nullptr;
  if (ok) {
    const int32_t count = CountListEntries(list);
    for (int32_t i = 0; ok && i < count; ++i)
      if (Entries(list)[i]) ok = std::fprintf(file, "%s\n", Entries(list)[i]) >= 0;
    // `ok` stands last here and in the next line so that the flush and the close run even after a
    // failed write; otherwise the file would stay open.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
  }
  // The rename waits for a successful close, since buffered text may fail to reach the disk until
  // then. On failure the old list stays in place.
  ok = ok && RenameFileUtf8(temporary.c_str(), target) == 0;
  // Removes the temporary file only if this call created it.
  if (made == PlatformNewFile::kWritten && !ok) RemoveFileUtf8(temporary.c_str());
  if (!ok) LogError(kModule, __LINE__, "Can't write the font list '%s'", fileName);
  return ok;
}

void LoadFontClassLists() {
  // Frees what an earlier load left, since the assignments below would lose those handles.
  FreeProgramFontClassLists();
  programMusicalFonts = ReadProgramList(kMusicalFontsFile);
  programTextFonts = ReadProgramList(kTextFontsFile);
  programGraphicFonts = ReadProgramList(kGraphicFontsFile);
  {
    SettingsFolderScope settings;
    if (settings.ok()) userMusicalFontList = ReadClassListFile(kMusicalFontsFile);
  }
  {
    SettingsFolderScope settings;
    if (settings.ok()) userTextFontList = ReadClassListFile(kTextFontsFile);
  }
}

void ResetFontClassLists() {
  {
    SettingsFolderScope settings;
    // Without this check the bare names would be looked up in whatever folder is current, and
    // files there would be deleted.
    if (settings.ok()) {
      RemoveFileUtf8(kMusicalFontsFile);
      RemoveFileUtf8(kTextFontsFile);
    }
  }
  // Only the user's lists are dropped; the program lists stay loaded.
  FreeClassList(&userMusicalFontList);
  FreeClassList(&userTextFontList);
}

// Frees the user lists along with the program lists, so unsaved changes to them are lost.
void FreeProgramFontClassLists() {
  FreeClassList(&programMusicalFonts);
  FreeClassList(&programTextFonts);
  FreeClassList(&programGraphicFonts);
  FreeClassList(&userMusicalFontList);
  FreeClassList(&userTextFontList);
}

// Rewrites a user list file in the settings folder; used by the class
// changes of font_classes.cpp.
bool WriteUserClassListFile(Handle list, const char* fileName) {
  SettingsFolderScope settings;
  // Stops here because WriteClassListFile would otherwise resolve the bare name without the
  // settings folder being current.
  if (!settings.ok()) {
    LogError(kModule, __LINE__, "Can't write the font list '%s': no settings folder", fileName);
    return false;
  }
  return WriteClassListFile(list, fileName);
}
