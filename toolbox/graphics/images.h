// Image data held in handles: zlib compression of whole handles, the
// layer's own PNG reader and writer, the BMP reader and RLE8 writer, and
// the codecs for other formats (JPEG, PNG and GIF through the image
// libraries).
// Decoded images are 24-bit offscreens (blue, green, red) with an alpha
// buffer; encoded images are new handles the caller disposes of.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// ---- Handle compression ----

// Both consume their input. Null on failure (the zlib code is printed).
Handle CompressHandle(Handle h);
Handle ZipDecodeHandle(Handle h);
// The same, refusing a stream that inflates to more than maxOutput bytes.
Handle ZipDecodeHandleLimited(Handle h, int64_t maxOutput);
// Appends source to destination and disposes of source; a null source does nothing.
void AppendAndDisposeHandle(Handle source, Handle destination);

// ---- PNG ----

uint32_t PNGCrc32(const void* bytes, int32_t length);
bool IsPNGData(Handle h);
// r = (0, 0, height, width) from the IHDR chunk.
bool GetPNGSize(Handle h, Rect* r);
// The same for an open file whose first chunk is IHDR; the file is closed.
bool GetPNGFileSize(FILE* file, Rect* r);
// A new 24-bit offscreen with an alpha buffer, or null.
GWorldPtr DecodePNGToGWorld(Handle h);
// Texts are UTF-8 and may be null or empty (no tEXt chunk then).
Handle EncodePNGHandle(GWorldPtr world, bool alpha, bool keepRGB, const char* comment,
                       const char* title, const char* author, const char* description);

// Largest side the PNG reader takes (sides are kept as 16-bit values).
constexpr int32_t kMaxPNGSide = 32767;

// ---- BMP ----

// Draws the BMP into the current port at destination; on failure the
// reason is left in text (at least kBMPTextSize bytes) and nothing is drawn.
constexpr int32_t kBMPTextSize = 256;
bool ReadBMP(Handle h, const Rect* destination, char* text);
// r = (0, 0, |height|, width).
bool GetBMPSize(Handle h, Rect* r);
// Writes an 8-bit port as an RLE8 BMP file.
bool SaveGWorldAsBMP(const char* path, GrafPtr port);

// ---- Codecs for other formats ----

// type: "jpg" (image/jpeg) or "png" (image/png); quality step x 50 is the
// encoder quality. Null when no encoder serves the type or encoding fails.
Handle EncodeGWorldImage(const char* type, GWorldPtr world, int16_t qualityStep);
bool WriteGWorldImage(const char* type, GWorldPtr world, FILE* file);
// PNG, JPEG, GIF (its first image) or BMP bytes to a new 24-bit offscreen
// with alpha, or null (for GIF the reason goes to the log).
GWorldPtr NewGWorldFromImageData(Handle h);
