// The page exports of a recognised document: each page's bitmap as a BMP
// file, each page's captured drawing as an SVG file, or all pages as one
// SVG file. Every file is written beside its final name and renamed into
// place, so a failure leaves no half-written file.
#pragma once

#include <cstdint>
#include <string>

struct PDFDocument;

// The file of one page (from 1) of an export named fileName:
// "<fileName without extension> page-<page>.<extension>".
std::string PageFileName(const char* fileName, long page, const char* extension);

// Makes these the writers of the BMP, SVG-pages and one-SVG export kinds.
void InstallPageExports();

// Writes the captured objects of page pageIndex (0-based), or of all pages
// when pageIndex is -1, as one SVG file at path. Returns 1 on success.
int16_t WritePageSVG(PDFDocument* document, long pageIndex, const char* path);

// Writes a file through a temporary name in the same folder and renames it
// into place; the writer gets the temporary path and returns success. On
// failure the temporary file is removed and the final name is untouched.
bool WriteFileThroughTemporary(const char* path, bool (*writer)(const char* path, void* data),
                               void* data);
