// Colours by hue, chroma and tone: hue and chroma as CAM16 sees them under the standard viewing
// conditions (sRGB D65 white, 200/pi lux surround, L* 50 background), tone as CIE L*. Tone alone
// fixes contrast, which is what the colour scheme reasons about, while hue and chroma stay put
// as tone moves. Going back to sRGB solves for the colour of the wanted hue and tone whose chroma
// is as close to the wanted one as the sRGB gamut allows.
#pragma once

#include <cstdint>

#include "model/color.hpp"

namespace ksv::theme {

// sRGB and CIE helpers; linear channels and Y are on a 0..100 scale.
double linearizedChannel(int channel8);
int delinearizedChannel(double linear);  // rounded and clamped to 0..255
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarOfColor(Color color);
Color greyOfLstar(double lstar);

class Hct {
public:
    static Hct fromColor(Color color);
    // The in-gamut colour of this hue and tone with the chroma nearest to `chroma`.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    Color color() const { return color_; }

private:
    explicit Hct(Color color);

    double hue_ = 0;
    double chroma_ = 0;
    double tone_ = 0;
    Color color_;
};

// The sRGB colour of the given hue (degrees), chroma and tone, reduced in chroma to fit the gamut.
Color solveHct(double hueDegrees, double chroma, double lstar);

double sanitizeDegrees(double degrees);

}  // namespace ksv::theme
