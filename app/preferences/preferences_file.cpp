// "Preferences.cfg": the reader of its blocks and keys, and the writer of
// the whole record in its fixed order.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/preferences/page_presentation.h"
#include "app/preferences/preference_keys.h"
#include "app/preferences/preference_values.h"
#include "app/preferences/preference_windows.h"
#include "app/preferences/settings_files.h"
#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "app/shell/stand_ins.h"
#include "platform/process.h"
#include "recognition/web_score_options.h"
#include "toolbox/core/files.h"
#include "toolbox/core/settings.h"

namespace {

// The block names and the keys that the key table does not serve; reader and writer share these
// constants, so one edit changes both sides and makes the files already saved unreadable for that
// key.
constexpr char kApplicationBegin[] = "ApplicationBegin";
constexpr char kApplicationEnd[] = "ApplicationEnd";
constexpr char kFileSelectorBegin[] = "FileSelectorPathBegin";
constexpr char kFileSelectorEnd[] = "FileSelectorPathEnd";
constexpr char kIcones[] = "Icones";
constexpr char kOnlyFirstPage[] = "OnlyFirstPage";
constexpr char kZoomKaraoke[] = "zoomKaraoke";
constexpr char kBatchBlock[] = "prmBatchProcess";
constexpr char kDefaultDocBlock[] = "prmDefaultDoc";
constexpr size_t kExportNameSize = 256;      // a configuration name of at most 255
constexpr size_t kApplicationKindSize = 81;  // the kind of an "ApplicationBegin", at most 80

// The windows' keys: a true open key opens the window; an area becomes its
// remembered rectangle. The log window has no open key.
struct WindowKeys {
  PreferenceWindow window;
  const char* openKey;
  const char* areaKey;
};
// One row per window, used for reading and for writing. A null open key has to be tested before
// any comparison, as strcmp cannot take it.
constexpr WindowKeys kWindowKeys[] = {
    {PreferenceWindow::kMixer, "isMixerOpen", "mixerArea"},
    {PreferenceWindow::kKaraoke, "isKaraokeOpen", "karaokeArea"},
    {PreferenceWindow::kVirtualKeyboard, "isVirtualKeyboardOpen", "virtualKeyboardArea"},
    {PreferenceWindow::kAnnotations, "isAnnotationsOpen", "AnnotationsArea"},
    {PreferenceWindow::kLogWindow, nullptr, "LogWindowArea"},
};

// Turns a table entry into a pointer to its field, the offset counted in bytes from the start of
// the record. Nothing here checks the type: T must be the one that the entry's value kind stands
// for, or neighbouring fields get overwritten.
template <typename T>
T* Field(Preferences* p, const PreferenceKey& key) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(p) + key.offset);
}
template <typename T>
const T* Field(const Preferences* p, const PreferenceKey& key) {
  return reinterpret_cast<const T*>(reinterpret_cast<const char*>(p) + key.offset);
}

// ---- Reading ----

void ReadPlainKey(const PreferenceKey& key, Preferences* p) {
  switch (key.value) {
    case PreferenceValue::kBool:
      ReadBoolValue(Field<uint8_t>(p, key));
      break;
    case PreferenceValue::kShort:
      ReadShortValue(Field<int16_t>(p, key));
      break;
    // The file holds a 16-bit number but the field has 32 bits, so it is read aside and widened; a
    // short stored straight into the field would set half of it and lose the sign.
    case PreferenceValue::kShortWide: {
      int16_t value;
      if (ReadShortValue(&value)) *Field<int32_t>(p, key) = value;
      break;
    }
    // A level outside 0 to 2 is ignored rather than clamped: a 3 in the file leaves the level set
    // by the defaults or by an earlier block.
    case PreferenceValue::kLogLevel: {
      int16_t value;
      if (ReadShortValue(&value) && value >= 0 && value <= 2) *Field<int16_t>(p, key) = value;
      break;
    }
    // Colours are 0xRRGGBB, so 16777215 is the largest taken; -1 or 16777216 leaves the field as
    // it was.
    case PreferenceValue::kColor: {
      int32_t value;
      if (ReadLongValue(&value) && value >= 0 && value <= 0xFFFFFF) *Field<int32_t>(p, key) = value;
      break;
    }
    case PreferenceValue::kText: {
      // Read aside first: a missing text leaves the field whole.
      char text[kFolderPathSize];
      // The smaller of the two sizes limits the text, so that it fits the local buffer while being
      // read and the field, terminator included, when it is copied.
      size_t size = key.size < sizeof text ? key.size : sizeof text;
      if (ReadStringValue(text, size)) std::memcpy(Field<char>(p, key), text, std::strlen(text) + 1);
      break;
    }
    case PreferenceValue::kExportKind: {
      char name[kExportNameSize];
      // With no text the field keeps its kind; a text that names no known kind does change it.
      if (!ReadStringValue(name, sizeof name)) break;
      int32_t kind = FindExportKindByConfigName(name);
      *Field<int32_t>(p, key) = kind >= 0 ? kind : kExportNative;  // what an unknown name stands for
      break;
    }
  }
}

// The kind of an "ApplicationBegin" block: its configuration name (any
// case), else the first kind with that extension, as older files wrote it.
int32_t FindApplicationKind(const char* text) {
  // All configuration names are tried before any extension, so that an extension shared with an
  // earlier kind cannot win over an exact name. The second pass minds the case and gives a shared
  // extension such as "svg" to the lowest kind that has it.
  for (int32_t kind = 0; kind < kExportKindCount; ++kind)
    if (strcasecmp(text, GetExportKindConfigName(kind)) == 0) return kind;
  for (int32_t kind = 0; kind < kExportKindCount; ++kind)
    if (std::strcmp(text, GetExportKindName(kind)) == 0) return kind;
  return -1;
}

// A block of an unknown kind or slot is read to its end and dropped, so
// that its quoted paths are never taken for keys.
void ReadApplicationBlock(Preferences* p) {
  char text[kApplicationKindSize];
  if (!ReadStringValue(text, sizeof text)) return;
  int32_t kind = FindApplicationKind(text);
  ApplicationEntry scratch = {};
  // The entry is not cleared first: a block that gives the folder alone keeps the file name read
  // from an earlier file.
  ApplicationEntry* entry = kind >= 0 ? &p->applications[kind] : &scratch;
  ReadCfgBlock(kApplicationEnd, ReadApplicationEntry, entry);
}

// Reads the slot number, the path and the end key, in the order WritePreferences puts them. The
// path is read before the slot is judged, so slot 6 of a table of six still has its path taken
// from the input and is then dropped.
void ReadFileSelectorBlock(Preferences* p) {
  // Stays -1 when no number can be read, which the range test below refuses.
  int32_t slot = -1;
  ReadLongValue(&slot);
  char path[kFolderPathSize];
  if (ReadStringValue(path, sizeof path) && slot >= 0 && slot < kFileSelectorSlotCount)
    std::memcpy(p->fileSelectorFolders[slot], path, std::strlen(path) + 1);
  // No callback is needed, as both values are already taken; this call moves the input past the
  // end key.
  ReadCfgBlock(kFileSelectorEnd, nullptr, nullptr);
}

// A number follows: it is taken. Anything else is left for the block's
// reader, so that a count larger than the list never swallows keys.
bool ReadFollowingShort(int16_t* value) {
  // The mark has to be taken before the attempt, since a failed read may already have moved the
  // input past the next key.
  CfgMark mark = MarkCfgInput();
  if (ReadShortValue(value)) return true;
  ReturnToCfgMark(mark);
  return false;
}

// Reads a count and then up to that many button ids, replacing the list. Unknown ids are dropped
// and the rest close up: a count of 3 followed by 5, 60 and 7 stores 5 and 7 with a count of 2. A
// missing or negative count leaves the old list whole.
void ReadToolbarIcons(Preferences* p) {
  int16_t count;
  if (!ReadShortValue(&count) || count < 0) return;
  int16_t stored = 0;
  for (int i = 0; i < count && i < kToolbarIconCapacity; ++i) {
    int16_t id;
    if (!ReadFollowingShort(&id)) break;
    // The stored index never passes the loop index, so the loop's capacity limit also protects the
    // array.
    if (id >= 0 && id < kToolbarButtonCount) p->toolbarIcons[stored++] = id;
  }
  p->toolbarIconCount = stored;
}

// Handles the keys that act on windows instead of on the record, and tells whether the key was one
// of them. WriteWindow puts the open key before the area, so a restored window is opened first and
// then moved to its saved rectangle.
bool ReadWindowKey(const char* key) {
  for (const WindowKeys& w : kWindowKeys) {
    if (w.openKey && std::strcmp(key, w.openKey) == 0) {
      uint8_t open = 0;
      // A false value does not close a window that is already open.
      if (ReadBoolValue(&open) && open) OpenPreferenceWindow(w.window);
      return true;
    }
    if (std::strcmp(key, w.areaKey) == 0) {
      Rect area;
      // The key was recognized even though its rectangle was unreadable, hence true; the window
      // keeps its area.
      if (!ReadRectValue(&area)) return true;
      // An open window takes the new rectangle by opening again.
      bool reopen = IsPreferenceWindowOpen(w.window);
      if (reopen) ClosePreferenceWindow(w.window);
      SetPreferenceWindowArea(w.window, &area);
      if (reopen) OpenPreferenceWindow(w.window);
      return true;
    }
  }
  return false;
}

bool ReadPreferencesBlocks(Preferences* p) {
  bool found = false;
  // Each pass ends at the block's end key and the next search goes on from there, so later blocks
  // overlay earlier ones in the same record.
  while (FindCfgKey(kPreferencesBlockStart, nullptr)) {
    found = true;
    ReadCfgBlock(kPreferencesBlockEnd, ReadPreferenceKey, p);
  }
  return found;
}

// ---- Writing ----

bool WriteKey(const Preferences* p, const char* name) {
  const PreferenceKey* key = FindPreferenceKey(name);
  if (!key) return false;
  switch (key->value) {
    case PreferenceValue::kBool:
      return WriteCfgKeyBool(name, *Field<uint8_t>(p, *key));
    case PreferenceValue::kShort:
    case PreferenceValue::kLogLevel:
      return WriteCfgKeyShort(name, *Field<int16_t>(p, *key));
    case PreferenceValue::kShortWide:
      return WriteCfgKeyShort(name, static_cast<int16_t>(*Field<int32_t>(p, *key)));
    case PreferenceValue::kColor:
      return WriteCfgKeyLong(name, *Field<int32_t>(p, *key));
    case PreferenceValue::kText:
      return WriteCfgKeyString(name, Field<char>(p, *key));
    case PreferenceValue::kExportKind: {
      int32_t kind = *Field<int32_t>(p, *key);
      // A kind outside the table has no name to write, so -1, for example, is saved as the
      // MusicXML kind.
      if (kind < 0 || kind >= kExportKindCount) kind = kExportMusicXML;
      return WriteCfgKeyString(name, GetExportKindConfigName(kind));
    }
  }
  return false;
}

bool WriteKeys(const Preferences* p, std::initializer_list<const char*> names) {
  bool ok = true;
  // The write stands left of the "&&" so that it runs even after a failure; the other way round,
  // one failed key would silence all that follow. WritePreferences keeps the same order
  // throughout.
  for (const char* name : names) ok = WriteKey(p, name) && ok;
  return ok;
}

// The state and the rectangle come from the window itself at the time of saving, not from the
// record.
bool WriteWindow(PreferenceWindow window, const char* openKey, const char* areaKey) {
  bool ok = true;
  if (openKey) ok = WriteCfgKeyBool(openKey, IsPreferenceWindowOpen(window));
  Rect area = {};
  GetPreferenceWindowArea(window, &area);
  return WriteCfgKeyRect(areaKey, &area) && ok;
}

// Finds the window's keys in kWindowKeys; a window without a row there gives false and so fails
// the save.
bool WriteWindow(PreferenceWindow window) {
  for (const WindowKeys& w : kWindowKeys)
    if (w.window == window) return WriteWindow(window, w.openKey, w.areaKey);
  return false;
}

}  // namespace

bool ReadApplicationEntry(const char* key, void* context) {
  ApplicationEntry* entry = static_cast<ApplicationEntry*>(context);
  if (std::strcmp(key, "PathApplication") == 0) {
    // The local buffer has the size of the field, so whatever fits it can be copied with its
    // terminator, and a missing text leaves the entry as it was.
    char text[sizeof entry->folder];
    if (ReadStringValue(text, sizeof text)) std::memcpy(entry->folder, text, std::strlen(text) + 1);
  } else if (std::strcmp(key, "NameApplication") == 0) {
    char text[sizeof entry->fileName];
    if (ReadStringValue(text, sizeof text))
      std::memcpy(entry->fileName, text, std::strlen(text) + 1);
  }
  return true;
}

// The key table is asked first, then the blocks and special keys, and the windows last. Not
// everything lands in the record passed in: the recognition options and OnlyFirstPage are globals
// and the window keys act at once, so reading into a scratch record still changes the running
// program.
bool ReadPreferenceKey(const char* key, void* context) {
  Preferences* p = static_cast<Preferences*>(context);
  if (const PreferenceKey* entry = FindPreferenceKey(key)) {
    ReadPlainKey(*entry, p);
  } else if (std::strcmp(key, kApplicationBegin) == 0) {
    ReadApplicationBlock(p);
  } else if (std::strcmp(key, kFileSelectorBegin) == 0) {
    ReadFileSelectorBlock(p);
  } else if (std::strcmp(key, kIcones) == 0) {
    ReadToolbarIcons(p);
  } else if (std::strcmp(key, kBatchBlock) == 0) {
    ReadRecognitionOptions(&prmBatchProcess);
  } else if (std::strcmp(key, kDefaultDocBlock) == 0) {
    ReadRecognitionOptions(&prmDefaultDoc);
  } else if (std::strcmp(key, kOnlyFirstPage) == 0) {
    ReadBoolValue(&OnlyFirstPage);
  } else if (std::strcmp(key, kZoomKaraoke) == 0) {
    float zoom;
    if (ReadFloatValue(&zoom)) {
      // Unlike the log level, a zoom out of range is clamped: 9 becomes 5 and 0.1 becomes 0.5.
      if (zoom < kMinKaraokeZoom) zoom = kMinKaraokeZoom;
      if (zoom > kMaxKaraokeZoom) zoom = kMaxKaraokeZoom;
      p->karaokeZoom = zoom;
    }
  } else {
    ReadWindowKey(key);
  }
  return true;
}

bool ReadPreferencesFile(const char* path, Preferences* preferences) {
  FILE* file = OpenRegularFileForReading(path);
  if (!file) return false;
  // The settings readers all work on the one global stream. It is put back afterwards so that a
  // caller in the middle of its own settings text can go on.
  CfgStream saved = gCfgStream;
  gCfgStream = {nullptr, file, 0, 0, 0};
  ReadPreferencesBlocks(preferences);
  gCfgStream = saved;
  std::fclose(file);
  // True says that the file could be opened, even if it held no preferences block.
  return true;
}

bool LoadPreferences(Preferences* preferences) {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  bool read = false;
  // Without a settings folder there is nothing to read and the result is false, yet the web-score
  // options below are still loaded.
  if (folder[0]) {
    const std::string path = std::string(folder) + kPreferencesFileName;
    // A save that a crash cut short left its new file: gone at the next start.
    RemoveStaleReplacements(path.c_str());
    read = ReadPreferencesFile(path.c_str(), preferences);
  }
  LoadTlvWebOptionFiles();
  return read;
}

bool WritePreferences(const Preferences* p) {
  bool ok = WriteCfgKey(kPreferencesBlockStart);
  ok = WriteKeys(p, {"OuvrirSelecteurAuDemarrage", "AutoLoad", "CheckUpdate", "EffacerCacheGlyphes",
                     "CacheGlyphes", "useCoreText", "PreserverCorrectionsDocumentDansPDF",
                     "IgnorerCorrectionsDocumentDansPDF", "BackupOriginalPDF", "AutoOpenDrawer",
                     "OpenFullScreen", "AutoActivateOrvanel", "AutoActivateTlvSynth",
                     "AutoShowResult", "PrevenirQuandPoliceNonTrouvee", "TitreCompletDocument",
                     "LanceMusiqueAuto", "SignalSonore", "ModeLutrin", "PresentationHorizontale",
                     "instantRecomputation", "ExporterAutomatiquement",
                     "configurationAvanceeTlvweb", "AllowMusicXMLExtensions",
                     "AlwaysCreateMusicXML", "ExportFillRestAsEmptyBar", "UseMusicXMLv2",
                     "formatExportAuto", "DossierExportAuto", "OuvrirFichierExportes",
                     "NePasExporterMiseEnPage"}) &&
       ok;
  // Each program under its kind's configuration name: two kinds share the
  // extension "svg", and a name keeps them apart after a restart.
  for (int32_t kind = 0; kind < kExportKindCount; ++kind) {
    ok = WriteCfgKeyString(kApplicationBegin, GetExportKindConfigName(kind)) && ok;
    ok = WriteCfgKeyString("PathApplication", p->applications[kind].folder) && ok;
    ok = WriteCfgKeyString("NameApplication", p->applications[kind].fileName) && ok;
    ok = WriteCfgKey(kApplicationEnd) && ok;
  }
  ok = WriteKeys(p, {"AutoCloseAlert", "pathSourceExportLot", "pathDestExportLot",
                     "processSubFolderExportLot", "exportSameFolder", "onlyIfNotExistExportLot",
                     "processSubFolderCreateHierarchy", "formatExportLotName"}) &&
       ok;
  ok = WriteRecognitionOptions(kBatchBlock, &prmBatchProcess) && ok;
  ok = WriteRecognitionOptions(kDefaultDocBlock, &prmDefaultDoc) && ok;
  ok = WriteKeys(p, {"LogLot", "MaxFileSize", "ProxyType", "ProxyMethod", "ProxyAuth", "ProxyHost",
                     "ProxyPort", "ProxyUser", "ProxyPassword", "LogError", "ErrorCroche",
                     "ErrorEffect", "ErrorSlur", "ErrorBarSymbol", "ErrorTab", "ErrorBarDuration",
                     "TailleIconesDocument", "AfficheNomIcones"}) &&
       ok;
  ok = WriteCfgKeyBool(kOnlyFirstPage, OnlyFirstPage) && ok;
  ok = WriteKeys(p, {"NbMesuresAvantJeu", "instantRecomputation"}) && ok;
  for (int slot = 0; slot < kFileSelectorSlotCount; ++slot) {
    // A slot without a folder is left out, so reading the file back does not touch that slot.
    if (!p->fileSelectorFolders[slot][0]) continue;
    ok = WriteCfgKeyLong(kFileSelectorBegin, slot) && ok;
    // The path follows the slot number without a key of its own, as ReadFileSelectorBlock takes
    // the two in a row.
    ok = WriteCfgString(p->fileSelectorFolders[slot]) && ok;
    ok = WriteCfgKey(kFileSelectorEnd) && ok;
  }
  // The count is brought into 0 to 53 before it is written, so that it matches the number of ids
  // that follow and the loop stays inside the array.
  int16_t count = p->toolbarIconCount;
  if (count < 0) count = 0;
  if (count > kToolbarIconCapacity) count = kToolbarIconCapacity;
  ok = WriteCfgKeyShort(kIcones, count) && ok;
  for (int i = 0; i < count; ++i) ok = WriteCfgShort(p->toolbarIcons[i]) && ok;

  ok = WriteWindow(PreferenceWindow::kMixer) && ok;
  ok = WriteWindow(PreferenceWindow::kKaraoke) && ok;
  ok = WriteCfgKeyFloat(kZoomKaraoke, p->karaokeZoom) && ok;
  ok = WriteKeys(p, {"invertKaraoke", "afficheNomIconesKaraoke", "premierOctave", "nombreOctave"}) &&
       ok;
  ok = WriteWindow(PreferenceWindow::kVirtualKeyboard) && ok;
  ok = WriteKeys(p, {"leftHandColor", "rightHandColor"}) && ok;
  ok = WriteWindow(PreferenceWindow::kAnnotations) && ok;
  ok = WriteWindow(PreferenceWindow::kLogWindow) && ok;
  ok = WriteKeys(p, {"essayeInstrument", "isTalvexHQEnabled"}) && ok;
  return WriteCfgKey(kPreferencesBlockEnd) && ok;
}

// Builds the whole text in memory and replaces the file only once that text is complete, so a
// failure on the way leaves the old file alone.
bool SavePreferences() {
  // The views follow the values chosen, whether or not the file can be
  // written.
  SetPageViewFromPreferences(&gPreferences);
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  if (!folder[0]) return false;

  CfgStream saved = gCfgStream;
  gCfgStream = {NewHandle(0), nullptr, 0, 0, 0};
  // The handle is kept apart because the stream that holds it is put back before the text goes to
  // disk.
  Handle text = gCfgStream.handle;
  // WritePreferences is not called without a handle. MemError is asked right after the writing,
  // before another memory call can replace its answer, to catch a handle that could not grow.
  bool ok = text != nullptr && WritePreferences(&gPreferences) && MemError() == noErr;
  gCfgStream = saved;
  if (ok) ok = ReplaceSettingsFile(folder, kPreferencesFileName, text);
  // The handle belongs to this function and is released on success and failure alike, after the
  // replacement has used it.
  if (text) DisposeHandle(text);
  // Listeners hear of a save only when the file was really replaced.
  if (ok && gPreferencesChanged) gPreferencesChanged();
  return ok;
}
