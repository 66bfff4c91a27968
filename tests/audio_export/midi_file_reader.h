// A small reader of the MIDI files the writer makes, strict about their
// layout: header, chunk lengths, end-of-track events, no running status.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct MidiEvent {
  int64_t tick;  // absolute file tick
  std::vector<uint8_t> bytes;  // the message, or FF type and data without the length
  int deltaBytes;  // bytes of the event's delta

  bool IsMeta(int type) const { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == type; }
  std::string Text() const { return std::string(bytes.begin() + 2, bytes.end()); }
};

struct MidiFile {
  int format = -1;
  int trackCount = -1;
  int division = -1;
  std::vector<std::vector<MidiEvent>> tracks;

  // The texts of meta events of that type in one track.
  std::vector<std::string> Texts(size_t track, int type) const {
    std::vector<std::string> texts;
    for (const MidiEvent& e : tracks.at(track))
      if (e.IsMeta(type)) texts.push_back(e.Text());
    return texts;
  }
};

inline uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b.at(at + i);
  return v;
}

// Fails the test on any layout fault.
inline MidiFile ReadMidiFile(const std::vector<uint8_t>& b) {
  MidiFile f;
  EXPECT_GE(b.size(), 14u);
  if (b.size() < 14) return f;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MThd");
  EXPECT_EQ(BigEndian(b, 4, 4), 6u);
  f.format = static_cast<int>(BigEndian(b, 8, 2));
  f.trackCount = static_cast<int>(BigEndian(b, 10, 2));
  f.division = static_cast<int>(BigEndian(b, 12, 2));
  size_t at = 14;
  while (at + 8 <= b.size()) {
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "MTrk");
    const size_t length = BigEndian(b, at + 4, 4);
    const size_t end = at + 8 + length;
    EXPECT_LE(end, b.size());
    if (end > b.size()) return f;
    std::vector<MidiEvent> events;
    size_t p = at + 8;
    int64_t tick = 0;
    bool ended = false;
    while (p < end) {
      uint32_t delta = 0;
      int n = 0;
      uint8_t c;
      do {
        c = b.at(p++);
        delta = delta << 7 | (c & 0x7F);
        ++n;
      } while ((c & 0x80) && p < end);
      tick += delta;
      MidiEvent e{tick, {}, n};
      const uint8_t status = b.at(p);
      EXPECT_GE(status, 0x80) << "running status or a lost status byte at " << p;
      if (status == 0xFF) {
        const uint8_t type = b.at(p + 1);
        size_t q = p + 2;
        uint32_t len = 0;
        do {
          c = b.at(q++);
          len = len << 7 | (c & 0x7F);
        } while (c & 0x80);
        e.bytes = {0xFF, type};
        e.bytes.insert(e.bytes.end(), b.begin() + q, b.begin() + q + len);
        p = q + len;
        if (type == 0x2F) ended = true;
      } else {
        const int size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : status >= 0xF0 ? 1 : 3;
        e.bytes.assign(b.begin() + p, b.begin() + p + size);
        p += size;
      }
      events.push_back(e);
    }
    EXPECT_TRUE(ended) << "a track without its end";
    EXPECT_EQ(p, end);
    f.tracks.push_back(events);
    at = end;
  }
  EXPECT_EQ(at, b.size());
  return f;
}
