// The ready form of a trained filter file: the values its text gives, in
// binary, made once by the build beside the text file under its name and
// kFilterReadyFormSuffix. Reading a 9 MB text costs a hundred million
// instructions in every run that meets a glyph the glyph base cannot learn;
// the ready form is read straight into the filter, a few million.
//
// Layout, little-endian: the magic "KRVFLTR1"; the text file's size (64
// bits), time of last change (64-bit seconds, 32-bit nanoseconds); the
// header's strings and numbers; the output table; the decision filter and
// its mean-square references. A string is a 16-bit length and its bytes.
// The form holds mean-square filters only, the kind the trainer makes.
#pragma once

#include <cstdio>
#include <string>

#include "pdfcapture/identification/filter_files.h"

constexpr const char* kFilterReadyFormSuffix = ".ready";

// The filter in the ready form beside the text file `textPath`, open as
// `text`; null when there is none, when it names another size or time of
// the text file, or when it is damaged: the caller then reads the text.
OCRFilter* ReadOCRFilterReadyForm(FILE* text, const char* textPath);

// Writes the ready form of `filter`, read from the text file `textPath`,
// beside that file. False, with a message, when the text file cannot be
// looked at, the filter is of another kind than mean-square, or the form
// cannot be written.
bool WriteOCRFilterReadyForm(const OCRFilter& filter, const char* textPath, std::string* error);
