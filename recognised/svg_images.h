// Pixel images in the SVG document under construction: the image masks of
// glyph outlines and the images of a page, encoded as PNG.
#pragma once

#include <cstdint>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/graphics/quickdraw.h"

// Writes the source rectangle of an 8-bit ink map (255 = ink) as an image
// element over the destination: ink in the colour (0xRRGGBB), the rest
// transparent.
void WriteInkImageSVG(GWorldPtr ink, const Rect& source, const FloatRect& destination, uint32_t colour);

// Writes an image object of the page at the offset: an image whose shape is
// an outline in the writer's current colour, any other as its pixels over
// the object's bounds. False when the object names no image of the document.
bool WriteImageObjectSVG(PDFDocument* document, const PDFObject& object, float dx, float dy);
