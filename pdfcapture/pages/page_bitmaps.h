// Page bitmaps: at the end of each captured page its objects are drawn once
// into a 24-bit pixel map of page size, which gives the page its thumbnail
// and is kept in the run-length form of page_bitmaps_packing.h (and, in a
// batch export to BMP, written as a BMP file). The page view decodes the
// stored bitmaps on demand through a cache of five decoded pages per
// document. Also the smoothed drawing of one-bit bitmaps.
#pragma once

#include <cstdint>

#include "pdfcapture/pages/page_bitmaps_packing.h"
#include "pdfcapture/device/pdf_document.h"
#include "toolbox/graphics/quickdraw.h"

// Background of a page bitmap.
constexpr uint16_t kPageBackgroundRed = 65535;
constexpr uint16_t kPageBackgroundGreen = 65535;
constexpr uint16_t kPageBackgroundBlue = 60928;
constexpr int16_t kThumbnailHeight = 80;

// Draws, keeps and saves the page's bitmap; false when no pixel map of the
// page's size could be had (the page is then dropped).
bool BuildPageBitmap(PDFDocument* document, RecPage* page);
// Draws the page's objects into the current port.
void DrawPageObjects(PDFDocument* document, RecPage* page);
// A new 24-bit pixel map 80 pixels high, the page map shrunk into it; null
// when memory is short.
GWorldPtr MakePageThumbnail(GWorldPtr pageMap);

// Decodes the page's stored bitmap into a 24-bit pixel map; false when the
// page has none or it is damaged.
bool UnpackPageImageInto(const RecPage* page, GWorldPtr pixelMap);
// Draws a page's bitmap into destination at destRect through the cache,
// decoding it into workMap (the window's page-size work map) on a miss.
// With a tint the rectangle is erased in it and the page blended over it.
// Returns the cached map drawn from, null when the page cannot be shown.
GWorldPtr GetPageImage(PDFDocument* document, long pageIndex, GWorldPtr workMap,
                       GrafPtr destination, const Rect* destRect, const RGBColor* tint);
void FreePageBitmaps(PDFDocument* document);
void FreePageBitmapCache(PDFDocument* document);

// Writes an 8-bit copy of a pixel map as a BMP file.
bool SaveGWorldCopyAsBMP(const char* fileName, GWorldPtr pixelMap);

// ---- Smoothed one-bit bitmaps ----

constexpr int32_t kSmoothMargin = 4;
// The 5 x 5 weighted average (weight 10, corners 0, the centre weight in
// the middle), pixels outside counting as white.
void Smooth5x5(uint8_t* grey, int32_t width, int32_t height, int32_t centreWeight);
// Two smoothing passes with the centre weight (100 - sharpness) x 3, then
// every pixel raised towards white by the brightness (both 0 to 100).
void SmoothAndBrighten(uint8_t* grey, int32_t width, int32_t height, int32_t sharpness,
                       int32_t brightness);
// Draws a one-bit bitmap (set bits black) smoothed into the current port at
// (x + dx - margin, y + dy - margin).
void DrawSmoothedBitmap(const BitMap* bitmap, int16_t x, int16_t y, int32_t sharpness,
                        int32_t brightness, int16_t dx, int16_t dy);
