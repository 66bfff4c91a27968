// An instrument of one modelled string for the string model's tests: a
// 110-Hz open string with frets a semitone apart, one microphone row, a
// body without tables, set up at 44100 Hz.
#pragma once

#include <cmath>
#include <cstring>

#include "audio/instruments/virtual/string_excitation.h"
#include "audio/instruments/virtual/string_loop.h"
#include "audio/instruments/virtual/string_model.h"
#include "audio/instruments/virtual/virtual_instrument.h"
#include "toolbox/core/memory.h"

namespace virtual_string_fixture {

struct OneString {
  VirtualInstrument* instrument = nullptr;
  VirtualString* string = nullptr;

  explicit OneString(int frets = 8, float frequency = 110.0f, float sympathy = 0.0f) {
    instrument = NewVirtualInstrument();
    instrument->nbStrings = 1;
    instrument->strings = reinterpret_cast<VirtualString**>(NewPtrClear(sizeof(VirtualString*)));
    string = reinterpret_cast<VirtualString*>(NewPtrClear(sizeof(VirtualString)));
    instrument->strings[0] = string;
    string->emptyfreq = frequency;
    string->lengthincm = 65.0f;
    string->decay = 0.5f;
    string->volume = 1.0f;
    string->soundsharpness = 0.5f;
    string->nbfrets = static_cast<int16_t>(frets);
    if (frets > 0) {
      string->frets = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(frets * sizeof(float))));
      for (int j = 0; j < frets; ++j) string->frets[j] = std::pow(2.0f, -static_cast<float>(j) / 12.0f);
    }
    for (float& h : string->harmotable) h = 1.0f;
    instrument->micRows[0] = reinterpret_cast<Microphone*>(NewPtrClear(sizeof(Microphone)));
    instrument->micRows[0][0] = Microphone{0.1f, 1.0f};
    instrument->playing.volMicRow[0] = 1.0f;
    instrument->working = instrument->playing;
    instrument->body.volume = 1.0f;
    instrument->body.preparedRate = 44100.0f;
    SetupStringModel(string, sympathy, 1.0f, 1.0f, 0.0f, 44100.0f);
    string->micReach = StringMicrophoneReach(instrument, 0);
    string->currentVolume = string->volumeTarget;
  }
  ~OneString() { DisposeVirtualInstrument(instrument); }
  OneString(const OneString&) = delete;
  OneString& operator=(const OneString&) = delete;

  // A sounding string without an excitation: a travelling bump in loop A.
  void Strike() const {
    StringLoop* loop = string->loopA;
    for (int i = 0; i < loop->length / 2; ++i)
      loop->samples[i] = std::sin(3.14159265f * static_cast<float>(i) / static_cast<float>(loop->length / 2));
  }
  // Renders `count` samples in blocks of 220, returning the sum of squares.
  double Render(int count) const {
    double energy = 0.0;
    for (int done = 0; done < count;) {
      UpdateStringBlock(string, 220);
      for (int i = 0; i < 220 && done < count; ++i, ++done) {
        const double v = StringSample(instrument, 0, 0.0f, 1.0f);
        energy += v * v;
      }
    }
    return energy;
  }
};

}  // namespace virtual_string_fixture
