/*
 * The bytes are ignored and the settings stay as the caller made them.
 */
#include "audio/instruments/standins_effect_presets.h"

void ReadEffectPreset(const uint8_t*, size_t, EffectSettings*) {}
