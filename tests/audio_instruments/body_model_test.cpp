// The body of a modelled instrument: the gain curve from the equalizer and
// the spectrum, the standard parameters of a simplified body from its
// "Bodies" file, the tables and impulse of a preparation, the slap table,
// and bodies a hostile preset may hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/virtual/body_model.h"
#include "audio/instruments/virtual/chunk_files.h"
#include "audio/instruments/virtual/virtual_instrument_chunks.h"
#include "tests/toolbox_core/files_test_support.h"

namespace body_model_test {

// Builds instrument bodies by hand, prepares them and checks each stage: the gain curve, the five
// standard equalizer points, the gain and envelope tables, the impulse, and the slap table that
// mixes in that impulse. SetEqualizer and SetSpectrum give a body heap tables it then owns, and
// the small holder structs free them at scope end. PrepareBody has to run before BuildSlapTable.
// Tests of simplified bodies first redirect the global Guitars folder to a scratch one. Expected
// gains are listed before the fifth power that the curve applies, which Pow5 adds.
float Pow5(float g) { return g * g * g * g * g; }

// Points are frequency and gain pairs, so {0, 0, 1000, 1} sets nbeq to 2. An earlier table is
// disposed first, so the helper may be called again on the same body.
void SetEqualizer(BodyModel* body, const std::vector<float>& points) {
  if (body->equalizer) DisposePtr(body->equalizer);
  // The 4 spare bytes keep the request above zero, so "no points" is tested with a real table and
  // a count of 0.
  body->equalizer = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(points.size() * sizeof(float) + 4)));
  if (!points.empty()) std::memcpy(body->equalizer, points.data(), points.size() * sizeof(float));
  body->nbeq = static_cast<int16_t>(points.size() / 2);
}

// Works like SetEqualizer, but the stored count is the number of values, not of pairs.
void SetSpectrum(BodyModel* body, const std::vector<float>& values) {
  if (body->IRSpectrum) DisposePtr(body->IRSpectrum);
  body->IRSpectrum = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(values.size() * sizeof(float) + 4)));
  if (!values.empty()) std::memcpy(body->IRSpectrum, values.data(), values.size() * sizeof(float));
  body->IRSpectrumsize = static_cast<int32_t>(values.size());
}

// A cleared body prepared at 44100 Hz unless told otherwise.
struct Body {
  BodyModel body{};
  Body() { body.preparedRate = 44100.0f; }
  // Runs on each way out of a test, a failed ASSERT included, so the tables aren't leaked.
  ~Body() { FreeBodyTables(&body); }
  BodyModel* operator->() { return &body; }
};

// The standard points of a body with scale 1, thickness 1 (f = 0.5) and a
// full aperture of type 1.
const std::vector<float> kStandardPoints = {0.0f,       0.0f,     78.0f, 0.5f,     5000.0f,
                                            0.6666667f, 15000.0f, 0.5f,  22000.0f, 0.0f};

// The "Bodies" folder of a scratch "Guitars" folder stands for the
// program's while a test runs.
struct BodiesFolder {
  ScratchFolder scratch;
  // Initialised before the constructor body runs, so it holds the real folder and not the scratch
  // one.
  int32_t savedGuitars = gProgramFolders.guitars;
  BodiesFolder() {
    scratch.MakeFolder("Guitars/Bodies");
    // The steps below change the current folder to reach Guitars and read its id; PopPath then
    // restores it, so only the global stays changed.
    PushPath();
    int32_t root = 0;
    GetCurrentFolder(nullptr, nullptr, &root);
    SetCurrentFolderName(kLayerVolume, root, "Guitars");
    GetCurrentFolder(nullptr, nullptr, &gProgramFolders.guitars);
    PopPath();
  }
  // Runs before the scratch member is destroyed, so the global doesn't go on naming a folder that
  // is gone.
  ~BodiesFolder() { gProgramFolders.guitars = savedGuitars; }
  // The stored count is separate from the values, so a test can write a file whose count doesn't
  // match its data, as "Huge" does with one value.
  void WriteSpectrum(const std::string& name, const std::vector<float>& values, int32_t storedSize) const {
    ChunkWriter* w = NewChunkWriter();
    const int32_t spec = OpenChunk(w, "SPEC", 0);
    WriteNamedLong(w, "IRSpectrumsize", storedSize);
    if (!values.empty()) WriteNamedValue(w, "IRSpectrum", kChunkFloat, static_cast<int32_t>(values.size()), values.data());
    // The chunk is closed before the bytes are taken, and they are copied into a string before the
    // writer that holds them is disposed.
    CloseChunk(w, spec);
    scratch.Write("Guitars/Bodies/" + name + "_IR.dat",
                  std::string(reinterpret_cast<const char*>(ChunkWriterBytes(w)), static_cast<size_t>(w->used)));
    DisposeChunkWriter(w);
  }
};

// ---- The gain curve ----

TEST(BodyGainAt, FollowsTheEqualizerPoints) {
  struct Case {
    const char* what;
    std::vector<float> points;
    float frequency;
    float gain;  // before the fifth power
  };
  // Gains run linearly between points, with (0, 0) assumed before the first and (22050, 0) after
  // the last. From (50, 1), 11050 Hz is halfway to 22050 and gives 0.5. With points out of order,
  // 1500 Hz meets 2000 first and lies at three quarters of the way from 0, so the point at 1000 is
  // not reached.
  const Case cases[] = {
      {"between two points", {0, 0, 1000, 1}, 250, 0.25f},
      {"on a point", {0, 0, 1000, 0.8f, 2000, 0.4f}, 1000, 0.8f},
      {"past the last point, towards 22050 Hz", {0, 0, 50, 1}, 11050, 0.5f},
      {"at 22050 Hz", {0, 1, 20000, 1}, 22050, 0.0f},
      {"above 22050 Hz", {0, 1, 20000, 1}, 40000, 0.0f},
      {"below the first point, from 0 Hz", {1000, 1}, 500, 0.5f},
      {"two points at one frequency: the later", {0, 0, 1000, 0.2f, 1000, 0.8f, 2000, 0.8f}, 1000, 0.8f},
      {"just below a doubled point", {0, 0, 1000, 0.2f, 1000, 0.8f}, 500, 0.1f},
      {"out of order: stops at the first point above", {0, 0, 2000, 1, 1000, 0.5f}, 1500, 0.75f},
      {"no points", {}, 1000, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    SetEqualizer(&b.body, c.points);
    EXPECT_NEAR(BodyGainAt(&b.body, c.frequency), Pow5(c.gain), 1e-6f);
  }
}

TEST(BodyGainAt, AStandardBodyRisesFromZeroToItsSecondPointAndEndsAtZero) {
  Body b;
  SetEqualizer(&b.body, kStandardPoints);
  EXPECT_EQ(BodyGainAt(&b.body, 0.0f), 0.0f);
  float previous = 0.0f;
  // The strict rise must hold from the first step, where the gain is tiny: 0.5 * 5 / 78 = 0.032,
  // whose fifth power is about 3.4e-8.
  for (float f = 5.0f; f <= 78.0f; f += 5.0f) {
    const float g = BodyGainAt(&b.body, f);
    EXPECT_GT(g, previous) << f;
    previous = g;
  }
  EXPECT_NEAR(BodyGainAt(&b.body, 78.0f), Pow5(0.5f), 1e-6f);
  for (float f : {22000.0f, 22050.0f, 30000.0f}) EXPECT_EQ(BodyGainAt(&b.body, f), 0.0f) << f;
}

TEST(BodyGainAt, SharpnessShapesTheSpectrum) {
  struct Case {
    float sharpness;
    float exponent;
  };
  // Above 1 the exponent is the square root of the sharpness, so 4 gives 2; below 1 it is the
  // square, so 0.5 gives 0.25. Sharpness 0 gives exponent 0, which turns each bin into 1.
  const Case cases[] = {{1.0f, 1.0f}, {4.0f, 2.0f}, {0.5f, 0.25f}, {0.0f, 0.0f}};
  const std::vector<float> spectrum = {0.9f, 0.5f, 0.25f, 0.7f, 0.1f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sharpness);
    Body b;
    // One to the fifth power is 1, so the result shows the spectrum alone. The last point lies
    // past 22050 Hz because the curve would otherwise fall towards 0 there.
    SetEqualizer(&b.body, {0, 1, 30000, 1});  // flat 1 up to past the spectrum's top
    SetSpectrum(&b.body, spectrum);
    b->IRSharpness = c.sharpness;
    // Five values: bin i stands for i x 44100 / 8 Hz.
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(BodyGainAt(&b.body, static_cast<float>(i) * 5512.5f), std::pow(spectrum[static_cast<size_t>(i)], c.exponent), 1e-6f) << i;
    // Rounded to the nearest bin, the top bin past 22050 Hz.
    EXPECT_NEAR(BodyGainAt(&b.body, 5512.5f * 1.4f), std::pow(spectrum[1], c.exponent), 1e-6f);
    EXPECT_NEAR(BodyGainAt(&b.body, 5512.5f * 1.6f), std::pow(spectrum[2], c.exponent), 1e-6f);
    // 26000 / 5512.5 is 4.7, which would round to bin 5; the index must stop at 4, the last value.
    EXPECT_NEAR(BodyGainAt(&b.body, 26000.0f), std::pow(spectrum[4], c.exponent), 1e-6f);
  }
}

// ---- Simplified bodies ----

TEST(VIBodyApplyStdParams, ReadsTheSpectrumAndMakesTheFivePoints) {
  struct Case {
    const char* what;
    int32_t apertureType;
    float apertureScale, scale, thickness;
    float points[10];
  };
  // The points are frequency and gain pairs. The aperture type moves the third point, to 1000 Hz
  // for type 0 and 5000 Hz for type 1, and sets its gain. An unknown type still succeeds, but with
  // gain 0 there and one report.
  const Case cases[] = {
      {"type 0", 0, 1.0f, 1.0f, 1.0f, {0, 0, 78, 0.5f, 1000, 0.5f, 15000, 0.5f, 22000, 0}},
      {"type 1", 1, 1.0f, 1.0f, 1.0f, {0, 0, 78, 0.5f, 5000, 0.6666667f, 15000, 0.5f, 22000, 0}},
      {"a small body: 900 Hz at most", 0, 0.0f, 0.2f, 1.0f, {0, 0, 900, 0, 1000, 0, 15000, 0, 22000, 0}},
      {"a large aperture: gains at most 1", 1, 2.0f, 4.0f, 1.0f, {0, 0, 71, 0.625f, 5000, 1, 15000, 1, 22000, 0}},
      {"another aperture type: point 3 at 0", 2, 1.0f, 1.0f, 1.0f, {0, 0, 78, 0.5f, 5000, 0, 15000, 0.5f, 22000, 0}},
  };
  BodiesFolder folder;
  folder.WriteSpectrum("Parlour", {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.5f, 0.5f, 0.5f, 0.5f}, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportSink sink;
    Body b;
    std::strcpy(b->name, "Parlour");
    b->apertureType = c.apertureType;
    b->apertureScale = c.apertureScale;
    b->scale = c.scale;
    b->thickness = c.thickness;
    // An ASSERT, because the checks below read the spectrum and equalizer this call makes.
    ASSERT_TRUE(VIBodyApplyStdParams(&b.body));
    ASSERT_EQ(b->IRSpectrumsize, 9);
    EXPECT_EQ(b->IRSpectrum[1], 0.5f);
    EXPECT_FLOAT_EQ(b->IRSharpness, 1.0f);
    ASSERT_EQ(b->nbeq, 5);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(b->equalizer[i], c.points[i], 1e-5f) << i;
    EXPECT_EQ(ReportSink::reports().size(), c.apertureType > 1 ? 1u : 0u);
  }
}

TEST(VIBodyApplyStdParams, SharpnessFollowsTheThickness) {
  BodiesFolder folder;
  // A file with a count of 0 and no values is valid: the call succeeds, so the sharpness can be
  // checked on its own.
  folder.WriteSpectrum("Jumbo", {}, 0);
  for (float thickness : {0.5f, 1.0f, 3.0f}) {
    Body b;
    std::strcpy(b->name, "Jumbo");
    b->scale = 1.0f;
    b->thickness = thickness;
    ASSERT_TRUE(VIBodyApplyStdParams(&b.body));
    // Thickness 0.5 gives 0.95, 1 gives 1 and 3 gives 1.2.
    EXPECT_FLOAT_EQ(b->IRSharpness, (thickness - 1.0f) * 0.1f + 1.0f);
    EXPECT_EQ(b->IRSpectrumsize, 0);  // a file without spectrum values
  }
}

TEST(VIBodyApplyStdParams, FailsWithoutAUsableFile) {
  struct Case {
    const char* what;
    const char* name;
  };
  const Case cases[] = {
      {"missing file", "Archtop"},
      {"a name that leaves the folder", "../Outside"},
      {"an empty name", ""},
      {"a spectrum past the limit", "Huge"},
  };
  BodiesFolder folder;
  // Placed where "../Outside" would lead from the Bodies folder, so that name points at a file
  // that exists.
  folder.scratch.Write("Guitars/Outside_IR.dat", "");
  // The count is one past the limit while only one value is stored, so the count alone has to
  // cause the refusal.
  folder.WriteSpectrum("Huge", {1.0f}, kMostSpectrumValues + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportSink sink;
    Body b;
    std::strcpy(b->name, c.name);
    // The body starts with a spectrum, so the size of 0 checked below shows that a failure drops
    // it, while the stored equalizer is kept.
    SetSpectrum(&b.body, {1.0f, 1.0f, 1.0f});
    SetEqualizer(&b.body, {0, 1});
    EXPECT_FALSE(VIBodyApplyStdParams(&b.body));
    EXPECT_EQ(b->IRSpectrumsize, 0);
    EXPECT_EQ(b->nbeq, 1);  // the stored equalizer stays
  }
}

TEST(VIBodyApplyStdParams, DamagedSpectrumFilesLeaveAPlayableBody) {
  BodiesFolder folder;
  folder.WriteSpectrum("Whole", std::vector<float>(65, 0.5f), 65);
  const std::string whole = folder.scratch.Read("Guitars/Bodies/Whole_IR.dat");
  // Ensures the cuts below fall where their names say, and that there is something to cut.
  ASSERT_GT(whole.size(), 40u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string flipped = whole;
  // Changes every seventh byte from the first on, so headers, names and values can all be hit.
  for (size_t i = 0; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  const Case cases[] = {
      {"empty", ""},
      {"cut in the chunk header", whole.substr(0, 6)},
      {"cut in the values", whole.substr(0, whole.size() / 2)},
      {"one byte short", whole.substr(0, whole.size() - 1)},
      {"bytes changed", flipped},
      {"not a chunk file", std::string(300, '\xFF')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportSink sink;
    folder.scratch.Write("Guitars/Bodies/Damaged_IR.dat", c.bytes);
    Body b;
    b->isSimplifiedBody = 1;
    std::strcpy(b->name, "Damaged");
    b->scale = 1.0f;
    b->thickness = 1.0f;
    // PrepareBody must succeed whatever the file holds; a body with an unusable spectrum is still
    // prepared, and each impulse value must be finite.
    ASSERT_TRUE(PrepareBody(&b.body));
    EXPECT_GE(b->impulseLength, 0);
    for (int32_t i = 0; i < b->impulseLength; ++i) ASSERT_TRUE(std::isfinite(b->impulse[i])) << i;
  }
}

TEST(PrepareBody, AMissingBodiesFileMakesTheBodyNonSimplified) {
  BodiesFolder folder;
  Body b;
  b->isSimplifiedBody = 1;
  std::strcpy(b->name, "Nowhere");
  SetEqualizer(&b.body, kStandardPoints);
  // The missing file clears isSimplifiedBody instead of failing, and preparation goes on with the
  // equalizer set above and the default table size.
  ASSERT_TRUE(PrepareBody(&b.body));
  EXPECT_EQ(b->isSimplifiedBody, 0);
  EXPECT_EQ(b->tableSize, kDefaultBodyTableSize);
  EXPECT_EQ(b->nbeq, 5);  // its own equalizer was used
}

TEST(PrepareBody, ASimplifiedBodyPlaysItsSpectrumFile) {
  BodiesFolder folder;
  std::vector<float> spectrum(257, 1.0f);
  folder.WriteSpectrum("Parlour", spectrum, 257);
  Body b;
  b->isSimplifiedBody = 1;
  std::strcpy(b->name, "Parlour");
  b->scale = 1.0f;
  b->thickness = 1.0f;
  b->apertureScale = 1.0f;
  ASSERT_TRUE(PrepareBody(&b.body));
  EXPECT_EQ(b->isSimplifiedBody, 1);
  EXPECT_EQ(b->tableSize, 257);
  // The impulse has one sample fewer than the table at 44100 Hz: 257 values give 256.
  EXPECT_EQ(b->impulseLength, 256);
}

// ---- Tables and impulse ----

TEST(PrepareBody, TheTablesOfAStandardBodyWithoutSpectrum) {
  Body b;
  SetEqualizer(&b.body, kStandardPoints);
  ASSERT_TRUE(PrepareBody(&b.body));
  const int32_t n = b->tableSize;
  // The fixed indices used below, such as 8174, hold only for this table size.
  ASSERT_EQ(n, kDefaultBodyTableSize);
  const float* gain = b->gainTable;
  const float* envelope = b->envelopeTable;
  // The curve is already above 0 at 5 Hz, so these zeros are set by the table itself: entries 1
  // and 2 stand for about 2.7 and 5.4 Hz.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gain[i], 0.0f) << i;
  float highest = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    highest = std::max(highest, gain[i]);
    // The envelope covers the gain and doesn't rise with frequency, so each entry bounds the gain
    // there and at all higher frequencies.
    EXPECT_GE(envelope[i], gain[i]) << i;
    if (i + 1 < n) {
      EXPECT_GE(envelope[i], envelope[i + 1]) << i;
    }
  }
  // The curve itself tops out near 0.6666667 to the fifth power, about 0.13, so a highest entry of
  // 1 shows that the table is scaled.
  EXPECT_FLOAT_EQ(highest, 1.0f);
  // Entry i stands for i x 44100 / 16384 Hz: 0 at 22000 Hz and above.
  for (int32_t i = 8174; i < n; ++i) EXPECT_EQ(gain[i], 0.0f) << i;
  // Rising from the fourth entry (16 Hz) to the second point at 78 Hz.
  for (int32_t i = 3; i < 28; ++i) EXPECT_LT(gain[i], gain[i + 1]) << i;
}

TEST(BuildBodyImpulse, LengthFollowsTheRate) {
  struct Case {
    float rate;
    int32_t length;
  };
  // The length is 8192 * rate / 44100 with the fraction dropped: 96000 Hz gives 17832.9 and so
  // 17832, not 17833.
  const Case cases[] = {{44100.0f, 8192}, {22050.0f, 4096}, {48000.0f, 8916}, {96000.0f, 17832}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Body b;
    SetEqualizer(&b.body, kStandardPoints);
    b->preparedRate = c.rate;
    ASSERT_TRUE(PrepareBody(&b.body));
    EXPECT_EQ(b->impulseLength, c.length);
  }
}

TEST(BuildBodyImpulse, TheSameBodyGivesTheSameImpulse) {
  Body a, b;
  for (Body* body : {&a, &b}) {
    SetEqualizer(&body->body, kStandardPoints);
    ASSERT_TRUE(PrepareBody(&body->body));
  }
  // Another body prepared between the two changes nothing.
  Body other;
  SetEqualizer(&other.body, {0, 1});
  ASSERT_TRUE(PrepareBody(&other.body));
  // Prepares b a second time, so the comparison also shows that preparing a body again leaves no
  // trace of its first tables.
  ASSERT_TRUE(PrepareBody(&b.body));
  // Must hold before memcmp, which reads the length of a from both impulses.
  ASSERT_EQ(a->impulseLength, b->impulseLength);
  EXPECT_EQ(std::memcmp(a->impulse, b->impulse, static_cast<size_t>(a->impulseLength) * sizeof(float)), 0);
  EXPECT_EQ(a->impulsePeak, b->impulsePeak);
  EXPECT_EQ(a->impulseOnset, b->impulseOnset);
}

TEST(BuildBodyImpulse, PeakAndOnset) {
  // Spectrum sizes a preset may hold, the odd ones included.
  for (int32_t size : {0, 3, 5, 17, 100, 1025}) {
    SCOPED_TRACE(size);
    Body b;
    SetEqualizer(&b.body, kStandardPoints);
    if (size > 0) SetSpectrum(&b.body, std::vector<float>(static_cast<size_t>(size), 1.0f));
    ASSERT_TRUE(PrepareBody(&b.body));
    const float* s = b->impulse;
    const int32_t length = b->impulseLength;
    const int32_t peak = b->impulsePeak, onset = b->impulseOnset;
    EXPECT_GE(onset, 0);
    // The peak may be negative when the impulse is too short to search, hence the max with 0.
    EXPECT_LE(onset, std::max(peak, 0));
    // The peak is looked for up to length / 2 - 2. Size 3 gives a length of 2 and no such index;
    // size 5 gives 4, which leaves index 0 only.
    if (length / 2 < 2) continue;
    EXPECT_LE(peak, length / 2 - 2);
    if (std::fabs(s[peak]) == 0.0f) continue;  // a silent table
    EXPECT_FLOAT_EQ(std::fabs(s[peak]), 1.0f);
    for (int32_t i = 0; i <= length / 2 - 2; ++i) EXPECT_LE(std::fabs(s[i]), 1.0f) << i;
    // The onset is the last point before the peak where the impulse is zero or has the other sign,
    // so all samples in between share the sign of the peak.
    for (int32_t i = onset + 1; i < peak; ++i) EXPECT_GT(s[i] * s[peak], 0.0f) << i;
    // At onset 0 the search ended at the start of the impulse, so no sign change is required
    // there.
    if (onset > 0) {
      EXPECT_LE(s[onset] * s[peak], 0.0f);
    }
  }
}

TEST(PrepareBody, RefusesARateItCannotPrepareFor) {
  // NAN fails every ordered comparison, so a plain test for rate <= 0 would let it through. 1e9
  // would ask for about 186 million impulse samples.
  for (float rate : {0.0f, -44100.0f, NAN, 1e9f}) {
    SCOPED_TRACE(rate);
    ReportSink sink;
    Body b;
    SetEqualizer(&b.body, kStandardPoints);
    b->preparedRate = rate;
    EXPECT_FALSE(PrepareBody(&b.body));
    EXPECT_EQ(ReportSink::reports().size(), 1u);
    EXPECT_EQ(b->impulse, nullptr);
    EXPECT_EQ(b->impulseLength, 0);
  }
}

TEST(PrepareBody, HostileBodiesPrepareWithoutHarm) {
  struct Case {
    const char* what;
    int32_t spectrumSize;
    std::vector<float> points;
    int32_t impulseLength;
  };
  // With a spectrum the impulse length is the value count less one: 3 gives 2 and 1 gives 0. The
  // 65543 values make a length that doesn't fit 16 bits, so it must not be cut to them.
  const Case cases[] = {
      {"no spectrum values", 0, {0, 0, 100, 1, 22000, 0}, 8192},
      {"three values", 3, {0, 0, 100, 1, 22000, 0}, 2},
      {"one value", 1, {0, 1}, 0},
      {"2^16 + 7 values", 65543, {0, 0, 100, 1, 22000, 0}, 65542},
      {"points out of order", 0, {5000, 1, 100, 0.5f, 20000, 0.2f, 0, 1}, 8192},
      {"all points at one frequency", 0, {1000, 0.1f, 1000, 0.9f, 1000, 0.5f}, 8192},
      {"points past 22050 Hz", 0, {0, 1, 40000, 1}, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b;
    SetEqualizer(&b.body, c.points);
    if (c.spectrumSize > 0) SetSpectrum(&b.body, std::vector<float>(static_cast<size_t>(c.spectrumSize), 0.5f));
    ASSERT_TRUE(PrepareBody(&b.body));
    EXPECT_EQ(b->impulseLength, c.impulseLength);
    for (int32_t i = 0; i < b->impulseLength; ++i) ASSERT_TRUE(std::isfinite(b->impulse[i])) << i;
    EXPECT_GE(b->impulseOnset, 0);
  }
}

// ---- Slap table ----

struct Instrument {
  VirtualInstrument* v = NewVirtualInstrument();
  ~Instrument() { DisposeVirtualInstrument(v); }
};

TEST(BuildSlapTable, SizeIsASixteenBitValueCutToTheImpulse) {
  struct Case {
    int32_t slapsize;
    int32_t length;
  };
  // Only the low 16 bits of slapsize count, read as a signed number. 70000 - 65536 gives 4464,
  // while 1000000 leaves 16960, which is then cut to the 8192 impulse samples. Zero or less gives
  // no table.
  const Case cases[] = {{256, 256}, {8192, 8192}, {9000, 8192}, {1000000, 8192}, {0, 0}, {-5, 0}, {70000, 4464}};
  Instrument instrument;
  SetEqualizer(&instrument.v->body, kStandardPoints);
  instrument.v->body.preparedRate = 44100.0f;
  ASSERT_TRUE(PrepareBody(&instrument.v->body));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slapsize);
    instrument.v->playing.slapsize = c.slapsize;
    instrument.v->playing.slappower = 0.5f;
    instrument.v->playing.slapsharpness = 0.3f;
    // The same instrument is used for all cases, so each call must replace the table of the one
    // before, and sizes 0 and -5 must leave a null pointer.
    ASSERT_TRUE(BuildSlapTable(instrument.v));
    EXPECT_EQ(instrument.v->body.slapLength, c.length);
    EXPECT_EQ(instrument.v->body.slapTable == nullptr, c.length == 0);
  }
}

TEST(BuildSlapTable, WithoutSharpnessASineArchAndTheRisingImpulse) {
  Instrument instrument;
  BodyModel& body = instrument.v->body;
  SetEqualizer(&body, kStandardPoints);
  body.preparedRate = 44100.0f;
  ASSERT_TRUE(PrepareBody(&body));
  instrument.v->playing.slapsize = 100;
  instrument.v->playing.slappower = 0.8f;
  instrument.v->playing.slapsharpness = 0.0f;
  ASSERT_TRUE(BuildSlapTable(instrument.v));
  ASSERT_EQ(body.slapLength, 100);
  for (int i = 0; i < 100; ++i) {
    // At i = 50 the arch is at its top, 0.8, and the impulse has weight 2 * 50 / 100 = 1. The
    // short 3.1415 is needed: full pi would shift values near i = 99 by about 7e-5, far over the
    // tolerance of 1e-6.
    const float expected = std::sin(static_cast<float>(i) * 3.1415f / 100.0f) * 0.8f +
                           body.impulse[i] * 2.0f * static_cast<float>(i) / 100.0f;
    EXPECT_NEAR(body.slapTable[i], expected, 1e-6f) << i;
  }
  // With sharpness the noise adds at most sharpness x (count - i) / count.
  instrument.v->playing.slapsharpness = 0.5f;
  ASSERT_TRUE(BuildSlapTable(instrument.v));
  for (int i = 0; i < 100; ++i) {
    // Sharpness also shifts the start of the arch: 0.5 * 3.1415 * 0.5 is 0.785 radians, so the
    // table begins near 0.57 instead of 0. The noise can't be predicted, so only its range is
    // checked, from 0.5 at i = 0 down to 0.005 at i = 99.
    const float base = std::sin(static_cast<float>(i) * 3.1415f / 100.0f + 0.5f * 3.1415f * 0.5f) * 0.8f +
                       body.impulse[i] * 2.0f * static_cast<float>(i) / 100.0f;
    EXPECT_GE(body.slapTable[i], base - 1e-6f) << i;
    EXPECT_LE(body.slapTable[i], base + 0.5f * static_cast<float>(100 - i) / 100.0f + 1e-6f) << i;
  }
}

TEST(FreeBodyTables, FreesEveryTableAndZeroesTheLengths) {
  Instrument instrument;
  BodyModel& body = instrument.v->body;
  SetEqualizer(&body, kStandardPoints);
  // 33 values make a 32-sample impulse, long enough for the 10 slap samples, so each table exists
  // before the call that frees them.
  SetSpectrum(&body, std::vector<float>(33, 1.0f));
  body.preparedRate = 44100.0f;
  instrument.v->playing.slapsize = 10;
  ASSERT_TRUE(PrepareBody(&body));
  ASSERT_TRUE(BuildSlapTable(instrument.v));
  FreeBodyTables(&body);
  EXPECT_EQ(body.IRSpectrum, nullptr);
  EXPECT_EQ(body.equalizer, nullptr);
  EXPECT_EQ(body.gainTable, nullptr);
  EXPECT_EQ(body.envelopeTable, nullptr);
  EXPECT_EQ(body.impulse, nullptr);
  EXPECT_EQ(body.slapTable, nullptr);
  EXPECT_EQ(body.impulseLength, 0);
  EXPECT_EQ(body.slapLength, 0);
}

}  // namespace body_model_test
