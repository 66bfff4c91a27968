// The learned glyph base that a new user starts from: the installation
// ships a seed "BrisolaBase.txt" in its OCRData folder, made from the same
// glyphs as the trained music filter.
#pragma once

// Copies the seed into the user's "GlyphesData" folder when the user has no
// glyph base there yet (through a temporary file and one rename); a base
// the user already has, learned or emptied, is never replaced. True when
// the user has a base afterwards or there is no seed to give; false, with a
// warning in the program log, when the copy failed.
bool InstallSeedGlyphBase();
