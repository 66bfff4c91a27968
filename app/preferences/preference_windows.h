// The windows whose open state and rectangle the preferences file carries:
// the mixer, karaoke, virtual keyboard and annotation palette windows and
// the log window.
#pragma once

enum class PreferenceWindow { kMixer, kKaraoke, kVirtualKeyboard, kAnnotations, kLogWindow };
constexpr int kPreferenceWindowCount = 5;
