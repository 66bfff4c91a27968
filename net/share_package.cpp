// The sharing package of a score: header, chunks, the staff entries with
// their coarse note pairs, and the quality mark.
#include "net/share_package.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>
#include <ctime>

#include "audio/playback/tempo_map.h"
#include "audio/voice/lyrics_text.h"
#include "engine/files/byte_stream.h"
#include "engine/layout/slur_shapes.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "net/share_results.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/graphics/offscreen.h"

namespace {

// Writes a score as a tagged binary package and hands the bytes to WriteBytes. After a signature,
// a version and the source kind come chunks, each a tag, a length and its content, with the high
// byte first; the signature closes the package. PackBeginChunk leaves a length of 0 that
// PackEndChunk fills in, so chunks can be nested, as the staff entries are in 'Stav'.
// BuildSharePackage sets the order, because the quality needs the penalty that the picture
// callback reports. It also adds a record of the score to the result list.
constexpr uint32_t kSignature = FourCharCode("musl");
// Ticks of a 256th of a whole note.
constexpr int32_t kTicksPer256th = TICKS_PER_WHOLE / 256;

// Appends at the end of the handle. A null handle or an empty run is ignored, so the writers above
// it need no checks of their own.
void PutBytes(Handle h, const void* bytes, Size count) {
  if (h && count > 0) PtrAndHand(bytes, h, count);
}

// One pair of bytes for the 'Symb' chunk.
struct SymbolPair {
  // 1 for an object without a positive pitch, else the pitch plus 2; 0 occurs in the bar marks
  // alone. The struct is written to the package as it lies, so the order of the two fields is part
  // of the format.
  uint8_t size;
  // In 256ths of a whole note, rounded down and held at 255.
  uint8_t duration;
};

// A staff's objects as the walk reads them: their bars, taken before
// anything changes, and their durations, of which the tied continuations
// are set to 0 once counted.
struct StaffWalk {
  Portee staff;
  std::vector<int> bars;
  std::vector<int64_t> durations;
};

// The durations of the notes tied on from object i, each then set to 0 so
// that it is not counted again. Ties only go forward, so the walk ends.
int64_t AddTiedDurations(StaffWalk* walk, int i) {
  Portee staff = walk->staff;
  int64_t total = 0;
  for (;;) {
    Portee partner = nullptr;
    const int32_t key = GetObjetLiaisonStartKey(staff, i, &partner, kTieSlot);
    if (key <= 0 || (partner && partner != staff)) return total;
    const ParamEffet* record = GetObjetParamEffet(staff, i);
    if (!record || !record->tie.soundingTie) return total;
    const int j = FindLinkedObjetEnd(staff, key, staff, kTieSlot);
    // The end must lie after the start; this is what makes the loop finish.
    if (j <= i || !GetTieSpan(staff, i, j)) return total;
    const PorteeObjet* objects = Objets(staff);
    int64_t& duration = walk->durations[static_cast<size_t>(j)];
    // A tie to another pitch adds nothing, and a duration of 0 was already counted from an earlier
    // note.
    if (objects[j].pitch != objects[i].pitch || duration <= 0) return total;
    total += duration;
    duration = 0;
    i = j;
  }
}

// The group of objects sounding together from index *i (each object's
// chord bit joins the next one). True with the pair of a complete group;
// false when an object of it has no duration, after which the walk moves
// on by one object.
bool TakeChordGroup(StaffWalk* walk, int* i, SymbolPair* pair) {
  const int count = static_cast<int>(walk->durations.size());
  int largest = 0;
  int64_t shortest = INT64_MAX;
  int k = *i;
  for (; k < count; ++k) {
    const PorteeObjet object = Objets(walk->staff)[k];
    // The walk resumes one object further on. With objects 4 and 5 joined and 4 at 0, 5 is then
    // taken alone; with 5 at 0, neither gives a pair.
    if (walk->durations[static_cast<size_t>(k)] <= 0) {
      *i += 1;
      return false;
    }
    const int size = object.pitch <= 0 ? 1 : object.pitch + 2;
    const int64_t duration = walk->durations[static_cast<size_t>(k)] + AddTiedDurations(walk, k);
    largest = std::max(largest, size);
    shortest = std::min(shortest, duration);
    // The last member lacks the bit; k still moves past it, so that the next group starts behind
    // this one.
    if (!(object.flags & kChordNext)) {
      ++k;
      break;
    }
  }
  *i = k;
  // The group is reduced to its highest pitch and its shortest duration, tied time included:
  // pitches 60 and 64 with a shortest duration of 64 units give the pair 66, 64.
  pair->size = static_cast<uint8_t>(std::min(largest, 255));
  pair->duration = static_cast<uint8_t>(std::min<int64_t>(shortest / kTicksPer256th, 255));
  return true;
}

std::vector<SymbolPair> StaffSymbolPairs(Partition score, Portee staff) {
  StaffWalk walk{staff, {}, {}};
  const int count = (*staff)->objectCount;
  for (int i = 0; i < count; ++i) {
    walk.bars.push_back(GetMesureAtTime(score, GetObjetTime(staff, i)));
    walk.durations.push_back(Objets(staff)[i].duration);
  }
  std::vector<SymbolPair> pairs;
  int lastBar = 0;
  for (int i = 0; i < count;) {
    const int bar = walk.bars[static_cast<size_t>(i)];
    // One mark of two zeros stands for any step forward, so going from bar 1 to bar 4 writes a
    // single mark. It is written even if the object that follows yields no pair.
    if (bar > lastBar) {
      pairs.push_back({0, 0});
      lastBar = bar;
    }
    SymbolPair pair{0, 0};
    if (TakeChordGroup(&walk, &i, &pair)) pairs.push_back(pair);
  }
  return pairs;
}

// Decides which staves get an entry in 'Stav'. ComputeShareQuality does not ask it and counts
// every staff.
bool StaffCounts(Portee staff) {
  const int32_t kind = (*staff)->kind;
  return (*staff)->objectCount > 0 && kind != kPorteeGrid && kind != kPorteeTempo && kind != kPorteePercussion;
}

void PutLyricsChunk(Handle h, uint32_t tag, int32_t lineKind, Portee staff) {
  std::unique_ptr<LyricTextRecord> text = BuildStaffLyricsText(lineKind, staff, false, true, nullptr, 0, 0, 0);
  // The chunk is left out altogether, not written empty, so a reader has to go by the tags.
  if (!text) return;
  const Size chunk = PackBeginChunk(h, tag);
  PackPutText(h, &text->text);
  PackEndChunk(h, chunk);
}

int16_t PlayedSeconds(Partition score) {
  const int32_t milliseconds = TicksToMilliseconds(score, GetPlayedEndTime(score), true);
  // Whole seconds, rounded down, and kept within the 16 bits that the 'Dure' chunk has: 1999 ms
  // gives 1.
  return static_cast<int16_t>(std::clamp(milliseconds / 1000, 0, 32767));
}

// The picture fitted into 220 x 220; null without one.
Handle PackagePicture(SharePictureProc picture, void* argument, int16_t* penalty, GWorldPtr* kept) {
  *kept = nullptr;
  if (!picture) return nullptr;
  GWorldPtr world = picture(argument, penalty);
  if (!world) return nullptr;
  Rect bounds{0, 0, 0, 0};
  GetGWorldBuffers(world, &bounds, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  int32_t columns = 0, rows = 0;
  FitThumbnail(bounds.right - bounds.left, bounds.bottom - bounds.top, &columns, &rows);
  Handle thumbnail = columns > 0 && rows > 0 ? MakeThumbnail(world, rows, columns) : nullptr;
  *kept = world;
  // The world is handed back even when no thumbnail came of it, because the caller has to dispose
  // it either way.
  return thumbnail;
}

// The published score at the front of the result list.
void DescribePublishedScore(MusicDocument* document, const char* fileName, int32_t sourceKind, int16_t duration,
                            int16_t quality, Handle thumbnail) {
  ShareResult* record = NewShareResult();
  // Without a record the package is still built and written; the list just lacks this score.
  if (!record) return;
  record->id = -1;
  record->address = "";
  record->page = "";
  record->fileName = fileName ? fileName : "";
  record->title = ShareText(document->titles[0].text);
  record->sourceKind = sourceKind;
  record->duration = duration;
  record->quality = quality;
  record->size = fileName ? GetFileSizeUtf8(fileName) : -1;
  record->date = static_cast<int32_t>(std::time(nullptr));
  record->picture = thumbnail ? PictureToBitmap24(thumbnail) : nullptr;
  record->recordMark = kShareRecordMark;
  AddShareResult(record);
}

}  // namespace

void PackPutLong(Handle h, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  PutBytes(h, bytes, 4);
}

void PackPutShort(Handle h, int32_t value) {
  // The low 16 bits alone are written, so -1 and 0xFFFF give the same two bytes.
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  PutBytes(h, bytes, 2);
}

void PackPutString(Handle h, const char* text) {
  // The length goes first and no terminating zero is written; a null text is stored like an empty
  // one.
  const Size length = text ? static_cast<Size>(std::strlen(text)) : 0;
  PackPutLong(h, static_cast<int32_t>(length));
  PutBytes(h, text, length);
}

void PackPutText(Handle h, const std::string* text) {
  if (!text) {
    PackPutLong(h, 0);
    return;
  }
  PackPutLong(h, static_cast<int32_t>(text->size()));
  PutBytes(h, text->data(), static_cast<Size>(text->size()));
}

Size PackBeginChunk(Handle h, uint32_t tag) {
  PackPutLong(h, static_cast<int32_t>(tag));
  // Taken between tag and length, so it is the place of the length field that PackEndChunk needs.
  const Size offset = h ? GetHandleSize(h) : 0;
  PackPutLong(h, 0);
  return offset;
}

void PackEndChunk(Handle h, Size lengthOffset) {
  if (!h || lengthOffset < 0 || lengthOffset + 4 > GetHandleSize(h)) return;
  // Neither tag nor length field is counted. For a first chunk holding one short, the offset is 4
  // and the handle 10 bytes long, so the length is 10 - 4 - 4 = 2. Chunks nested inside count with
  // their headers.
  const auto length = static_cast<uint32_t>(GetHandleSize(h) - lengthOffset - 4);
  auto* at = reinterpret_cast<uint8_t*>(*h) + lengthOffset;
  at[0] = static_cast<uint8_t>(length >> 24);
  at[1] = static_cast<uint8_t>(length >> 16);
  at[2] = static_cast<uint8_t>(length >> 8);
  at[3] = static_cast<uint8_t>(length);
}

std::string ShareText(const char* text) {
  if (!text) return "";
  // A leading byte 1 opens a prefix that ends at byte 2, and the text behind it is kept. Without a
  // byte 2 the result is empty.
  if (text[0] != 1) return text;
  const char* end = std::strchr(text, 2);
  return end ? std::string(end + 1) : std::string();
}

std::string CollectInstrumentNames(Partition score) {
  std::string names;
  if (!score) return names;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    const ScoreInstrument& instrument = (*score)->instruments[i];
    if (!instrument.used) continue;
    // The metronome's sounds are the player's, not instruments of the score.
    if ((*score)->metronomeCreated && (i == (*score)->clickInstrument || i == (*score)->bellInstrument)) continue;
    // A name that fills its array has no terminating zero, so the length is bounded by the array.
    const std::string name(instrument.name, strnlen(instrument.name, sizeof instrument.name));
    names += ShareText(name.c_str());
    names += ' ';
  }
  return names;
}

Handle BuildStaffPackage(MusicDocument* document, Portee staff) {
  Partition score = document ? document->currentScore : nullptr;
  Handle h = NewHandle(0);
  // Without a score or staff the result is an empty handle, not null; the caller disposes it in
  // both cases.
  if (!h || !score || !staff) return h;
  Size chunk = PackBeginChunk(h, FourCharCode("Sind"));
  PackPutShort(h, (*staff)->index);
  PackEndChunk(h, chunk);

  char name[256];
  GetPorteeName(staff, name);
  chunk = PackBeginChunk(h, FourCharCode("Stan"));
  PackPutString(h, ShareText(name).c_str());
  PackEndChunk(h, chunk);

  const ScoreInstrument* instrument = GetScoreInstrument(score, (*staff)->instrument);
  chunk = PackBeginChunk(h, FourCharCode("Sins"));
  PackPutLong(h, instrument ? instrument->soundId : 0);
  PackEndChunk(h, chunk);

  const std::vector<SymbolPair> pairs = StaffSymbolPairs(score, staff);
  chunk = PackBeginChunk(h, FourCharCode("Symb"));
  // The number of pairs, bar marks included, not of notes or bytes.
  PackPutLong(h, static_cast<int32_t>(pairs.size()));
  for (const SymbolPair& pair : pairs) PutBytes(h, &pair, 2);
  PackEndChunk(h, chunk);

  chunk = PackBeginChunk(h, FourCharCode("Slan"));
  PackPutShort(h, StaffSingingLanguage(staff));
  PackEndChunk(h, chunk);

  PutLyricsChunk(h, FourCharCode("Slyr"), kTexteLyric1, staff);
  PutLyricsChunk(h, FourCharCode("Schr"), kTexteLyric2, staff);
  // An empty chunk closes the entry. It is needed because the lyrics chunks may be absent, so the
  // number of chunks varies.
  PackEndChunk(h, PackBeginChunk(h, FourCharCode("Send")));
  return h;
}

int16_t ComputeShareQuality(MusicDocument* document, int32_t sourceKind, int16_t penalty) {
  int32_t quality = 0;
  switch (sourceKind) {
    case 1: quality = 200; break;
    case 26: quality = 150; break;
    case 5: quality = 100; break;
    default: break;
  }
  Partition score = document ? document->currentScore : nullptr;
  if (score) {
    // 3 staves and 40 bars in use add 2 * (30 + 40) = 140.
    quality += 2 * (10 * (*score)->porteeCount + (*score)->barsInUse);
    for (int s = 0; s < (*score)->porteeCount; ++s) {
      Portee staff = (*score)->portees[s];
      if ((*staff)->lyricLines2) quality += 10;
      if ((*staff)->lyricLines) quality += 5;
      const ScoreInstrument* instrument = GetScoreInstrument(score, (*staff)->instrument);
      if (instrument && instrument->panEnabled && instrument->pan != 64) quality += 10;
    }
  }
  quality -= 5 * penalty;
  // Source kind 5 with those 140 points and a penalty of 4 gives 100 + 140 - 20 = 220, if no staff
  // earns extra points.
  return static_cast<int16_t>(std::clamp(quality, 0, 1000));
}

bool BuildSharePackage(MusicDocument* document, const char* fileName, int32_t sourceKind,
                       SharePictureProc picture, void* pictureArgument) {
  // Having no document counts as success, though nothing is written.
  if (!document) return true;
  Partition score = document->currentScore;
  Handle h = NewHandle(0);
  if (!h) return false;
  PackPutLong(h, static_cast<int32_t>(kSignature));
  PackPutLong(h, kShareVersion);
  PackPutShort(h, static_cast<int16_t>(sourceKind));

  Size chunk = PackBeginChunk(h, FourCharCode("Fnam"));
  PackPutString(h, fileName ? fileName : "");
  PackEndChunk(h, chunk);
  chunk = PackBeginChunk(h, FourCharCode("IAbc"));
  PackPutShort(h, 0xFFFF);
  PackEndChunk(h, chunk);
  chunk = PackBeginChunk(h, FourCharCode("Finf"));
  // An empty title still takes its four length bytes, so the titles behind it keep their
  // positions.
  for (const DocumentTitle& title : document->titles) PackPutString(h, ShareText(title.text).c_str());
  PackEndChunk(h, chunk);
  chunk = PackBeginChunk(h, FourCharCode("Fobj"));
  PackPutString(h, CollectInstrumentNames(score).c_str());
  PackEndChunk(h, chunk);
  const int16_t duration = score ? PlayedSeconds(score) : 0;
  chunk = PackBeginChunk(h, FourCharCode("Dure"));
  PackPutShort(h, duration);
  PackEndChunk(h, chunk);

  // The picture callback may set this, so PackagePicture has to run before ComputeShareQuality.
  int16_t penalty = 0;
  GWorldPtr world = nullptr;
  Handle thumbnail = PackagePicture(picture, pictureArgument, &penalty, &world);
  if (thumbnail) {
    chunk = PackBeginChunk(h, FourCharCode("Pict"));
    PutBytes(h, *thumbnail, GetHandleSize(thumbnail));
    PackEndChunk(h, chunk);
  }

  chunk = PackBeginChunk(h, FourCharCode("Stav"));
  // The number of entries is known after the loop alone, so its place is remembered and two zero
  // bytes hold it.
  const Size countAt = h ? GetHandleSize(h) : 0;
  PackPutShort(h, 0);
  int entries = 0;
  for (int s = 0; score && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!StaffCounts(staff)) continue;
    Handle entry = BuildStaffPackage(document, staff);
    if (!entry) continue;
    PutBytes(h, *entry, GetHandleSize(entry));
    DisposeHandle(entry);
    ++entries;
  }
  // Staves passed over or without a handle are not in the count. It is stored high byte first,
  // like the other shorts.
  if (countAt + 2 <= GetHandleSize(h)) {
    (*h)[countAt] = static_cast<char>(entries >> 8);
    (*h)[countAt + 1] = static_cast<char>(entries);
  }
  PackEndChunk(h, chunk);

  const int16_t quality = ComputeShareQuality(document, sourceKind, penalty);
  chunk = PackBeginChunk(h, FourCharCode("Qual"));
  PackPutShort(h, quality);
  PackEndChunk(h, chunk);
  PackPutLong(h, static_cast<int32_t>(kSignature));

  // Must come before the thumbnail is disposed, since the record's bitmap is made from it.
  DescribePublishedScore(document, fileName, sourceKind, duration, quality, thumbnail);
  // The result is kept while the handles and the world are released, so a failed write frees them
  // too.
  const bool written = WriteBytes(*h, static_cast<int32_t>(GetHandleSize(h)));
  DisposeHandle(h);
  if (thumbnail) DisposeHandle(thumbnail);
  if (world) DisposeGWorld(world);
  return written;
}
