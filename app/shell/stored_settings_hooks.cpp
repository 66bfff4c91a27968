/*
 * Connects the settings code to the document windows by filling the global gStoredSettingsHooks
 * with small adapters. The window adapters forward to the annotation code or clear marks; the
 * folder ones turn application folder ids into paths. The ids are read when a hook is called, not
 * at installation, so a folder changed later is picked up.
 */
#include "app/shell/stored_settings_hooks.h"

#include "app/annotations/annotation_files.h"
#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "app/shell/document_window.h"
#include "recognition/document_driver.h"
#include "recognition/settings/stored_settings.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/settings.h"

namespace {

long CountWindowAnnotations(DocumentWindow* window) {
  return window ? CountAnnotationRecords(window->annotations.list) : 0;
}
bool WriteWindowAnnotations(DocumentWindow* window) { return WriteAnnotations(window, false); }
void ReadWindowAnnotationBlock(DocumentWindow* window) {
  // The reader gets the address of the list rather than its value, so it can set the list itself.
  if (window) ReadCfgBlock("AnnotationsEnd", ReadAnnotationBlock, &window->annotations.list);
}
void ForgetWindowAnnotations(DocumentWindow* window) {
  if (window) ForgetAnnotations(window);
}
void DeselectWindowAnnotations(DocumentWindow* window) {
  if (window) SelectAllAnnotations(window, false);
}
void ClearWindowModified(DocumentWindow* window) {
  if (!window) return;
  window->modified = 0;
  // The frame carries a mark of its own beside the document's flag; a document without a frame has
  // just the flag to clear.
  if (window->window) window->window->modifiedMark = false;
}

// Returns the path with a closing slash, so that a file name can be appended directly, or an empty
// string for id 0, a failed lookup or an empty path.
std::string FolderPath(int32_t id) {
  char folder[kFolderPathSize] = {};
  if (id == 0 || !FolderPathFromID(id, folder) || !folder[0]) return {};
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path;
}
std::string CorrectionFolder() { return FolderPath(gApplicationFolders.correction); }
std::string AnnotationsFolder() { return FolderPath(gApplicationFolders.annotations); }


}  // namespace

void InstallStoredSettingsHooks() {
  gStoredSettingsHooks.CountAnnotations = CountWindowAnnotations;
  gStoredSettingsHooks.WriteAnnotations = WriteWindowAnnotations;
  gStoredSettingsHooks.ReadAnnotationBlock = ReadWindowAnnotationBlock;
  gStoredSettingsHooks.ForgetAnnotations = ForgetWindowAnnotations;
  gStoredSettingsHooks.DeselectAnnotations = DeselectWindowAnnotations;
  gStoredSettingsHooks.ClearSettingsModified = ClearWindowModified;
  gStoredSettingsHooks.CorrectionFolder = CorrectionFolder;
  gStoredSettingsHooks.AnnotationsFolder = AnnotationsFolder;
}
