// Picture files for the picture commands: reading a picture file (512-byte
// header) or a bare picture, and writing one through a temporary file.
#pragma once

#include <cstddef>

#include "toolbox/graphics/pictures.h"

// The graphics services and the installed fonts, which pictures with text
// need.
void PrepareGraphicsForPictures();
// The picture of a file, with or without its 512-byte header; null when
// the file holds no picture that can be walked.
PicHandle ReadPictureArgument(const char* path);
// Parses "WxH" (1 to 16384 each); false when it is not one.
bool ParsePictureSize(const char* text, int* width, int* height);
// Writes the bytes (after `header` zero bytes) to path through a temporary
// file in the same folder and one rename; false, with nothing left behind,
// when that fails.
bool WriteFileAtomically(const char* path, size_t header, const void* bytes, size_t length);
