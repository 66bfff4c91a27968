// The keyed text of the stored settings: which blocks and keys are
// written, in which order, and how each is read back. What is read came
// from a file anyone may edit: a number that does not fit its field drops
// its entry (with a log line) instead of being cut to its low bits.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recognition/corrections/corrections.h"
#include "recognition/parts/part_table.h"
#include "recognition/recognition_options.h"
#include "recognition/settings/stored_settings.h"
#include "recognition/zones/page_zones.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

namespace {

// Past this many, skipped entries are only counted.
constexpr long kSkippedLinesShown = 20;
// Zeroed at the start of ReadSettingsBlocks, which logs the total when it is done; skips counted
// outside that call add to whatever is there.
long gSkippedEntries = 0;

void LogSkipped(const char* what, long long value) {
  // Counted before the comparison, so the 20th entry still gets its line and the 21st is only
  // counted.
  if (++gSkippedEntries <= kSkippedLinesShown) LogPrintf(1, "Stored setting skipped (%s): %lld", what, value);
}

// The next token as a whole number within [low, high]; false (the value
// logged) when it is no number or out of range.
bool ReadRanged(const char* what, long long low, long long high, long long* value) {
  char token[kCfgTokenMax + 1];
  if (!ReadCfgToken(token, sizeof token)) {
    LogSkipped(what, 0);
    return false;
  }
  // strtoll sets errno on overflow but never clears it, so a stale ERANGE would make a good number
  // look bad.
  errno = 0;
  char* end = nullptr;
  const long long read = std::strtoll(token, &end, 10);
  // An empty token leaves end at its start, and "12abc" leaves end on the 'a'; both are refused.
  // On overflow strtoll returns the nearest limit, which a wide range could accept, hence the
  // ERANGE test. Both bounds are inclusive, and *value is written only on success.
  if (end == token || *end != 0 || errno == ERANGE || read < low || read > high) {
    LogSkipped(what, read);
    return false;
  }
  *value = read;
  return true;
}

// On failure the field keeps the value it had before the read, so callers may ignore the result.
bool ReadShortInto(const char* what, int16_t* field) {
  long long value;
  if (!ReadRanged(what, INT16_MIN, INT16_MAX, &value)) return false;
  *field = static_cast<int16_t>(value);
  return true;
}

// A switch keeps the low byte of its 16-bit value.
void ReadSwitchInto(const char* what, uint8_t* field) {
  int16_t value;
  // The range check is that of 16 bits, so 256 passes and is stored as 0, and -1 is stored as 255.
  if (ReadShortInto(what, &value)) *field = static_cast<uint8_t>(value);
}

// A quoted string as the reader can take it back: no '"' and no control
// character.
std::string Quotable(const char* text) {
  // A null text becomes an empty string. Each refused byte is replaced by one '?', so the length
  // stays the same.
  std::string out = text ? text : "";
  for (char& c : out)
    if (c == '"' || static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

// Context that ReadSettingsKey gets back through a void pointer; the window is needed only by the
// annotation hook.
struct SettingsReading {
  PDFDocument* document;
  DocumentWindow* window;
};

// One instrument setting being read.
struct InstrumentReading {
  InstrumentEntry entry;
  // Set by the first number refused and not cleared within the block; ReadInstrumentBlock then
  // drops the whole entry.
  bool bad;
};

// One font entry being read.
struct FontReading {
  PDFDocument* document;
  char name[kRecFontNameSize + 1];
  // More than one may be set by the same block; ReadFontBlock decides which one wins.
  bool musical, ocrText, graphic;
};

// Ten octaves in semitones, so 120 either way. It is checked on reading only.
const int16_t kTranspositionLimit = 10 * 12;

}  // namespace

// ---- Writing ----

bool WriteInstrumentSettings(PDFDocument* document) {
  const long count = CountInstrumentEntries(document->storedInstruments);
  // No entries is a success that writes nothing, not an empty block.
  if (count == 0) return true;
  bool ok = BeginCfgBlock("InstrumentsBegin");
  for (long i = 0; ok && i < count; ++i) {
    const InstrumentEntry e = *InstrumentEntryAt(document->storedInstruments, i);
    // Octaves and semitones go out as one number: 1 octave and 2 semitones give 14, -1 and -2 give
    // -14. ReadInstrumentKey splits it again, so the two must change together.
    ok = BeginCfgBlock("InstrumentBegin") && WriteCfgKeyShort("NumPart", e.partIndex) &&
         WriteCfgKeyShort("Channel", e.channel) && WriteCfgKeyShort("idDigit", e.instrument) &&
         WriteCfgKeyShort("VolumeInstrument", e.volume) && WriteCfgKeyShort("Stereo", e.pan) &&
         WriteCfgKeyShort("decalageDemiTon", static_cast<int16_t>(e.octaves * 12 + e.transposition)) &&
         WriteCfgKeyShort("languevs", static_cast<int16_t>(e.language)) && WriteCfgKeyShort("isMuted", e.muted);
    // The end key comes first in the expression so that it is attempted even after a failed write;
    // with ok in front, && would skip it and leave the block open. The same holds for the outer
    // block.
    ok = EndCfgBlock("InstrumentEnd") && ok;
  }
  return EndCfgBlock("InstrumentsEnd") && ok;
}

// The key "decalageDemiTon" is written here for the document and also inside each instrument
// block. Only the block it stands in tells the two apart, so each belongs to its own reader.
bool WriteGeneralSettings(PDFDocument* document) {
  if (!WriteInstrumentSettings(document)) return false;
  bool ok = WriteCfgKeyShort("VolumeGeneral", document->playbackLevel) &&
            WriteCfgKeyShort("TempoGeneral", document->tempoOverride) &&
            WriteCfgKeyShort("Surround", document->surround) && WriteCfgKeyShort("AmbrelBase", document->ambrelBase) &&
            WriteCfgKeyShort("TlvSynth", document->tlvSynth) &&
            WriteCfgKeyShort("decalageDemiTon", document->decalageDemiTon) &&
            WriteCfgKeyShort("Orvanel", document->singingEnabled) && WriteCfgKeyShort("Metronome", document->metronome);
  if (ok && document->playedBarRanges)
    ok = WriteCfgPlayedBars(*document->playedBarRanges, static_cast<int32_t>(GetHandleSize(document->playedBarRanges)));
  return ok && WriteRecognitionOptions("prmCalcul", &document->options) && WriteCorrections(document);
}

bool WriteFontConfig(PDFDocument* document) {
  bool ok = WriteCfgKey("ConfigFontBegin");
  const int32_t fonts = CountDocumentFonts(document);
  for (int32_t f = 0; ok && f < fonts; ++f) {
    const int32_t fontClass = GetFontClass(document, f);
    const RecFont* record = GetFontRecord(document, f);
    // Only classes 4 to 9 are stored. Classes 4 and 5 get no kind key, which ReadFontBlock takes
    // as a text font.
    if (fontClass < 4 || fontClass > 9 || !record) continue;
    char family[kRecFontNameSize];
    GetFontFamilyName(record->fontName, family);
    ok = WriteCfgKey("FontBegin") && WriteCfgKeyString("FontName", Quotable(family).c_str());
    if (ok && (fontClass == 6 || fontClass == 7)) ok = WriteCfgKey("MusicalFont");
    if (ok && fontClass == 8) ok = WriteCfgKey("OCRTextFont");
    if (ok && fontClass == 9) ok = WriteCfgKey("Graphic");
    const int32_t glyphs = CountFontGlyphs(document, f);
    for (int32_t n = 0; ok && n < glyphs; ++n) {
      const GlyphInfo* info = GetGlyphInfo(document, f, GetNthGlyphNumber(document, f, n));
      // Only glyphs whose symbol is settled are stored; the others have no code worth restoring.
      if (!info || !info->determined) continue;
      // The font is its index in the whole document, skipped fonts included, and the glyph is its
      // ordinal, not its glyph number. ReadFontKey looks both up the same way, so the entry fits
      // only a document with the same font and glyph order.
      ok = WriteCfgKey("Glyphe") && WriteCfgLong(f) && WriteCfgLong(n) && WriteCfgLong(info->symbolCode);
    }
    ok = ok && WriteCfgKey("FontEnd");
  }
  return ok && WriteCfgKey("ConfigFontEnd");
}

bool WriteSettingsBody(PDFDocument* document, DocumentWindow* window, bool withAnnotations, Handle fontBlock) {
  bool ok = WriteCfgKey("DebutConfig") && WriteGeneralSettings(document);
  if (ok && withAnnotations && gStoredSettingsHooks.CountAnnotations(window) > 0)
    ok = gStoredSettingsHooks.WriteAnnotations(window);
  // A given font block goes out byte for byte and replaces the one that would be built from the
  // document; the two are never both written.
  if (ok && fontBlock)
    ok = WriteCfgBytes(*fontBlock, static_cast<int32_t>(GetHandleSize(fontBlock)));
  else if (ok)
    ok = WriteFontConfig(document);
  ok = ok && WriteZones(document);
  // The closing key is attempted even when something before it failed, while the result still
  // reports that failure.
  return WriteCfgKey("FinConfig") && ok;
}

// ---- Reading ----

bool ReadInstrumentKey(const char* token, void* context) {
  InstrumentReading* r = static_cast<InstrumentReading*>(context);
  InstrumentEntry& e = r->entry;
  long long v;
  // The token doubles as the label in the log. A refused number marks the entry but reading goes
  // on, so the block's remaining keys are still consumed.
  auto ranged = [&](long long low, long long high) {
    if (ReadRanged(token, low, high, &v)) return true;
    r->bad = true;
    return false;
  };
  if (!std::strcmp(token, "NumPart")) {
    if (ranged(0, INT16_MAX)) e.partIndex = static_cast<int16_t>(v);
  } else if (!std::strcmp(token, "Channel")) {
    if (ranged(0, 16)) e.channel = static_cast<int16_t>(v);
  } else if (!std::strcmp(token, "idDigit")) {
    if (ranged(INT16_MIN, INT16_MAX)) e.instrument = static_cast<int16_t>(v);
  } else if (!std::strcmp(token, "VolumeInstrument")) {
    if (ranged(0, 127)) e.volume = static_cast<int16_t>(v);
  } else if (!std::strcmp(token, "Stereo")) {
    if (ranged(-90, 90)) e.pan = static_cast<int16_t>(v);
  } else if (!std::strcmp(token, "decalageDemiTon")) {
    // Division toward zero: octaves and semitones carry the sign.
    if (ranged(-kTranspositionLimit, kTranspositionLimit)) {
      // For example -14 gives -1 octave and -2 semitones, the pair the writer joined.
      e.octaves = static_cast<int16_t>(v / 12);
      e.transposition = static_cast<int16_t>(v % 12);
    }
  } else if (!std::strcmp(token, "languevs")) {
    if (ranged(INT16_MIN, INT16_MAX)) e.language = static_cast<int16_t>(v);
  } else if (!std::strcmp(token, "isMuted")) {
    if (ranged(INT16_MIN, INT16_MAX)) e.muted = static_cast<uint8_t>(v);
  } else if (!std::strcmp(token, "Bank")) {
    // Keys of older files, taken in the order they come.
    if (ranged(-1000, 1000)) e.instrument = static_cast<int16_t>(e.instrument + 10 * v);
  } else if (!std::strcmp(token, "Program")) {
    // Bank and Program add to the number already there: from 0, Bank 3 gives 30, then Program 5
    // gives 30 + 500 - 100 = 430. An idDigit coming later replaces the sum.
    if (ranged(-100, 300)) e.instrument = static_cast<int16_t>(e.instrument + 100 * v - 100);
  }
  return true;
}

bool ReadInstrumentBlock(const char* token, void* document) {
  if (std::strcmp(token, "InstrumentBegin") != 0) return true;
  // A fresh entry for each block, so a key missing here does not inherit the previous part's
  // value.
  InstrumentReading reading{};
  if (!ReadCfgBlock("InstrumentEnd", ReadInstrumentKey, &reading)) return true;
  // One refused number discards the good keys too, since a half-read entry would be stored as if
  // complete. This logs a second line after the one from ReadRanged, and both count as skipped.
  if (reading.bad) {
    LogSkipped("instrument setting of part", reading.entry.partIndex);
    return true;
  }
  StorePartInstrument(static_cast<PDFDocument*>(document), reading.entry);
  return true;
}

bool ReadSettingsKey(const char* token, void* context) {
  // Unknown keys match no branch and are passed over. ConfigFontBegin is among them: font entries
  // are handled by ReadFontBlock instead.
  SettingsReading* r = static_cast<SettingsReading*>(context);
  PDFDocument* d = r->document;
  if (!std::strcmp(token, "InstrumentsBegin")) {
    // The context here is the document itself, not the SettingsReading, because
    // ReadInstrumentBlock casts it to PDFDocument. The compiler cannot catch a mix-up through the
    // void pointer.
    ReadCfgBlock("InstrumentsEnd", ReadInstrumentBlock, d);
  } else if (!std::strcmp(token, "VolumeGeneral")) {
    ReadShortInto(token, &d->playbackLevel);
  } else if (!std::strcmp(token, "TempoGeneral")) {
    ReadShortInto(token, &d->tempoOverride);
  } else if (!std::strcmp(token, "decalageDemiTon")) {
    ReadShortInto(token, &d->decalageDemiTon);
  } else if (!std::strcmp(token, "Surround")) {
    ReadSwitchInto(token, &d->surround);
  } else if (!std::strcmp(token, "AmbrelBase")) {
    ReadSwitchInto(token, &d->ambrelBase);
  } else if (!std::strcmp(token, "TlvSynth")) {
    ReadSwitchInto(token, &d->tlvSynth);
  } else if (!std::strcmp(token, "Orvanel")) {
    ReadSwitchInto(token, &d->singingEnabled);
  } else if (!std::strcmp(token, "Metronome")) {
    ReadSwitchInto(token, &d->metronome);
  } else if (!std::strcmp(token, "mesuresJouees")) {
    // The count is checked against what is left of the input.
    if (Handle read = ReadCfgStringHandle()) {
      const Size size = GetHandleSize(read);
      if (Handle text = NewHandleBudget(size)) {
        std::memcpy(*text, *read, static_cast<size_t>(size));
        // The old ranges are released only once the new handle exists, so a failed allocation
        // keeps them. The document's handle is paired with DisposeHandleBudget and the one just
        // read with DisposeHandleGuarded; they must not be swapped.
        if (d->playedBarRanges) DisposeHandleBudget(d->playedBarRanges);
        d->playedBarRanges = text;
      }
      DisposeHandleGuarded(read);
    }
  } else if (!std::strcmp(token, "CorrectionSymbolsBegin")) {
    ReadCorrections(d);
  } else if (!std::strcmp(token, "AnnotationsBegin")) {
    gStoredSettingsHooks.ReadAnnotationBlock(r->window);
  } else if (!std::strcmp(token, "ZonesBegin")) {
    ReadZones(d);
  } else if (!std::strcmp(token, "prmCalcul")) {
    ReadRecognitionOptions(&d->options);
  }
  return true;
}

void ReadSettingsBlocks(PDFDocument* document, DocumentWindow* window) {
  // Every DebutConfig block found is read into the same document, so a plain value in a later
  // block replaces that of an earlier one.
  SettingsReading reading{document, window};
  gSkippedEntries = 0;
  while (FindCfgKey("DebutConfig", nullptr)) ReadCfgBlock("FinConfig", ReadSettingsKey, &reading);
  if (gSkippedEntries > kSkippedLinesShown) LogPrintf(1, "%ld stored settings skipped in all", gSkippedEntries);
}

bool ReadFontKey(const char* token, void* context) {
  FontReading* r = static_cast<FontReading*>(context);
  if (!std::strcmp(token, "FontName")) {
    ReadCfgString(r->name, sizeof r->name);
  } else if (!std::strcmp(token, "MusicalFont")) {
    r->musical = true;
  } else if (!std::strcmp(token, "OCRTextFont")) {
    r->ocrText = true;
  } else if (!std::strcmp(token, "Graphic")) {
    r->graphic = true;
  } else if (!std::strcmp(token, "Glyphe")) {
    // All three are read whatever the first gives, so that the next key is
    // found where it stands.
    long long font = 0, ordinal = 0, code = 0;
    // With no fonts the range is 0 to -1, which refuses every number. The long long literal keeps
    // the subtraction in the type ReadRanged takes.
    const bool fontOk = ReadRanged("Glyphe font", 0, CountDocumentFonts(r->document) - 1LL, &font);
    // The glyph count is asked for only when the font index was accepted; otherwise a wide range
    // serves just to consume the number.
    const bool ordinalOk =
        ReadRanged("Glyphe ordinal", 0, fontOk ? CountFontGlyphs(r->document, int32_t(font)) - 1LL : INT32_MAX,
                   &ordinal);
    const bool codeOk = ReadRanged("Glyphe code", 0, UINT16_MAX, &code);
    if (fontOk && ordinalOk && codeOk) {
      GlyphInfo* info = GetGlyphInfo(r->document, int32_t(font), GetNthGlyphNumber(r->document, int32_t(font), int32_t(ordinal)));
      if (info) {
        // Applied at once, not at FontEnd, so the code stays even if ReadFontBlock later drops the
        // entry for want of a name. Marking the glyph determined also makes WriteFontConfig store
        // it again.
        info->symbolCode = static_cast<int32_t>(code);
        info->determined = 1;
      }
    }
  }
  return true;
}

bool ReadFontBlock(const char* token, void* document) {
  if (std::strcmp(token, "FontBegin") != 0) return true;
  FontReading reading{};
  reading.document = static_cast<PDFDocument*>(document);
  // A block that fails to read or has no name adds nothing to the class lists.
  if (!ReadCfgBlock("FontEnd", ReadFontKey, &reading) || !reading.name[0]) return true;
  PDFDocument* d = reading.document;
  // When several kinds are set, OCR text wins over graphic, and graphic over musical; with none
  // set the font is a text font.
  Handle* list = reading.ocrText ? &d->userOcrTextFonts
                 : reading.graphic ? &d->userGraphicFonts
                 : reading.musical ? &d->userMusicalFonts
                                   : &d->userTextFonts;
  AppendToClassList(list, reading.name);
  return true;
}

// Gathers the font blocks of a stored text, unparsed, into a new handle that the caller owns. Null
// means no text, no complete block or no memory.
Handle ExtractFontBlocks(Handle text) {
  if (!text) return nullptr;
  const std::string all(*text, static_cast<size_t>(GetHandleSize(text)));
  std::string blocks;
  const std::string begin = "ConfigFontBegin", end = "ConfigFontEnd";
  for (size_t at = all.find(begin); at != std::string::npos; at = all.find(begin, at + 1)) {
    const size_t stop = all.find(end, at);
    // A begin key with no end key after it ends the search, since no later begin key could have
    // one either.
    if (stop == std::string::npos) break;
    // From the line end before the key, as the writer puts it.
    const size_t from = at > 0 && all[at - 1] == '\n' ? at - 1 : at;
    // The space keeps an end key from running into whatever follows it, such as the next block's
    // begin key when no line end stands before that one.
    blocks += all.substr(from, stop + end.size() - from) + " ";
    at = stop;
  }
  if (blocks.empty()) return nullptr;
  Handle h = NewHandleGuarded(static_cast<Size>(blocks.size()));
  // The handle holds exactly the text with no terminating zero, so its length must be taken from
  // the handle size.
  if (h) std::memcpy(*h, blocks.data(), blocks.size());
  return h;
}
