#pragma once

// The bytes of the fonts, drawings and texture compiled into the module (see Resources.h for the
// objects made from them). Free of JUCE, so that the generated arrays compile quickly.

#include <cstddef>

namespace quen::resources
{
struct Resource
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// TrueType fonts.
extern const Resource fontAwesome;   // icon font
extern const Resource robotoRegular; // text font
extern const Resource robotoBold;    // text font, for fonts whose style contains "Bold"

// JPEG, 350 x 350: light, horizontally brushed steel (the light theme's panel background), drawn
// at build time by tools/artwork/make_steel_texture.cpp.
extern const Resource steelTextureJpg;

// SVG drawings (width x height of their viewBox).
extern const Resource headerWavesSvg; // 400 x 60, two light-green waves rising to the right
extern const Resource companyLogoSvg; // 400 x 176, the maker's logo
extern const Resource undoSvg;        // 128 x 96, black curved arrow
extern const Resource redoSvg;        // 128 x 96, the undo arrow mirrored
extern const Resource menuSvg;        // 128 x 96, black bars
extern const Resource earSvg;         // 128 x 96, black ear
extern const Resource soloSvg;        // 128 x 96, black solo symbol
extern const Resource emphasisSvg;    // 96 x 64, black emphasis symbol
extern const Resource bundleLogoSvg;  // 400 x 80, light-green waves
} // namespace quen::resources
