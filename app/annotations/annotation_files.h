// The keyed block that stores annotations ("AnnotationsBegin" ...
// "AnnotationsEnd", one "Begin" ... "End" sub-block each), as the settings
// of a PDF, the side file of the user's "Annotations" folder and the
// clipboard entry 'Anno' carry it.
#pragma once

#include <cstdint>
#include <string>

#include "app/annotations/annotation_list.h"

constexpr uint32_t kAnnotationScrapType = FourCharCode("Anno");
// The largest picture or text a block may hold.
constexpr int32_t kAnnotationDataLimit = 16 * 1024 * 1024;

// ---- Writing, to the current keyed text output ----
// The block of the list (only its selected records when asked); nothing
// for an empty list. False when a write failed.
bool WriteAnnotationList(Handle list, bool selectedOnly);
bool WriteAnnotations(DocumentWindow* window, bool selectedOnly);
// The common keys and the kind's keys of one record.
bool WriteAnnotation(const Annotation* record);
// The 'Post' keys: justifications and the text.
bool WritePostKeys(const Annotation* record);

// ---- Reading, from the current keyed text input ----
// Every block of the input, appended to the list: each record selected,
// shown at its opacity when not playing. Sub-blocks that end early, that
// do not start with `type` or whose kind is not 'Post' are dropped.
void ReadAnnotationsIntoList(Handle* list);
void ReadAnnotations(DocumentWindow* window);
// The callback of one block (context: a Handle* list): reads a "Begin"
// sub-block, passes over other keys.
bool ReadAnnotationBlock(const char* key, void* list);
// One key of a sub-block into the record.
void ReadAnnotationKey(const char* key, Annotation* record);
void ReadPostKey(Annotation* record, const char* key);

// ---- Clipboard ----
// The selected annotations as the scrap's only entry, type 'Anno'.
void CopySelectedAnnotations(DocumentWindow* window);
// Appends the scrap's annotations, selected, and moves every selected one
// by the distance from the smallest of their pages to the page shown;
// those that leave the document are deleted. One undo level is pushed
// first, even when the scrap holds none.
void PasteAnnotations(DocumentWindow* window);

// ---- The side file ----
// The file that keeps a PDF's annotations when its settings stay out of
// it: the PDF's name with the extension "txt" in the user's "Annotations"
// folder, never beside the PDF. Empty when that folder is unknown.
std::string AnnotationSideFilePath(const char* pdfFileName);
// Writes the window's annotations there, or removes the file when it has
// none. False when the file could not be written.
bool SaveAnnotationSideFile(DocumentWindow* window, const char* pdfFileName);
// Replaces the window's annotations and undo ring by those of the file
// (none when there is no file), all deselected.
void LoadAnnotationSideFile(DocumentWindow* window, const char* pdfFileName);
