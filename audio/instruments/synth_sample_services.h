// The loaded sound base, its samples and their checks, given to the
// synthesizer at start.
#pragma once

void InstallSynthSoundServices();
