// The PDF page capture and glyph identification as the folders above it
// use them: opening a PDF through the output device, the recognised
// document's records, the document's fonts and their glyph managers, glyph
// outlines, and what identifies a glyph (filters, the glyph base, symbol
// codes). The capture's own files include the headers of its rooms.
#pragma once

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "pdfcapture/device/dump_output_dev.h"
#include "pdfcapture/device/recognition_option_record.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/pages/page_bitmaps.h"
#include "pdfcapture/pages/path_merging.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "pdfcapture/fonts/truetype_font.h"
#include "pdfcapture/fonts/type1_font.h"
#include "pdfcapture/fonts/type1c_font.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/identification/filter_files.h"
#include "pdfcapture/identification/filter_evaluation.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/identification/symbol_codes.h"
