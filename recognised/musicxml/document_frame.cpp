// The MusicXML document around the measures: the entry, the header
// (identification, the program's instructions, defaults), the part list
// with its groups and instruments, and the parts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "recognised/musicxml/musicxml_writer.h"
#include "recognised/musicxml/part_writing.h"
#include "recognised/musicxml/xml_lines.h"
#include "recognised/output_services.h"
#include "recognised/page_exports.h"
#include "recognition/records/part_records.h"
#include "recognition/records/system_records.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/text_encoding.h"

namespace {

// Writes a whole document as a MusicXML score, to a file or into a handle. SaveMusicXML fills the
// global state gXml, then WriteDocument runs the header, the part list and the parts in the order
// MusicXML demands; the header leaves the root element open and WriteDocument closes it. Ids use
// the part index plus one in the part list and in the parts, so hidden parts leave gaps but the
// ids still match. A skeleton export takes a shorter way through the same steps: a bare header and
// one part with barlines. Because gXml is global, one export must end before another begins.
constexpr const char* kModule = "pdfsavemusicxml";
constexpr int32_t kPercussionInstrument = 11700;

// The measured line widths and sizes of the appearance element, in order.
struct AppearanceValue {
  // Used as a print format with one floating-point value, so each entry must hold exactly one such
  // conversion.
  const char* format;
  float PDFDocument::*value;
};
// Line widths come before note sizes, as MusicXML orders them. A value of 0 counts as not measured
// and is skipped by WriteHeader.
constexpr AppearanceValue kAppearance[] = {
    {"<line-width type=\"stem\">%.4f</line-width>", &PDFDocument::stemWidth},
    {"<line-width type=\"beam\">%.4f</line-width>", &PDFDocument::beamWidth},
    {"<line-width type=\"staff\">%.4f</line-width>", &PDFDocument::staffLineWidth},
    {"<line-width type=\"light barline\">%.4f</line-width>", &PDFDocument::lightBarlineWidth},
    {"<line-width type=\"heavy barline\">%.4f</line-width>", &PDFDocument::heavyBarlineWidth},
    {"<line-width type=\"leger\">%.4f</line-width>", &PDFDocument::ledgerLineWidth},
    {"<line-width type=\"ending\">%.4f</line-width>", &PDFDocument::endingLineWidth},
    {"<line-width type=\"wedge\">%.4f</line-width>", &PDFDocument::wedgeLineWidth},
    {"<line-width type=\"enclosure\">%.4f</line-width>", &PDFDocument::enclosureLineWidth},
    {"<line-width type=\"tuplet bracket\">%.4f</line-width>", &PDFDocument::tupletBracketWidth},
    {"<note-size type=\"grace\">%.4f</note-size>", &PDFDocument::graceNoteSize},
    {"<note-size type=\"cue\">%.4f</note-size>", &PDFDocument::cueNoteSize},
    // The hyphen and beam distances have no element before MusicXML 3.0.
};

// Hidden means exactly 1; other nonzero values leave the part visible.
bool IsHidden(const RecPart* part) { return part->hidden == 1; }

long PartCount(PDFDocument* document) { return CountPartRecords(document->parts); }

// ---- Header ----

void WritePlayedMeasures(PDFDocument* document) {
  // Reduces free text to runs of digits and hyphens joined by commas: "1-4; 7" becomes "1-4,7".
  // Separators at the start or end leave no comma, and a run of them leaves one. Reading stops at
  // a zero byte or at the end of the handle, whichever comes first.
  if (!document->playedBarRanges) return;
  const Size size = GetHandleSize(document->playedBarRanges);
  const char* text = *document->playedBarRanges;
  std::string ranges;
  bool separator = false;
  for (Size i = 0; i < size && text[i]; ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '-') {
      if (separator && !ranges.empty()) ranges += ',';
      separator = false;
      ranges += c;
    } else {
      separator = true;
    }
  }
  PrintExtensionPIAlways("<played-measures>%s</played-measures>", ranges.c_str());
}

void WriteSoftwareLine(const char* productName) {
  const std::string version = ExportVersionText(gXml.document);
  std::string text;
  for (const char* c = version.c_str(); *c; ++c) {
    // The byte 0xA7 is replaced by the letter B before escaping, so it does not reach the file as
    // a raw byte. The cast is needed because char may be signed and would then never equal 0xA7.
    if (static_cast<unsigned char>(*c) == 0xA7)
      text += 'B';
    else
      text += *c;
  }
  std::string product, escapedVersion;
  AppendXmlEscaped(&product, productName ? productName : "", XmlEscapeForm::kEntities);
  AppendXmlEscaped(&escapedVersion, text.c_str(), XmlEscapeForm::kEntities);
  PrintXMLLine("<software>%s v%s, the Korvalin developers</software>", product.c_str(), escapedVersion.c_str());
}

// Writes everything from the XML declaration up to the part list. The root element is left open
// for WriteDocument to close.
void WriteHeader(PDFDocument* document, const char* productName, bool exportLayout, bool skeleton, bool writeImages,
                 const char* imagesFolder) {
  // Indentation starts from zero for each document.
  gXml.depth = 0;
  WriteXMLLine("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
  PrintXMLLine(
      "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML %s Partwise//EN\" "
      "\"http://www.musicxml.org/dtds/partwise.dtd\">",
      gXml.version == 2 ? "2.0" : "1.1");
  if (gXml.version == 2)
    PrintXMLLineOpen("<score-partwise version=\"2.0\">");
  else
    PrintXMLLineOpen("<score-partwise>");
  // A skeleton has no title, identification, defaults or played measures; only the opened root is
  // needed.
  if (skeleton) return;

  // The work element exists for its title, so without one it is left out altogether.
  if (document->titleText.chars) {
    PrintXMLLineOpen("<work>");
    WriteTextElement("work-title", "", document->titleText.chars);
    CloseXMLLine("</work>");
  }
  PrintXMLLineOpen("<identification>");
  WriteTextElement("creator", "composer", document->composerText.chars);
  WriteTextElement("creator", "poet", document->poetText.chars);
  PrintXMLLineOpen("<encoding>");
  WriteSoftwareLine(productName);
  // The casts sign-extend the type from 16 to 32 bits, so -1 prints as ffffffff and 1 as 0001.
  PrintXMLLine("<?Korvalin Document type %04x-%s %08lX?>",
               static_cast<unsigned>(static_cast<int32_t>(static_cast<int16_t>(document->documentType))),
               document->lineSourceMode != 0 ? "vers L" : "", 0UL);
  if (HasFontCorrections(document)) WriteXMLLine("<?Font corrections applied by user?>");
  if (CountCorrections(document->corrections) > 0) WriteXMLLine("<?Symbol corrections applied by user?>");
  // Changed recognition parameters are not reported in debug mode.
  if (!AreRecognitionParamsDefault() && !gXml.debug) WriteXMLLine("<?Expert mode corrections applied by user?>");
  if (exportLayout && gXml.version == 2) {
    WriteXMLLine("<supports attribute=\"new-system\" element=\"print\" type=\"yes\" value=\"yes\"/>");
    WriteXMLLine("<supports attribute=\"new-page\" element=\"print\" type=\"yes\" value=\"yes\"/>");
  }
  CloseXMLLine("</encoding>");
  CloseXMLLine("</identification>");

  PrintXMLLineOpen("<defaults>");
  PrintXMLLineOpen("<scaling>");
  // States how many millimetres 40 tenths are, that is, the height of a staff of four spaces.
  // MillimetersOf works out the value for the same four spaces, so the two must change together.
  PrintXMLLine("<millimeters>%f</millimeters>", gXml.millimeters);
  PrintXMLLine("<tenths>%ld</tenths>", 40L);
  CloseXMLLine("</scaling>");
  PrintXMLLineOpen("<page-layout>");
  // The page size of the whole score comes from the first page; a document without pages gets 0
  // for both sides.
  const RecPage* first = CountPageRecords(document->pages) > 0 ? PageAt(document->pages, 0) : nullptr;
  PrintXMLLine("<page-height>%.3f</page-height>", ToTenths(first ? first->pageHeight : 0));
  PrintXMLLine("<page-width>%.3f</page-width>", ToTenths(first ? first->pageWidth : 0));
  PrintXMLLineOpen("<page-margins type=\"both\">");
  PrintXMLLine("<left-margin>%.3f</left-margin>", ToTenths(document->pageMarginLeft));
  PrintXMLLine("<right-margin>%.3f</right-margin>", ToTenths(document->pageMarginRight));
  PrintXMLLine("<top-margin>%.3f</top-margin>", ToTenths(document->pageMarginTop));
  PrintXMLLine(" <bottom-margin>%.3f</bottom-margin>", ToTenths(document->pageMarginBottom));
  CloseXMLLine("</page-margins>");
  CloseXMLLine("</page-layout>");
  if (gXml.version == 2) {
    PrintXMLLineOpen("<appearance>");
    for (const AppearanceValue& value : kAppearance) {
      const float measured = document->*value.value;
      if (measured != 0) PrintXMLLine(value.format, ToTenths(measured));
    }
    CloseXMLLine("</appearance>");
  }
  CloseXMLLine("</defaults>");
  // Credits, page images and page graphics belong to the layout export and must come after the
  // defaults and before the part list.
  if (exportLayout) {
    WriteCredits(document);
    WritePageImages(document, writeImages, imagesFolder);
    WritePageGraphics(document);
  }

  WritePlayedMeasures(document);
}

// ---- Part list ----

const RecPartGroup* GroupAt(PDFDocument* document, long index) { return PartGroupAt(document->partGroups, index); }

// Both ends are inclusive and are compared with part indices, although the fields are named after
// staves.
bool InGroup(const RecPartGroup* group, long partIndex) {
  return partIndex >= group->firstStaff && partIndex <= group->lastStaff;
}

// An index outside the part list counts as not visible, so callers may pass one without checking.
bool PartVisible(PDFDocument* document, long index) {
  return index >= 0 && index < PartCount(document) && !IsHidden(PartAt(document->parts, index));
}

// Hidden parts are passed over: if a group covers parts 0 to 3 and part 0 is hidden, part 1 is its
// first visible one. A negative start is raised to 0.
bool IsFirstVisibleInGroup(PDFDocument* document, const RecPartGroup* group, long partIndex) {
  for (long i = std::max<long>(group->firstStaff, 0); i < partIndex; ++i)
    if (PartVisible(document, i)) return false;
  return true;
}

// The end of the group is cut to the last existing part, so a group reaching past the list still
// finds its last visible part.
bool IsLastVisibleInGroup(PDFDocument* document, const RecPartGroup* group, long partIndex) {
  const long last = std::min<long>(group->lastStaff, PartCount(document) - 1);
  for (long i = partIndex + 1; i <= last; ++i)
    if (PartVisible(document, i)) return false;
  return true;
}

// Names, abbreviations and group names carry no rotation: MusicXML 1.1 and
// 2.0 have no such attribute there.
std::string LabelStyle(const LabelRecord& label) {
  return FormatTextStyleAttributes(label.fontIndex, label.fontStyle, label.fontSize, nullptr, 0);
}

// Opens the groups whose first visible part is this one, giving each the next free number. A group
// with a single visible part is both first and last there, so it is not written at all. The number
// is shared with WritePartGroupStops through the pointer.
void WritePartGroupStarts(PDFDocument* document, long partIndex, int32_t* number) {
  const RecPart* part = PartAt(document->parts, partIndex);
  const long groups = CountPartGroups(document->partGroups);
  for (long g = 0; g < groups; ++g) {
    const RecPartGroup* group = GroupAt(document, g);
    if (!InGroup(group, partIndex) || !IsFirstVisibleInGroup(document, group, partIndex) ||
        IsLastVisibleInGroup(document, group, partIndex))
      continue;
    // A part with several staves gets its brace in MusicXML without a group, so a brace group here
    // would draw a second one.
    if (group->kind == PART_GROUP_BRACE && part->staffCount > 1) continue;
    PrintXMLLineOpen("<part-group type=\"start\" number=\"%ld\">", long(*number));
    const std::string name = EscapedText(group->name.nameText);
    if (!name.empty())
      PrintXMLLine("<group-name %s>%s</group-name>", LabelStyle(group->name).c_str(), name.c_str());
    const std::string abbreviation = EscapedText(group->abbreviation.nameText);
    if (!abbreviation.empty())
      PrintXMLLine("<group-abbreviation %s>%s</group-abbreviation>", LabelStyle(group->abbreviation).c_str(),
                   abbreviation.c_str());
    const float x = ToTenths(group->box.left);
    switch (group->kind) {
      case PART_GROUP_BRACE:
      case PART_GROUP_BRACE_OPEN:
      case PART_GROUP_BRACE_CLOSE: PrintXMLLine("<group-symbol default-x=\"%.2f\">brace</group-symbol>", x); break;
      case PART_GROUP_BRACKET:
      case PART_GROUP_SUB_BRACKET:
      case PART_GROUP_BRACKET_OPEN:
      case PART_GROUP_BRACKET_CLOSE:
        PrintXMLLine("<group-symbol default-x=\"%.2f\">bracket</group-symbol>", x);
        break;
      case PART_GROUP_LINE: PrintXMLLine("<group-symbol default-x=\"%.2f\">line</group-symbol>", x); break;
      default: WriteXMLLine("<group-symbol>none</group-symbol>"); break;
    }
    if (group->barlineMode == 1)
      WriteXMLLine("<group-barline>yes</group-barline>");
    else if (group->barlineMode == 2)
      WriteXMLLine("<group-barline>Mensurstrich</group-barline>");
    else
      WriteXMLLine("<group-barline>no</group-barline>");
    CloseXMLLine("</part-group>");
    ++*number;
  }
}

// Runs backwards and lowers the number before each stop. With an outer group 0 to 3 listed before
// an inner group 0 to 1, they start as 1 and 2; the inner one stops as 2 after part 1 and the
// outer one as 1 after part 3. This pairing relies on groups being nested and listed from the
// outside in.
void WritePartGroupStops(PDFDocument* document, long partIndex, int32_t* number) {
  const RecPart* part = PartAt(document->parts, partIndex);
  const long groups = CountPartGroups(document->partGroups);
  // Stops close the groups opened last first.
  for (long g = groups - 1; g >= 0; --g) {
    const RecPartGroup* group = GroupAt(document, g);
    if (!InGroup(group, partIndex) || !IsLastVisibleInGroup(document, group, partIndex) ||
        IsFirstVisibleInGroup(document, group, partIndex))
      continue;
    if (group->kind == PART_GROUP_BRACE && part->staffCount > 1) continue;
    --*number;
    PrintXMLLine("<part-group type=\"stop\" number=\"%ld\"/>", long(*number));
  }
}

int ClampInt(long value, int low, int high) { return int(value < low ? low : value > high ? high : value); }

// Uses two passes because MusicXML wants all score-instrument elements before the first
// midi-instrument. The ids in both passes must be built alike, since they link the two.
void WriteInstruments(const RecPart* part, long partIndex) {
  const long count = CountInstrumentEntries(part->instruments);
  for (long i = 0; i < count; ++i) {
    PrintXMLLineOpen("<score-instrument id=\"P%ld-I%ld\">", partIndex + 1, i + 1);
    PrintXMLLine("<instrument-name>Instrument %ld</instrument-name>", partIndex + 1);
    CloseXMLLine("</score-instrument>");
  }
  for (long i = 0; i < count; ++i) {
    const InstrumentEntry* entry = InstrumentEntryAt(part->instruments, i);
    // A negative instrument counts as 0 for bank and program, but the iddigit line below still
    // gets the original value.
    const int32_t code = entry->instrument < 0 ? 0 : entry->instrument;
    PrintXMLLineOpen("<midi-instrument id=\"P%ld-I%ld\">", partIndex + 1, i + 1);
    // Channels, banks and programs outside MusicXML's ranges take the
    // nearest value it allows.
    PrintXMLLine("<midi-channel>%d</midi-channel>", ClampInt((entry->channel - 1) % 16 + 1, 1, 16));
    // The code packs the program in its hundreds and the bank in its tens, both from 0: 2413 gives
    // bank 2 and program 25. The last digit is not used here.
    PrintXMLLine("<midi-bank>%d</midi-bank>", ClampInt(code % 100 / 10 + 1, 1, 16384));
    PrintXMLLine("<midi-program>%d</midi-program>", ClampInt(code / 100 + 1, 1, 128));
    // Volume and panning come from the first entry for all instruments of the part; channel, bank
    // and program come from the entry itself.
    const InstrumentEntry* first = InstrumentEntryAt(part->instruments, 0);
    if (gXml.version == 2) {
      // Scales 0 to 127 to a percentage, rounding down: 100 becomes 78.
      PrintXMLLine("<volume>%d</volume>", ClampInt(first->volume * 100 / 127, 0, 100));
      PrintXMLLine("<pan>%d</pan>", ClampInt(first->pan, -180, 180));
      PrintXMLLine("<elevation>%d</elevation>", 0);
    } else {
      PrintExtensionPI("<midi-volume>%d</midi-volume>", int(first->volume));
      PrintExtensionPI("<midi-panning>%d</midi-panning>", int(first->pan));
    }
    PrintExtensionPI("<iddigit>%d</iddigit>", int(entry->instrument));
    CloseXMLLine("</midi-instrument>");
  }
}

// A part without a name borrows that of the first named group that contains it. If there is none,
// an empty part-name is still written, because a score-part requires it. The abbreviation has no
// such fallback.
void WritePartName(PDFDocument* document, const RecPart* part, long partIndex) {
  const LabelRecord* name = part->name.nameText ? &part->name : nullptr;
  if (!name) {
    const long groups = CountPartGroups(document->partGroups);
    for (long g = 0; g < groups && !name; ++g) {
      const RecPartGroup* group = GroupAt(document, g);
      if (InGroup(group, partIndex) && group->name.nameText) name = &group->name;
    }
  }
  if (name)
    PrintXMLLine("<part-name %s>%s</part-name>", LabelStyle(*name).c_str(), EscapedText(name->nameText).c_str());
  else
    WriteXMLLine("<part-name></part-name>");
  if (part->abbreviation.nameText)
    PrintXMLLine("<part-abbreviation %s>%s</part-abbreviation>", LabelStyle(part->abbreviation).c_str(),
                 EscapedText(part->abbreviation.nameText).c_str());
}

// Group starts go before the score-part and group stops after it, with one running number passed
// through both, so it must not be reset between parts.
void WritePartList(PDFDocument* document, bool skeleton) {
  PrintXMLLineOpen("<part-list>");
  int32_t groupNumber = 1;
  const long count = PartCount(document);
  for (long p = 0; p < count; ++p) {
    RecPart* part = PartAt(document->parts, p);
    // Hidden parts are skipped without renumbering the others; WriteParts skips the same ones, so
    // each score-part has its part.
    if (IsHidden(part)) continue;
    if (skeleton) {
      // The skeleton is one part whatever the document holds.
      if (p > 0) continue;
    } else {
      WritePartGroupStarts(document, p, &groupNumber);
    }
    PrintXMLLineOpen("<score-part id=\"P%ld\">", p + 1);
    if (skeleton) {
      WriteXMLLine("<part-name></part-name>");
    } else {
      WritePartName(document, part, p);
      WriteInstruments(part, p);
      WriteAmbitus(document, part);
    }
    CloseXMLLine("</score-part>");
    if (!skeleton) WritePartGroupStops(document, p, &groupNumber);
  }
  CloseXMLLine("</part-list>");
}

// ---- Parts ----

bool IsPercussionPart(const RecPart* part) {
  if (part->lineCount == 1) return true;
  return CountInstrumentEntries(part->instruments) > 0 &&
         InstrumentEntryAt(part->instruments, 0)->instrument == kPercussionInstrument;
}

// Writes measures with barlines only, taking the number of bars from the first part. For each bar
// the parts are tried in turn until one yields a barline, and parts with fewer bars are passed
// over. Without parts or bars the part element stays empty.
void WriteSkeletonPart(PDFDocument* document) {
  PrintXMLLineOpen("<part id=\"P1\">");
  const long partCount = PartCount(document);
  const RecPart* first = partCount > 0 ? PartAt(document->parts, 0) : nullptr;
  const long bars = first ? CountBarRecords(first->bars) : 0;
  long number = 0;
  for (long b = 0; b < bars; ++b) {
    PrintXMLLineOpen("<measure number=\"%ld\">", number++);
    const RecBar* last = nullptr;
    for (long p = 0; p < partCount; ++p) {
      const RecPart* part = PartAt(document->parts, p);
      if (b >= CountBarRecords(part->bars)) continue;
      last = BarAt(part->bars, b);
      bool written = WriteBarline(true, last);
      // For a multiple rest the closing barline does not belong to this measure, so the search
      // ends before it is written; the loop below puts it on the last measure of the rest.
      if (MultipleRestCount(last) != 0) break;
      // The call stands on the left of the "or" so that it always runs; the other way round, a
      // barline written by the first call would suppress this one.
      written = WriteBarline(false, last) || written;
      if (written) break;
    }
    CloseXMLLine("</measure>");
    if (last && MultipleRestCount(last) >= 2) {
      // A rest of 4 bars is one record but needs 4 measures: the one above and 3 here, the last of
      // them with the closing barline.
      for (long extra = 1; extra < MultipleRestCount(last); ++extra) {
        PrintXMLLineOpen("<measure number=\"%ld\">", number++);
        if (extra == MultipleRestCount(last) - 1) WriteBarline(false, last);
        CloseXMLLine("</measure>");
      }
    }
  }
  CloseXMLLine("</part>");
}

void WriteParts(PDFDocument* document, bool skeleton, bool writeImages, const char* imagesFolder,
                bool exportLayout) {
  // Slur slots are cleared once for the whole document, while tie slots are cleared for every part
  // in the loop below, so no open tie carries over into the next part.
  std::fill(std::begin(gXml.slurSlots), std::end(gXml.slurSlots), 0);
  WritePartList(document, skeleton);
  if (skeleton) return WriteSkeletonPart(document);
  const long count = PartCount(document);
  for (long p = 0; p < count; ++p) {
    std::fill(std::begin(gXml.tieSlots), std::end(gXml.tieSlots), 0);
    RecPart* part = PartAt(document->parts, p);
    if (IsHidden(part)) continue;
    PrintXMLLineOpen("<part id=\"P%ld\">", p + 1);
    // Each part gets fresh writing state, so clefs and measure numbers start again.
    PartWriting writing{};
    writing.document = document;
    writing.part = part;
    writing.partIndex = int32_t(p);
    writing.exportLayout = exportLayout;
    writing.writeImages = writeImages;
    writing.imagesFolder = imagesFolder;
    // One clef state per staff, and at least one even when the staff count is 0.
    writing.clefs.assign(size_t(part->staffCount > 0 ? part->staffCount : 1), ClefState{});
    writing.number = 1;
    writing.lastVisible = 255;
    writing.percussion = IsPercussionPart(part);
    WritePartMeasures(&writing);
    CloseXMLLine("</part>");
  }
}

// Octave shifts are cleared first so that none is in force when the first part begins. The last
// line closes the root element that WriteHeader opened, for full and skeleton exports alike.
void WriteDocument(PDFDocument* document, const char* productName, bool writeImages, const char* imagesFolder,
                   bool exportLayout, bool skeleton) {
  std::memset(gXml.octaveShift, 0, sizeof gXml.octaveShift);
  WriteHeader(document, productName, exportLayout, skeleton, writeImages, imagesFolder);
  WriteParts(document, skeleton, writeImages, imagesFolder, exportLayout);
  CloseXMLLine("</score-partwise>");
}

// Four staff spaces in pixels, divided by the scale, are taken as points at 72 to the inch and
// turned into millimetres: a spacing of 20 at scale 4 gives 20 points, about 7.06 mm. Missing,
// negative or non-finite values fall back to 10, so the scaling stays usable.
float MillimetersOf(float standardSpacing, float scale) {
  if (!(standardSpacing > 0) || !(scale > 0)) return 10;
  const float millimeters = float(double(standardSpacing) * 4 * 25.4 / (double(scale) * 72));
  return std::isfinite(millimeters) && millimeters > 0 ? millimeters : 10;
}

// Carries the arguments of SaveMusicXML through the untyped pointer of the file callback. The
// opened flag travels back, so the caller can tell a file that could not be opened from one that
// could not be written.
struct FileWriting {
  PDFDocument* document;
  const char* productName;
  bool writeImages;
  const char* imagesFolder;
  bool exportLayout;
  bool skeleton;
  bool opened;
};

// Callback that writes the document to the path it is given, which need not be the final one. It
// returns true only if no step failed.
bool WriteToFile(const char* path, void* data) {
  FileWriting* writing = static_cast<FileWriting*>(data);
  gXml.file = OpenFileUtf8(path, "wb");
  if (!gXml.file) return false;
  writing->opened = true;
  WriteDocument(writing->document, writing->productName, writing->writeImages, writing->imagesFolder,
                writing->exportLayout, writing->skeleton);
  // Buffered data may reach the disk only on closing, so a failed close counts as a failed export.
  if (std::fclose(gXml.file) != 0) gXml.failed = true;
  gXml.file = nullptr;
  return !gXml.failed;
}

}  // namespace

// Returns 1 on success and 0 on failure. With an output handle the path is ignored; otherwise the
// path must not be empty. A null document returns at once, before the global state is touched.
uint8_t SaveMusicXML(PDFDocument* document, const char* path, const char* productName, Handle output,
                     bool useVersion2, bool writeImages, const char* imagesFolder, bool exportLayout,
                     bool skeleton) {
  if (!document) return 0;
  const long parts = PartCount(document);
  // A single hidden part turns off both the layout and the skeleton, and the export goes on as a
  // plain full one. That is why the skeleton code can rely on the first part being visible.
  for (long p = 0; p < parts; ++p)
    if (IsHidden(PartAt(document->parts, p))) exportLayout = skeleton = false;
  // The two modes exclude each other, and the skeleton wins.
  if (skeleton) exportLayout = false;

  const MusicXMLPreferences& preferences = ExportSettingsOf(document).musicXml;
  // Resets the whole state, failure flag and position included, so nothing is left from an earlier
  // export. It must come before the assignments below.
  gXml = MusicXMLWriterState{};
  gXml.document = document;
  gXml.version = useVersion2 ? 2 : 1;
  gXml.scale = document->captureScale;
  gXml.standardSpacing = document->documentMeanInterline;
  // Needs the spacing and scale set just above.
  gXml.millimeters = MillimetersOf(gXml.standardSpacing, gXml.scale);
  gXml.allowExtensions = preferences.allowExtensions != 0;
  gXml.fillRestAsEmptyBar = preferences.fillRestAsEmptyBar != 0;
  gXml.debug = DebugSwitchOn(kDebugMode);

  bool written = false;
  if (output) {
    gXml.output = output;
    SetHandleSizeBudget(output, 0);
    WriteDocument(document, productName, writeImages, imagesFolder, exportLayout, skeleton);
    // Cuts the handle to the bytes actually written, as the position stands at the end of the
    // text.
    SetHandleSizeBudget(output, gXml.position);
    written = !gXml.failed;
  } else {
    FileWriting writing{document, productName, writeImages, imagesFolder, exportLayout, skeleton, false};
    written = path && *path && WriteFileThroughTemporary(path, WriteToFile, &writing);
    // An empty or null path never reaches the callback, so it is reported here as a file that
    // can't be opened.
    if (!writing.opened) {
      LogError(kModule, __LINE__, "Erreur SaveMusicXML can't open %s\n", path ? path : "");
    } else if (!written) {
      LogError(kModule, __LINE__, "Erreur SaveMusicXML can't write %s\n", path);
    }
  }
  DrawProgressBar(1, 1);
  // The document and the handle belong to the caller, so the global state must not keep pointers
  // to them after the return.
  gXml.document = nullptr;
  gXml.output = nullptr;
  return written ? 1 : 0;
}
