// Samples and templates from files are untrusted: what does not fit its
// handle gives null and a message, and a seeded loop of damaged samples and
// templates runs clean under the sanitizers.
#include <functional>
#include <random>

#include "audio/instruments/instrument_templates.h"
#include "tests/audio_instruments/sample_fixture.h"

namespace sampletest {
namespace sample_bad_input_test {

using Damage = std::function<void(Sample&)>;

// Rewrites the header through its unpacked form and leaves the handle's size and data alone, so a
// changed count or loop point no longer agrees with what the handle holds.
void SetHeader(Sample& s, const std::function<void(SampleHeader&)>& change) {
  SampleHeader h = s.header();
  change(h);
  WriteSampleHeader(s.h, h);
}

// The first third is silence, which gives the run-length coder one long run, and the rest is a
// tone. The caller must dispose of the result, which is a handle separate from the plain sample,
// since that one is freed on return.
Handle CodedSample(uint16_t kind, size_t frames = 3000) {
  std::vector<int16_t> input = Tone(frames, 8000, 31);
  std::fill(input.begin(), input.begin() + static_cast<long>(frames / 3), 0);
  Sample plain(NewSample16(input, 22050, 10, static_cast<uint32_t>(frames / 2)));
  return CompressSample(plain.h, kind);
}

// Each case goes just past a limit. The samples have 3000 frames, so a loop point of 3001 is one
// too far; coded as one word in two they store 1500 words, and a count of 3004 would need 1502. A
// handle cut to 200 bytes ends inside the delta table, which takes 256 bytes from offset 22. The
// number in brackets in the message tells which step refused.
TEST(SampleBadInput, WhatDoesNotFitGivesNullAndTheStepsMessage) {
  struct Case {
    const char* what;
    uint16_t kind;  // coded first with this kind
    Damage damage;
    uint32_t rate;  // asked of CvtBuffDugit
    const char* message;
  } cases[] = {
      {"frame count past the handle", 0,
       [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.frameCount = 3100; }); }, 44100,
       "Digital sound conversion : no more mem (3)."},
      {"frame count past the handle, nothing to convert", 0,
       [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.frameCount = 0x7FFFFFFF; }); }, 22050,
       "Digital sound conversion : no more mem (0)."},
      {"loop start past the frames", 0,
       [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.loopStart = 3001; }); }, 44100,
       "Digital sound conversion : no more mem (3)."},
      {"loop end past the frames", 0,
       [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.loopEnd = 3001; }); }, 44100,
       "Digital sound conversion : no more mem (3)."},
      {"a sample rate of 0", 0, [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.rate = 0; }); }, 44100,
       "Digital sound conversion : no more mem (3)."},
      {"a depth of 12 bits", 0, [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.bits = 12; }); }, 44100,
       "Digital sound conversion : no more mem (1)."},
      {"shorter than its header", 0, [](Sample& s) { SetHandleSizeGuarded(s.h, 10); }, 44100,
       "Digital sound conversion : no more mem (0)."},
      {"run-length longer than its stream can give", kSampleRunLength,
       [](Sample& s) { reinterpret_cast<uint8_t*>(*s.h)[24] = 0x40; }, 44100,
       "Digital sound conversion : no more mem (6)."},
      {"run-length stream cut in an escape", kSampleRunLength,
       [](Sample& s) {
         // The coded stream is followed by two closing bytes, so these are its last two. Together
         // 80 00 open an escape for 16-bit data whose length byte is missing, and a decoder that
         // did not check would read on past the stream.
         uint8_t* p = reinterpret_cast<uint8_t*>(*s.h);
         p[s.size() - 4] = 0x80;
         p[s.size() - 3] = 0x00;
       },
       44100, "Digital sound conversion : no more mem (6)."},
      {"delta code -128", kSampleDeltaCodes, [](Sample& s) { reinterpret_cast<uint8_t*>(*s.h)[400] = 0x80; },
       44100, "Digital sound conversion : no more mem (6)."},
      {"delta data shorter than its table", kSampleDeltaCodes,
       [](Sample& s) { SetHandleSizeGuarded(s.h, 200); }, 44100,
       "Digital sound conversion : no more mem (6)."},
      {"more frames than one word in two stores", kSampleOneWordInTwo,
       [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.frameCount = 3004; }); }, 44100,
       "Digital sound conversion : no more mem (6)."},
      {"MPEG data", 0, [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.kind = kSampleMpeg; }); }, 44100,
       "Digital sound conversion : no more mem (6)."},
      {"Ogg Vorbis data", 0,
       [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.kind = kSampleOggVorbis; }); }, 22050,
       "Digital sound conversion : no more mem (6)."},
      {"packed audio", 0, [](Sample& s) { SetHeader(s, [](SampleHeader& h) { h.kind = 0x4020; }); }, 22050,
       "Digital sound conversion : no more mem (6)."},
  };
  for (const Case& c : cases) {
    Messages messages;
    // A new sample for each case, because the damage is done in place.
    Sample s(CodedSample(c.kind));
    ASSERT_NE(s.h, nullptr) << c.what;
    // The damage is aimed at fixed offsets in a given layout, so the coder must really have
    // produced that kind.
    ASSERT_EQ(s.header().kind, c.kind) << c.what;
    c.damage(s);
    EXPECT_EQ(CvtBuffDugit(s.h, 16, SampleRateFromHz(c.rate), 0), nullptr) << c.what;
    ASSERT_FALSE(messages.Texts().empty()) << c.what;
    // Several steps may each add a message; the last one is compared.
    EXPECT_EQ(messages.Texts().back(), c.message) << c.what;
  }
}

// Three calls are expected to leave four messages, compared as a whole and in order, so an extra
// or missing one fails as well.
TEST(SampleBadInput, NullSampleAndImpossibleRequests) {
  Messages messages;
  EXPECT_EQ(CvtBuffDugit(nullptr, 16, SampleRateFromHz(22050), 0), nullptr);
  Sample s(NewSample16(Tone(100)));
  EXPECT_EQ(CvtBuffDugit(s.h, 16, 0, 0), nullptr);
  EXPECT_EQ(CvtBuffDugit(s.h, 12, SampleRateFromHz(22050), 0), nullptr);
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{
                "CvtBuffDugit: Sample NULL", "Digital sound conversion : no more mem (3).",
                "BIG_BAD_ERROR ..\\sources\\SCVTDGIT 1", "Digital sound conversion : no more mem (4)."}));
}

// Damaged copies of every coded form, converted and decoded: the sanitizers
// watch every read and write; the result may be null or a sample that fits.
TEST(SampleBadInput, SeededDamageLoopOverTheDecoders) {
  Messages messages;
  // A fixed seed makes the sequence the same on every run, so a failing round can be repeated.
  std::mt19937 random(20261214);
  std::vector<Handle> forms;
  for (uint16_t kind : {0x0000, 0x0001, 0x0002, 0x0008, 0x0003, 0x000B, 0x4000, 0x4008, 0x0009}) {
    // Adding the kind to the length gives varied sizes, from 400 frames for kind 0 to 16784 for
    // 0x4000.
    forms.push_back(CodedSample(kind, 400 + kind));
  }
  Sample eight(NewSample8(std::vector<uint8_t>(500, 0x80)));
  forms.push_back(CompressSample(eight.h, kSampleRunLength));
  for (Handle form : forms) ASSERT_NE(form, nullptr);

  int converted = 0;
  for (int round = 0; round < 3000; ++round) {
    // Each round damages a copy, so changes do not pile up in the originals. The ten forms are
    // taken in turn, 300 rounds each.
    Sample copy(NewHandleGuarded(GetHandleSize(forms[round % forms.size()])));
    std::memcpy(*copy.h, *forms[round % forms.size()], static_cast<size_t>(copy.size()));
    uint8_t* p = reinterpret_cast<uint8_t*>(*copy.h);
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < changes; ++k) {
      // Mostly the header and the coders' tables, sometimes anywhere.
      const Size limit = random() % 2 ? std::min<Size>(copy.size(), 300) : copy.size();
      p[random() % static_cast<uint32_t>(limit)] = static_cast<uint8_t>(random());
    }
    if (random() % 8 == 0)
      SetHandleSizeGuarded(copy.h, static_cast<Size>(random() % static_cast<uint32_t>(copy.size() + 40)));
    Sample decoded(DecompressSample(copy.h));
    if (decoded.h) {
      const SampleHeader h = decoded.header();
      EXPECT_EQ(h.kind, 0);
      // The product is taken in 64 bits: a damaged frame count times 16 could wrap round in 32
      // bits and seem to fit.
      EXPECT_LE(kSampleHeaderSize + int64_t{h.frameCount} * h.bits / 8, decoded.size());
    }
    // The remainders mix depth, rate and target kind: every third round asks for 8 bits, odd
    // rounds for 44100 Hz, and every fifth for coded output.
    Sample out(CvtBuffDugit(copy.h, static_cast<int16_t>(round % 3 ? 16 : 8),
                            SampleRateFromHz(round % 2 ? 44100 : 11025),
                            static_cast<uint16_t>(round % 5 == 0 ? 0x000B : 0)));
    converted += out.h != nullptr;
  }
  for (Handle form : forms) DisposeHandleGuarded(form);
  // Without this the loop would still pass if every damaged sample were refused, and the later
  // conversion steps would hardly be reached.
  EXPECT_GT(converted, 100) << "the damage should leave some samples usable";
}

TEST(TemplateBadInput, SeededDamageLoopOverTemplates) {
  Messages messages;
  std::mt19937 random(4700);
  std::vector<uint8_t> resource(120);
  for (int round = 0; round < 2000; ++round) {
    for (auto& b : resource) b = static_cast<uint8_t>(random());
    // The stated size is 0 to 119, always less than the buffer, so the converters meet templates
    // cut short at many points.
    const size_t size = random() % resource.size();
    InstrumentTemplate t;
    if (ConvertDgitTemplate(resource.data(), size, &t)) {
      const int16_t count = StoredTemplateShort(&t, kTemplateSlotCount);
      // An accepted template must have 1 to 12 slots, and that same count must then suit the next
      // conversion step.
      EXPECT_GE(count, 1);
      EXPECT_LE(count, 12);
      EXPECT_TRUE(CvtTmplDgigInterne(&t, count));
    }
    if (ConvertDGITTemplate(resource.data(), size, &t)) {
      EXPECT_TRUE(CvtTmplDgigInterne(&t, 6));
    }
    // A stored 'Dgig' template with whatever slot count it claims.
    for (auto& b : t.bytes) b = static_cast<uint8_t>(random());
    // The count comes from random bytes and is signed, so about half are negative. The call must
    // succeed exactly for 0 to 256.
    const int16_t claimed = StoredTemplateShort(&t, kTemplateSlotCount);
    EXPECT_EQ(CvtTmplDgigInterne(&t, claimed), claimed >= 0 && claimed <= 256);
  }
}

}  // namespace sample_bad_input_test
}  // namespace sampletest
