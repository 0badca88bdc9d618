// All tones of one hue at one chroma: the colour scheme picks each role's colour from one of
// these by tone. Where a tone cannot reach the chroma inside sRGB it gets the nearest it can.
#pragma once

#include "app/theme/hct.hpp"

namespace ksv::theme {

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
    static TonalPalette of(Color color) {
        const Hct hct = Hct::fromColor(color);
        return TonalPalette(hct.hue(), hct.chroma());
    }

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    Color tone(double tone) const { return solveHct(hue_, chroma_, tone); }

private:
    double hue_;
    double chroma_;
};

}  // namespace ksv::theme
