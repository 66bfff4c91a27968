// The symbol codes that the recognition passes test by name: glyph codes of
// the identification, and the generic codes given to drawn lines and
// rectangles.
#pragma once

#include <cstdint>

constexpr int32_t BARLINE_DOUBLE = 47;
constexpr int32_t HAMPE_DESC_CROCHE = 74;
constexpr int32_t DEBUT_REPET = 93;
constexpr int32_t FIN_REPET = 125;
constexpr int32_t CORPS_NOIRE = 207;
constexpr int32_t DEBUT_MUSIQUE = 210;
constexpr int32_t FIN_MUSIQUE = 211;
constexpr int32_t BAS_CROCHET = 263;
constexpr int32_t HAUT_CROCHET = 264;
constexpr int32_t Demi_accolade_haute = 894;
constexpr int32_t Demi_accolade_basse = 895;
constexpr int32_t Accolade = 896;
constexpr int32_t Crochet_complet = 897;
constexpr int32_t BARRE_VERTICALE_GENERIQUE = 4096;
constexpr int32_t RECTANGLE_TIRET_GENERIQUE = 4098;
constexpr int32_t BARRE_ACCROCHE = 4608;
