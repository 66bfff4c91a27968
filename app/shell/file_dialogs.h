// The application's file dialogs over the toolbox's standard dialogs: the
// folders they start in, by slot of the preferences; the open, save and
// folder dialogs that hand back full paths; and the pop-up of a document
// window's title that shows the document's folders in the file browser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/core/quickdraw_types.h"

// Makes the slot's remembered folder current; false when the slot is empty
// or unknown, or its folder cannot be entered.
bool EnterFileSelectorFolder(int16_t slot);
// Stores the current folder's full path in the slot and saves the
// preferences.
void RememberFileSelectorFolder(int16_t slot);

// The open dialog for the comma-separated extensions ("pdf,xml"; null or
// empty: every file). When a file is chosen its full path goes into path
// (kFolderPathSize bytes), its folder becomes current and the result is
// true. Otherwise path is empty and the current folder unchanged.
bool ChooseFileToOpen(char* path, const char* extensions);
// The open dialog's filter text: an empty description, then the patterns
// "*.ext" joined by ';', each part closed by '|' ("|*.pdf;*.xml|"); empty
// for every file.
std::string OpenDialogFilter(const char* extensions);
// The save dialog proposing the name of path (kFolderPathSize bytes; its
// folder part, if any, is not proposed). When confirmed the chosen full
// path replaces it, its folder becomes current and the result is true;
// otherwise path and the current folder are left as they were.
bool ChooseFileToSave(char* path);
// The folder chooser, starting at path (kFolderPathSize bytes); when a
// folder is chosen its path, ending in '/', replaces it.
bool ChooseFolder(char* path);

// The items of the path pop-up: the title, then the folders of the path
// from the document's own folder up to the top ("/" for the root of an
// absolute path).
std::vector<std::string> PathPopUpItems(const char* path, const char* title);
// What choice k of the pop-up shows: for k > 1 the path without its last
// k - 1 components, ending in '/'; empty for a choice outside the menu.
std::string PathPopUpFolder(const char* path, int16_t choice);
// The pop-up of a document window's title, at the mouse: choice 1 shows the
// document in the file browser, choice k > 1 opens its folder k - 1 levels
// up there.
void ShowPathPopUp(const char* path, const char* title);
// What the pop-up does with the item chosen (0 for none).
void TakePathPopUpChoice(const char* path, int16_t choice);
