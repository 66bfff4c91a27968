// A staff written at the current version reads back with everything it
// held, and writes again byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/files/object_records.h"
#include "engine/layout/staff_heights.h"
#include "engine/model/staff_header.h"
#include "engine/model/voice_params.h"
#include "engine/model/ties_and_slurs.h"
#include "tests/engine_files/staff_record_support.h"

namespace staff_record_round_trip {

using namespace staff_records;

// Adds the record's bytes to the end of a table, making the table on first use, and raises its
// count. The copy is shallow: a handle inside the record, such as a picture or curve points, then
// belongs to the table, and the caller must not dispose of it. A failed append returns before the
// count is raised, so count and table stay in step.
template <typename Record>
void Append(Handle* table, int16_t* count, const Record& r) {
  if (!*table) *table = NewHandle(0);
  ASSERT_EQ(PtrAndHand(&r, *table, sizeof r), noErr);
  ++*count;
}

// The handle holds exactly the given bytes with no closing zero, so a reader of it must go by the
// size.
Handle BytesHandle(const std::string& bytes) {
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// RichStaff builds one staff for several tests. They compare it in two ways, as bytes written
// twice and field by field, because equal bytes alone would not show an item that the writer
// leaves out.
class StaffRoundTrip : public StaffRecordTest {
 protected:
  // A staff in which every stored field differs from its default.
  Portee RichStaff() {
    // The staff joins the score of the fixture and stays there, so that a test can still compare
    // it with the copy read back. Checks in this function are EXPECTs, because it returns a value.
    Portee staff = AddPortee(score_, kPorteeNormal, 1);
    SetPorteeName(staff, "Violin");
    SetPorteeAbbreviation(staff, "Vl.");
    (*staff)->instrument = 5;
    (*staff)->groupRole = 2;
    const int pitches[] = {60, 64, -1, 67};
    // Velocity, offset and value 18 all depend on i, so objects that came back in another order or
    // shifted by one would show. Object 2, for example, has velocity 72, offset 20 and value 1002.
    for (int i = 0; i < 4; ++i) {
      PorteeObjet o;
      InitObjet(&o, pitches[i], kTicksPerQuarter);
      o.velocity = static_cast<uint8_t>(70 + i);
      o.startOffset = static_cast<int16_t>(10 * i);
      o.display[objet_bytes::kByte17] = static_cast<uint8_t>(i + 1);
      SetObjetValue18(&o, 1000 + i);
      EXPECT_GE(AddObjet(staff, &o, i * kTicksPerQuarter), 0);
    }
    // Object 0 gets two symbols, this one with a text, a label and a place, and a plain one after
    // it. Reading must keep both and their order, as the tests look for the texts in symbol 0.
    int slot = AddObjetSymbol(staff, 0, 'c', 3, -4, kSymbolBelow);
    EXPECT_GE(slot, 0);
    ParamEffet* effect = GetObjetParamEffet(staff, 0);
    std::strcpy(reinterpret_cast<char*>(ObjetSymbolAt(effect, slot)->kindData), "dolce");
    std::strcpy(ObjetSymbolAt(effect, slot)->label, "label");
    AddObjetSymbol(staff, 0, 'n', 0, 0, 0);
    EXPECT_TRUE(AddObjetMark(staff, 1, 0, 2, 2));
    // Object 1 has an effect record of its own, so the pointer is fetched again. Using the old one
    // would put the slur and tie on object 0.
    effect = GetObjetParamEffet(staff, 1);
    // The slur and tie fields are set directly, without linked partners. Here the numbers just
    // have to survive; whether links can be followed after reading is tested further down with
    // real ones.
    effect->slur.startKey = 77;
    effect->slur.startPartner = 0;
    effect->slur.style = 2;
    effect->slur.styleExtra = 9;
    effect->tie.endKey = 12;
    effect->tie.soundingTie = 1;
    std::strcpy(effect->caption, "caption");
    effect->trillKind = 33;
    effect->trillOption = 1;

    PorteeHeader* h = GetPorteeHeader(staff);
    // Byte n holds n + 3, so neighbours differ and none is 0. A 0 would not do in bytes 32 to 34,
    // where the reader puts defaults in its place.
    for (int n = 1; n < kStaffOptionBytes; ++n) h->optionBytes[n] = static_cast<uint8_t>(n + 3);
    h->optionBytes[29] = 2;
    h->optionBytes[33] = 17;
    h->optionBytes[34] = 5;
    h->optionBytes[38] = 0;  // written only from the next version on
    // Word n holds 100 * n + 1, so word 2 is 201. Words 17 and 18 are filled here too, but their
    // places in the record go to the first and last line, so the comparison leaves them out.
    for (int n = 1; n < kStaffOptionWords; ++n) h->optionWords[n] = static_cast<int16_t>(100 * n + 1);
    h->optionWords[10] = 7;
    h->optionWords[19] = 19;
    // Flags alternate between 1 and 0, which makes a shift by one place visible.
    for (int n = 1; n < kStaffOptionFlags; ++n) h->optionFlags[n] = static_cast<uint8_t>(n % 2);
    h->optionValues[3] = 33;
    h->optionValues[4] = 4;
    h->optionValues[5] = 123456;
    for (int i = 0; i < 16; ++i) h->linesShown[i] = static_cast<uint8_t>(i * 3);
    // A negative first line shows that the number is read back with its sign.
    h->firstLine = -2;
    h->lastLine = 6;
    for (int i = 0; i < 7; ++i) h->optionFlagTable[i] = static_cast<uint8_t>(i & 1);
    h->nameFont = {kArial, 1, 14, {1, 2, 3}};
    h->nameDisplay = 3;
    h->slotDirection = 1;
    // The value must be small enough to count as a note value. A large one would be taken for
    // ticks on reading and come back changed.
    h->slotValue = 8;
    std::strcpy(h->optionText1, "text one");
    std::strcpy(h->optionText2, "text two");
    std::strcpy(h->charsetName, "Latin");
    h->neck = 4242;
    (*staff)->musicSize = 60;
    // A band of 90 points whose bottom line lies 60 below its top: 40 above
    // the lines of 20 points at size 60.
    SetImportedStaffHeight(staff, 90, 60);
    (*staff)->lyricLines = 1;
    h->groupLink = 3;
    h->webExport = 1;
    (*staff)->singing = 1;

    // The negative bottom and x offset check that these fields keep their sign.
    TexteRecord text{};
    text.start = 40320;
    text.end = 80640;
    text.top = 5;
    text.bottom = -6;
    text.xOffset[1] = -3;
    text.font = {kArial, 2, 10, {0, 0, 0}};
    text.lineKind = kTexteLyric1;
    text.extraValue = 12;
    text.owner = -2;
    // The index -1 adds a new text instead of changing one, and the staff ends up with a single
    // text.
    SetTexte(staff, -1, &text, "la");

    ChordDiagramRecord diagram{};
    diagram.chord.neckId = 9;
    diagram.chord.third = -1;
    diagram.chord.bass = 5;
    diagram.chord.octave = 4;
    std::strcpy(diagram.chord.text, "Am7");
    // The four bytes of the id all differ, so a swapped or shortened number cannot pass for the
    // right one.
    diagram.id = 0x12345678;
    // The count must reach the dot set below, which is the second one, at index 1.
    diagram.dotCount = 2;
    diagram.dots[1][2] = 9;
    Append(&h->diagrams, &(*staff)->chordDiagramCount, diagram);

    GraphicObject graphic{};
    graphic.pictureKind = 2;
    // The picture's handle is copied into the table by Append and belongs to the staff from then
    // on, so it is not disposed of here.
    graphic.picture = BytesHandle("PICT");
    graphic.resourceId = 10005;
    graphic.values6to8[1] = -3;
    std::strcpy(graphic.caption, "figure");
    Append(&h->graphics, &(*staff)->graphicCount, graphic);

    FamilyRecord family{};
    family.code = 1001;
    // Room for two strings, of which the second is filled. A reader that took the first one twice,
    // or lost its place between them, would not find 40, 41, 42 at index 1.
    family.strings = NewHandleClear(2 * sizeof(FamilyString));
    reinterpret_cast<FamilyString*>(*family.strings)[1] = {40, 41, 42};
    family.fonts[0] = {kArial, 1, 9, {7, 8, 9}};
    family.fonts[1] = family.fonts[2] = {kArial, 0, 10, {0, 0, 0}};
    family.flags[2] = family.flags[4] = 1;
    family.tuningWord1 = -1;
    std::strcpy(family.tuningName, "DADGAD");
    family.tuning[0] = {1, 2, 3, 4, {5, 6, 7, 8, 9}};
    // The header wants a handle and not the record itself. The copy takes over the strings handle
    // made above, so the local record must not release it.
    h->family = NewHandle(sizeof family);
    std::memcpy(*h->family, &family, sizeof family);

    PorteeSoundRecord sound{};
    std::strcpy(sound.name, "pizz");
    // The object and the effect lie inside the sound record by value. Both get their defaults
    // first, since the settings that follow would be lost if the order were turned round.
    InitObjetForReading(&sound.object);
    sound.object.pitch = 48;
    InitParamEffet(staff, &sound.effect);
    sound.effect.hitVolume = 80;
    sound.chordRootRule = 19;
    Append(&h->sounds, &h->soundCount, sound);

    int made = NewDynamic(staff);
    EXPECT_GE(made, 0);
    // This reference points into the staff's own table, so it must not be used after something
    // that makes the table grow, such as a further NewDynamic.
    DynamicRecord& dynamic = Dynamics(staff)[made];
    // The defaults of the kind come first; called later, this would overwrite the fields set
    // below.
    InitDynamicRecord(&dynamic, kDynamicMezzoForte);
    std::strcpy(dynamic.text, "mf");
    dynamic.font = {kArial, 0, 12, {0, 0, 0}};
    dynamic.top = 30;
    dynamic.bottom = 50;
    dynamic.unnamedValue = 90;
    dynamic.relative = 20;
    dynamic.braceFlag = 1;
    dynamic.passMask = 5;
    dynamic.anchorObjet = -1;

    ParamCurve curve{};
    curve.key = 0x566F6C75;  // 'Volu'
    curve.maximum = 127;
    std::strcpy(curve.name, "Volume");
    curve.points = NewHandle(0);
    // Both points are added in one piece, and the count is set by hand to match. The two differ in
    // all three fields.
    const ParamCurvePoint points[2] = {{0, 10, 0}, {40320, 30, 1}};
    PtrAndHand(points, curve.points, sizeof points);
    curve.pointCount = 2;
    Append(&h->curves, &h->curveCount, curve);

    // Append needs a count to raise, and a local one serves here. The header gets the table alone.
    int16_t breaks = 0;
    Append(&h->breakMarks, &breaks, BreakMark{'S', 4, 99});

    // A staff may already have its voice parameters; making new ones then would lose the old
    // handle.
    if (!(*staff)->voiceParams) (*staff)->voiceParams = NewVoiceParamsHandle();
    VoiceParams& voice = *StaffVoiceParams((*staff)->voiceParams);
    voice.language = 2;
    voice.decalageDemiTon = -5;
    // 1.5 has an exact binary form, so the test can compare it with plain equality.
    voice.clipping = 1.5f;
    // An index close to the end shows that the icon is kept to its last bytes and not just at its
    // start.
    voice.Icone[kVoiceIconBytes - 3] = 8;
    std::strcpy(voice.PhonemeSansParole, "soprano");
    voice.SingingFormantPower = 7;

    KeySignature key;
    GetPresetKey(3, 1, &key);
    ClefSpec clef;
    ClefFromCode(2, &clef);
    // A new staff already has one change, so this one, at bar 5, lands at index 1, where the tests
    // look for it. Code 2 is the F clef.
    int change = SetPorteeChange(staff, 5, &key, &clef, kChangeKey, 0, -1);
    EXPECT_GE(change, 0);
    int attached = NewPorteeParamEffet(staff);
    // The change holds the index of its effect and no pointer. That index has to lead to the right
    // effect in the copy as well, which the tests check through hitSample.
    PorteeChanges(staff)[change].attachment = static_cast<int16_t>(attached);
    PorteeParamEffet(staff, attached)->hitSample = 4;
    return staff;
  }
};

// The second writing starts from what the reader kept, so an item that was read wrongly or dropped
// changes the bytes.
TEST_F(StaffRoundTrip, WritesAgainByteForByte) {
  Portee staff = RichStaff();
  std::string first = WriteStaff(staff);
  StaffHolder read(ReadStaff(first));
  ASSERT_NE(read.staff, nullptr) << (Alerts().empty() ? "" : Alerts().back());
  std::string second = WriteStaff(read.staff);
  // The strings are compared by hand, so that a failure names the first difference instead of
  // printing two binary records.
  EXPECT_TRUE(second == first) << FirstDifference(first, second);
}

// Checks the values that equal bytes cannot vouch for: had the writer left an item out, both
// writings would lack it and still agree.
TEST_F(StaffRoundTrip, KeepsWhatTheStaffHeld) {
  Portee staff = RichStaff();
  StaffHolder read(ReadStaff(WriteStaff(staff)));
  ASSERT_NE(read.staff, nullptr);
  Portee copy = read.staff;
  char name[256];
  GetPorteeName(copy, name);
  EXPECT_STREQ(name, "Violin");
  EXPECT_STREQ((*copy)->abbreviation, "Vl.");
  EXPECT_EQ((*copy)->identifier, (*staff)->identifier);
  EXPECT_EQ((*copy)->instrument, 5);
  EXPECT_EQ((*copy)->groupRole, 2);
  ASSERT_EQ((*copy)->objectCount, 4);
  for (int i = 0; i < 4; ++i) {
    const PorteeObjet& a = Objets(staff)[i];
    const PorteeObjet& b = Objets(copy)[i];
    EXPECT_EQ(b.pitch, a.pitch);
    EXPECT_EQ(b.velocity, a.velocity);
    EXPECT_EQ(b.duration, a.duration);
    EXPECT_EQ(b.startOffset, a.startOffset);
    EXPECT_EQ(GetObjetValue18(&b), 1000 + i);
    // Whether an object has an effect record must agree, but not the record's number.
    EXPECT_EQ(b.paramIndex >= 0, a.paramIndex >= 0) << i;
  }
  const ParamEffet* effect = GetObjetParamEffet(copy, 0);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(CountParamEffetSymbolsOf(effect), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(ObjetSymbolAt(effect, 0)->kindData), "dolce");
  EXPECT_EQ(ObjetSymbolAt(effect, 0)->placement, kSymbolBelow);
  EXPECT_EQ(ObjetSymbolAt(effect, 0)->yOffset, -4);
  EXPECT_STREQ(ObjetSymbolAt(effect, 0)->label, "label");
  effect = GetObjetParamEffet(copy, 1);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->marks[0].used, 1);
  EXPECT_EQ(effect->marks[0].pitchOffset, 2);
  EXPECT_EQ(effect->slur.startKey, 77);
  EXPECT_EQ(effect->slur.style, 2);
  EXPECT_EQ(effect->slur.styleExtra, 9);
  EXPECT_EQ(effect->tie.endKey, 12);
  EXPECT_EQ(effect->tie.soundingTie, 1);
  EXPECT_EQ(effect->trillKind, 33);
  EXPECT_STREQ(effect->caption, "caption");

  const PorteeHeader* a = GetPorteeHeader(staff);
  const PorteeHeader* b = GetPorteeHeader(copy);
  // Index 0 is skipped here and in the loops below, as it was in RichStaff.
  for (int n = 1; n < kStaffOptionBytes; ++n) EXPECT_EQ(b->optionBytes[n], a->optionBytes[n]) << "byte " << n;
  // Words 17 and 18 of the record are the staff's first and last drawn line.
  for (int n = 1; n < kStaffOptionWords; ++n)
    if (n != 17 && n != 18) { EXPECT_EQ(b->optionWords[n], a->optionWords[n]) << "word " << n; }
  for (int n = 1; n < kStaffOptionFlags; ++n) EXPECT_EQ(b->optionFlags[n], a->optionFlags[n]) << "flag " << n;
  for (int n = 3; n < kStaffOptionValues; ++n) EXPECT_EQ(b->optionValues[n], a->optionValues[n]) << "value " << n;
  EXPECT_EQ(0, std::memcmp(b->linesShown, a->linesShown, 16));
  EXPECT_EQ(b->firstLine, -2);
  EXPECT_EQ(b->lastLine, 6);
  EXPECT_EQ(0, std::memcmp(b->optionFlagTable, a->optionFlagTable, 7));
  EXPECT_EQ(b->nameFont.size, 14);
  EXPECT_EQ(b->nameFont.color.blue, 3);
  EXPECT_EQ(b->slotValue, 8);
  EXPECT_STREQ(b->optionText1, "text one");
  EXPECT_STREQ(b->optionText2, "text two");
  EXPECT_STREQ(b->charsetName, "Latin");
  EXPECT_EQ(b->neck, 4242);
  EXPECT_EQ((*copy)->musicSize, 60);
  // These are the 90 and 60 that RichStaff gave to SetImportedStaffHeight. The spaces for text are
  // compared with the original staff, as their size follows from other settings.
  EXPECT_EQ((*copy)->metrics.height.nominal, 90);
  EXPECT_EQ((*copy)->metrics.bottomLine.nominal, 60);
  EXPECT_EQ((*copy)->metrics.upperText.nominal, (*staff)->metrics.upperText.nominal);
  EXPECT_EQ((*copy)->metrics.lowerText.nominal, (*staff)->metrics.lowerText.nominal);
  EXPECT_EQ(b->webExport, 1);

  ASSERT_EQ(TexteCount(copy), 1);
  const TexteRecord& text = Textes(copy)[0];
  EXPECT_EQ(text.start, 40320);
  EXPECT_EQ(text.end, 80640);
  EXPECT_EQ(text.top, 5);
  EXPECT_EQ(text.bottom, -6);
  EXPECT_EQ(text.xOffset[1], -3);
  EXPECT_EQ(text.font.size, 10);
  EXPECT_EQ(text.lineKind, kTexteLyric1);
  EXPECT_EQ(text.extraValue, 12);
  EXPECT_EQ(text.anchorObjet, -1);
  EXPECT_STREQ(TexteString(copy, 0), "la");
  ASSERT_EQ((*copy)->chordDiagramCount, 1);
  const ChordDiagramRecord& diagram = reinterpret_cast<const ChordDiagramRecord*>(*b->diagrams)[0];
  EXPECT_STREQ(diagram.chord.text, "Am7");
  EXPECT_EQ(diagram.chord.third, -1);
  EXPECT_EQ(diagram.id, 0x12345678);
  EXPECT_EQ(diagram.dots[1][2], 9);
  ASSERT_EQ((*copy)->graphicCount, 1);
  const GraphicObject& graphic = reinterpret_cast<const GraphicObject*>(*b->graphics)[0];
  // The length 4 is given because the picture's bytes have no closing zero.
  EXPECT_EQ(std::string(*graphic.picture, 4), "PICT");
  EXPECT_EQ(graphic.resourceId, 10005);
  EXPECT_STREQ(graphic.caption, "figure");
  ASSERT_NE(b->family, nullptr);
  const FamilyRecord& family = *reinterpret_cast<const FamilyRecord*>(*b->family);
  EXPECT_EQ(family.code, 1001);
  EXPECT_EQ(reinterpret_cast<const FamilyString*>(*family.strings)[1].field3, 42);
  EXPECT_EQ(family.fonts[0].color.green, 8);
  EXPECT_STREQ(family.tuningName, "DADGAD");
  EXPECT_EQ(family.tuning[0].extra[4], 9);
  ASSERT_EQ(b->soundCount, 1);
  EXPECT_EQ(reinterpret_cast<const PorteeSoundRecord*>(*b->sounds)[0].effect.hitVolume, 80);
  ASSERT_EQ(DynamicCount(copy), 1);
  const DynamicRecord& dynamic = Dynamics(copy)[0];
  EXPECT_STREQ(dynamic.text, "mf");
  EXPECT_EQ(dynamic.bottom, 50);
  EXPECT_EQ(dynamic.relative, 20);
  EXPECT_EQ(dynamic.braceFlag, 1);
  EXPECT_EQ(dynamic.passMask, 5);
  ASSERT_EQ(b->curveCount, 1);
  EXPECT_EQ(reinterpret_cast<const ParamCurve*>(*b->curves)[0].pointCount, 2);
  ASSERT_NE(b->breakMarks, nullptr);
  EXPECT_EQ(reinterpret_cast<const BreakMark*>(*b->breakMarks)[0].value, 99);
  ASSERT_NE(StaffVoiceParams((*copy)->voiceParams), nullptr);
  const VoiceParams& voice = *StaffVoiceParams((*copy)->voiceParams);
  EXPECT_EQ(voice.language, 2);
  EXPECT_EQ(voice.decalageDemiTon, -5);
  EXPECT_EQ(voice.clipping, 1.5f);
  EXPECT_EQ(voice.Icone[kVoiceIconBytes - 3], 8);
  EXPECT_STREQ(voice.PhonemeSansParole, "soprano");
  EXPECT_EQ(voice.SingingFormantPower, 7);

  ASSERT_EQ(PorteeChangeCount(copy), PorteeChangeCount(staff));
  // Index 0 is the change that a new staff starts with; RichStaff's own is the second.
  const PorteeChange& change = PorteeChanges(copy)[1];
  EXPECT_EQ(change.bar, 5);
  EXPECT_EQ(change.clef.kind, kClefF);
  EXPECT_TRUE(EqualKeys(&change.key, &PorteeChanges(staff)[1].key));
  // An attachment below 0 means none, and as an index it would reach outside the effects, so the
  // test stops here.
  ASSERT_GE(change.attachment, 0);
  EXPECT_EQ(PorteeParamEffet(copy, change.attachment)->hitSample, 4);
}

TEST_F(StaffRoundTrip, JoinsTheScoreItIsReadInto) {
  Portee staff = RichStaff();
  std::string bytes = WriteStaff(staff);
  // A staff read into a score goes to its end, so the old count is also the index of the new
  // staff.
  int before = (*score_)->porteeCount;
  Portee read = ReadStaff(bytes, kCurrentFileVersion, TICKS_PER_WHOLE, score_);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ((*score_)->porteeCount, before + 1);
  EXPECT_EQ(GetPortee(score_, before), read);
  // A staff added later gets an identifier of its own.
  (*read)->identifier = 5000;
  // Written while the staff is called 5000. Reading this record must move the score's own
  // numbering past 5000, or the next staff added could get an identifier already in use.
  std::string renamed = WriteStaff(read);
  Portee reread = ReadStaff(renamed, kCurrentFileVersion, TICKS_PER_WHOLE, score_);
  ASSERT_NE(reread, nullptr);
  EXPECT_GT((*AddPortee(score_, kPorteeNormal, 1))->identifier, 5000);
  (*read)->identifier = (*staff)->identifier;
  // The identifier is part of the record, so the original one had to be put back before the bytes
  // could match the first writing.
  std::string again = WriteStaff(read);
  EXPECT_TRUE(again == bytes) << FirstDifference(bytes, again);
}

// Ties and slurs are found again through the objects that own their
// effect records: a staff read back must know its records' owners, or a
// tied note is struck again when it is played.
TEST_F(StaffRoundTrip, LinksAreFoundAgainAfterReading) {
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  ASSERT_NE(staff, nullptr);
  for (int i = 0; i < 4; ++i) {
    PorteeObjet o;
    InitObjet(&o, 60 + i, kTicksPerQuarter);
    ASSERT_GE(AddObjet(staff, &o, i * kTicksPerQuarter), 0);
  }
  // The tie's records come first, so records and objects differ in order.
  ASSERT_TRUE(TieObjets(staff, 2, staff, 3));
  ASSERT_TRUE(LinkObjets(staff, 0, staff, 1, kSlurSlot));
  // The key is what the search in the copy goes by, so the test needs a real one, above 0, to mean
  // anything.
  const int32_t slur = GetObjetLiaisonStartKey(staff, 0, nullptr, kSlurSlot);
  ASSERT_GT(slur, 0);
  Portee read = ReadStaff(WriteStaff(staff), kCurrentFileVersion, TICKS_PER_WHOLE, score_);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(IsTiedFromPrevious(read, 3));
  EXPECT_TRUE(IsTiedToNext(read, 2));
  // Object 1 ends the slur, and a slur must not count as a tie, or the note would not be struck.
  EXPECT_FALSE(IsTiedFromPrevious(read, 1));
  // The original staff is in the same score with the same key, so the search has to stay within
  // the staff it is given. The slur starts at object 0 and ends at object 1.
  EXPECT_EQ(FindLinkedObjet(read, slur, nullptr, kSlurSlot), 0);
  EXPECT_EQ(FindLinkedObjetEnd(read, slur, nullptr, kSlurSlot), 1);
}

// 40000 is above 32767, the largest signed 16-bit count. The record then holds 0xFFFF followed by
// the count in 32 bits.
TEST_F(StaffRoundTrip, CountsBeyondSixteenBitsTakeTheLongForm) {
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  PorteeObjet note;
  InitObjet(&note, 60, 2520);
  // Appended at the end one after the other, as a file fills a staff.
  for (int i = 0; i < 40000; ++i) ASSERT_GE(AddObjet(staff, &note, i * 2520), 0) << i;
  std::string bytes = WriteStaff(staff);
  // 40000 is 0x9C40, written high byte first. The length 6 is needed because the pattern has zeros
  // inside, where a plain literal would end.
  EXPECT_NE(bytes.find(std::string("\xFF\xFF\x00\x00\x9C\x40", 6)), std::string::npos);
  StaffHolder read(ReadStaff(bytes));
  ASSERT_NE(read.staff, nullptr);
  EXPECT_EQ((*read.staff)->objectCount, 40000);
  EXPECT_EQ(WriteStaff(read.staff), bytes);
}

// A staff read back with no notes but a text, a chord diagram or a graphic
// is not empty: its score counts these items where it decides which staves
// to drop.
TEST_F(StaffRoundTrip, StavesHoldingOnlyAttachedItemsAreNotEmpty) {
  enum Item { kText, kDiagram, kGraphic };
  // One kind of item at a time, since a staff with two of them would pass even if one were not
  // counted.
  for (Item item : {kText, kDiagram, kGraphic}) {
    Portee staff = AddPortee(score_, kPorteeNormal, 1);
    ASSERT_NE(staff, nullptr);
    PorteeHeader* h = GetPorteeHeader(staff);
    if (item == kText) {
      TexteRecord text{};
      text.owner = -2;
      SetTexte(staff, -1, &text, "dolce");
    } else if (item == kDiagram) {
      ChordDiagramRecord diagram{};
      diagram.chord.octave = 4;
      Append(&h->diagrams, &(*staff)->chordDiagramCount, diagram);
    } else {
      GraphicObject graphic{};
      Append(&h->graphics, &(*staff)->graphicCount, graphic);
    }
    // The bytes are taken before the staff is deleted. With the score empty again, the one staff
    // left at the end can only be the one read back.
    std::string bytes = WriteStaff(staff);
    DeletePortee(score_, (*staff)->index);
    ASSERT_EQ((*score_)->porteeCount, 0);
    Portee read = ReadStaff(bytes, kCurrentFileVersion, TICKS_PER_WHOLE, score_);
    ASSERT_NE(read, nullptr) << item;
    // The call under test: it drops staves that the score counts as empty, so a reader that failed
    // to report the item would lose the staff here.
    DeleteEmptyPortees(score_);
    EXPECT_EQ((*score_)->porteeCount, 1) << item;
    while ((*score_)->porteeCount > 0) DeletePortee(score_, 0);
  }
}

// The staff does have a chord list, but the current version must not write it. The last 29 bytes
// of the record show this: 3 with the flag and two option bytes, then 26 zeros.
TEST_F(StaffRoundTrip, TailHoldsNoChordListAtTheCurrentVersion) {
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  PorteeHeader* h = GetPorteeHeader(staff);
  h->optionBytes[39] = 0x39;
  h->optionBytes[40] = 0x40;
  ChordDiagramDef chord{};
  std::strcpy(chord.chord.text, "C");
  Append(&h->chordRecords, &h->chordRecordCount, chord);
  std::string bytes = WriteStaff(staff);
  // Chord-list flag 0, option bytes 39 and 40, then 26 zero bytes.
  std::string tail = std::string("\x00\x39\x40", 3) + std::string(26, '\0');
  // Without this check a record shorter than the tail would make the subtraction below wrap round
  // to a huge position.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

// The same kind of list as above, now written at 0x9701, where the list and option byte 38 are
// part of the record. The version has to be given to the writer and the reader alike.
TEST_F(StaffRoundTrip, ChordListsTravelFromTheNextVersionOn) {
  Portee staff = AddPortee(score_, kPorteeNormal, 1);
  PorteeHeader* h = GetPorteeHeader(staff);
  h->optionBytes[38] = 38;
  ChordDiagramDef chord{};
  chord.chord.octave = 4;
  std::strcpy(chord.chord.text, "G7");
  // One dot is counted and set, at index 0, so the dot compared below is among those the count
  // covers.
  chord.dotCount = 1;
  chord.dots[0][1] = 5;
  Append(&h->chordRecords, &h->chordRecordCount, chord);
  std::string bytes = WriteStaff(staff, 0x9701);
  StaffHolder read(ReadStaff(bytes, 0x9701));
  ASSERT_NE(read.staff, nullptr);
  const PorteeHeader* b = GetPorteeHeader(read.staff);
  EXPECT_EQ(b->optionBytes[38], 38);
  ASSERT_EQ(b->chordRecordCount, 1);
  EXPECT_STREQ(reinterpret_cast<const ChordDiagramDef*>(*b->chordRecords)[0].chord.text, "G7");
  EXPECT_EQ(reinterpret_cast<const ChordDiagramDef*>(*b->chordRecords)[0].dots[0][1], 5);
  EXPECT_EQ(WriteStaff(read.staff, 0x9701), bytes);
}

}  // namespace staff_record_round_trip

namespace staff_record_round_trip {

using namespace staff_records;

// An empty fixture, which gives the test below a suite name of its own with the same score set up.
class StaffRecordLimits : public StaffRecordTest {};

// The staff is first written without an error, so that the later failure can come only from the
// stream and not from the staff.
TEST_F(StaffRecordLimits, AFailedWriteSaysSo) {
  Portee plain = AddPortee(score_, kPorteeNormal, 1);
  gWriteFileVersion = kCurrentFileVersion;
  memory_stream::BeginWriting();
  EXPECT_TRUE(WritePortee(plain));
  memory_stream::End();
  memory_stream::BeginWriting();
  // Set after the stream is opened and before the write, as when a disk fails midway. WritePortee
  // has to pass the failure on through its result.
  gEngineStream.writeError = 1;
  EXPECT_FALSE(WritePortee(plain));
  memory_stream::End();
  // The stream is a global, so an error left standing would make later tests in the same run fail.
  gEngineStream.writeError = 0;
}

}  // namespace staff_record_round_trip
