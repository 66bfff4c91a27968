// Pictures and graphics of a MusicXML score's pages and staves: the
// private pictures with their pixels in the file, the private lines and
// frames, and the images of credits and directions read from the score's
// own MXL archive.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/model_records.h"
#include "formats/import/musicxml/xml_tree.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

// Millimetres on a page as 16-bit tenths, truncated (a float's rounding
// below a thousandth of a tenth is not lost).
int16_t PageTenths16(double millimetres);

// Picture kinds of a `type` ("image/png" ...), 0 for any other.
int32_t PictureKindOfType(const char* type);

// Base64 text (characters outside the alphabet skipped) into at most
// `limit` bytes.
std::string DecodeBase64(const char* text, size_t limit);

// Unpacks `packed` ("rle1", "zip" or "unpacked") into output, of exactly
// outputLength bytes: what the data does not reach stays as it was, and
// what would pass its end is dropped. False for another packing, no data,
// or a "zip" block that is damaged or longer than the output.
bool UnpackRLE1(const char* packing, int32_t packedLength, const uint8_t* packed, uint8_t* output,
                int32_t outputLength);

// "#RRGGBB" as a colour of 16-bit channels; anything else is black.
void ReadGraphicColor(const MusicXMLNode* element, RGBColor* colour);

void ReadAllPictures(MusicDocument* document, const MusicXMLRoot* tree);
void ReadAllGraphics(MusicDocument* document, const MusicXMLRoot* tree);

// The MXL archive the score being imported came from; empty for a plain
// file or a text in memory. Credit and direction images come from it alone.
void SetImportArchive(const char* path);
const std::string& ImportArchive();
// The named member of the archive in a new handle, or none; a missing
// member is said on the diagnostic output.
Handle ReadArchiveMember(const std::string& archive, const char* member);

void ReadDirectionImage(MusicDocument* document, const MusicXMLNode* image, Portee staff, int32_t tick,
                        int32_t divisions, int32_t placement);
