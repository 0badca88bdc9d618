/*
 * Converts between 8-bit sRGB colours and hue, chroma and tone, where hue and chroma come from the
 * CAM16 colour model and tone is the L* lightness. The Hct constructor measures a colour. solveHct
 * goes the other way: it first looks for the exact colour by Newton's method, and if that lies
 * outside sRGB it searches the edge of the RGB cube for the same hue and luminance at less chroma.
 * Both directions share one set of viewing conditions, computed once on first use, and must keep
 * to the same formulas. Linear channels and Y run from 0 to 100 throughout.
 */
#include "app/theme/hct.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ksv::theme {
namespace {

using HctVec3 = std::array<double, 3>;
using HctMat3 = std::array<HctVec3, 3>;

constexpr double kHctPi = std::numbers::pi;

// IEC 61966-2-1 sRGB primaries to CIE XYZ (D65), and the CAT16 adaptation matrix.
constexpr HctMat3 kXyzFromLinearRgb = {{{0.41233895, 0.35762064, 0.18051042},
                                     {0.2126, 0.7152, 0.0722},
                                     {0.01932141, 0.11916382, 0.95034478}}};
constexpr HctMat3 kCat16FromXyz = {{{0.401288, 0.650173, -0.051461},
                                 {-0.250268, 1.204414, 0.045854},
                                 {-0.002079, 0.048952, 0.953127}}};
// Y is 100 for white, which fixes the 0 to 100 scale of the linear values.
constexpr HctVec3 kWhiteD65 = {95.047, 100.0, 108.883};

HctVec3 hctMultiply(const HctMat3& m, const HctVec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The product applies b first and then a, so the CAT16 matrix goes on the left and the RGB matrix
// on the right.
HctMat3 hctMatrixProduct(const HctMat3& a, const HctMat3& b) {
    HctMat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// Inverts by cofactors divided by the determinant. The matrix must be invertible, as a zero
// determinant would fill the result with infinities or NaN.
HctMat3 hctInverse(const HctMat3& m) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

// Zero stays zero, so the compression below keeps a zero response at zero.
double hctSignum(double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }

// The CIELAB curve: a cube root above e and a straight line below it. The two meet at e, where
// both give 24 / 116, so there is no jump.
double hctLabF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16.0) / 116.0;
}

// Undoes hctLabF. Comparing the cube with e switches branch at the same point as the forward
// direction.
double hctLabInvF(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

// The CAM16 viewing conditions every colour of the scheme is seen in.
struct HctViewingConditions {
    // makeStandardViewingConditions fills these by position, so the order here and in its return
    // statement must agree.
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    HctVec3 rgbD;
};

HctViewingConditions makeStandardViewingConditions() {
    // Mid grey, L* 50, has Y 18.42, which gives about 11.7. The division by 100 brings Y back to a
    // fraction.
    const double adaptingLuminance = (200.0 / kHctPi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const HctVec3 rgbW = hctMultiply(kCat16FromXyz, kWhiteD65);
    // With a surround of 2, f is 1.0 and c comes out as 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    // The degree to which the eye adapts to the white, about 0.85 here; the clamp keeps it a
    // fraction.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    // One gain per cone channel: full adaptation (d = 1) would bring the white to 100 in each, and
    // d = 0 would leave the gain at 1.
    const HctVec3 rgbD = {d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
                       d * (100.0 / rgbW[2]) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / kWhiteD65[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    HctVec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The response of white, built from the same weights the Hct constructor uses for a colour, so
    // white comes out at lightness 100.
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // nbb is passed twice because nbb and ncb have the same value, and f takes the place of nc.
    return {n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
}

const HctViewingConditions& standardViewing() {
    static const HctViewingConditions vc = makeStandardViewingConditions();
    return vc;
}

// Linear sRGB (0..100) to the cone responses after discounting and luminance scaling, i.e. the
// values the CAM16 post-adaptation compression is applied to; and back.
struct SolverMatrices {
    HctMat3 scaledDiscountFromLinrgb;
    HctMat3 linrgbFromScaledDiscount;
};

const SolverMatrices& solverMatrices() {
    static const SolverMatrices m = [] {
        const HctViewingConditions& vc = standardViewing();
        HctMat3 s = hctMatrixProduct(kCat16FromXyz, kXyzFromLinearRgb);
        // Folds the discount and the luminance scaling into the rows, so one multiplication leads
        // from linear RGB to the input of the compression. The Hct constructor applies the same
        // factors step by step.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s[i][j] *= vc.rgbD[i] * vc.fl / 100.0;
        return SolverMatrices{s, hctInverse(s)};
    }();
    return m;
}

// The linear values half way between neighbouring 8-bit sRGB codes: crossing one changes the
// rounded colour, so the bisection below stops only on them.
const std::array<double, 255>& criticalPlanes() {
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> p{};
        for (int i = 0; i < 255; ++i) {
            // Plane i lies between the codes i and i + 1, so 256 codes have 255 planes. Plane 0 is
            // at code 0.5, a linear value of about 0.015.
            const double normalized = (i + 0.5) / 255.0;
            p[i] = 100.0 * (normalized <= 0.040449936 ? normalized / 12.92
                                                      : std::pow((normalized + 0.055) / 1.055, 2.4));
        }
        return p;
    }();
    return planes;
}

// Compresses a response so that its size stays below 400, keeping the sign. It expects input
// already scaled by the solver matrix.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return hctSignum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // A response beyond 400 would make the quotient negative; cutting it at 0 keeps the power from
    // giving NaN.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return hctSignum(adapted) * std::pow(base, 1.0 / 0.42);
}

// fmod keeps the sign of its argument, so four full turns are added first. The hue differences
// passed in are far smaller than that, so the result lies in 0 to 2 pi.
double sanitizeRadians(double angle) { return std::fmod(angle + kHctPi * 8.0, kHctPi * 2.0); }

// Gives the sRGB code as a fraction, without rounding, because the bisection needs to know on
// which side of a critical plane a value lies.
double trueDelinearized(double linear) {
    const double normalized = linear / 100.0;
    const double v = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return v * 255.0;
}

// Rounds half up, as the colour science's reference rounding does (not half away from zero).
int hctRound(double x) { return static_cast<int>(std::floor(x + 0.5)); }

Color colorFromLinrgb(const HctVec3& linrgb) {
    return Color::fromArgb(255, delinearizedChannel(linrgb[0]), delinearizedChannel(linrgb[1]),
                           delinearizedChannel(linrgb[2]));
}

// The same a and b as in the Hct constructor, so hues agree in both directions. The result is in
// radians from -pi to pi.
double hueOfLinrgb(const HctVec3& linrgb) {
    const HctVec3 sd = hctMultiply(solverMatrices().scaledDiscountFromLinrgb, linrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when, turning upwards from a, b is met before c. For 350, 10 and 30 degrees the distances
// are 20 and 40, so it holds; with b and c swapped it does not.
bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// The point on the line from source to target where the axis has the given value. The two must
// differ on that axis, or this divides by zero. Luminance is linear in these channels, so a point
// between two of equal luminance has that luminance as well.
HctVec3 setCoordinate(const HctVec3& source, double coordinate, const HctVec3& target, int axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool hctIsBounded(double x) { return 0.0 <= x && x <= 100.0; }

// Must equal the Y row of kXyzFromLinearRgb, so that the solver and the measuring code agree on
// luminance.
constexpr HctVec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

// The n-th of the 12 edges of the RGB cube, cut by the plane of luminance y; none when the plane
// misses that edge.
bool nthVertex(double y, int n, HctVec3& out) {
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    // Edges 0 to 3 run along red, 4 to 7 along green and 8 to 11 along blue; coordA and coordB fix
    // the other two channels at 0 or 100. For y = 50, edge 0 would need red at 235 and is missed,
    // while edge 4 is cut at green 69.9. out is written in both cases, so the return value must be
    // checked first.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double r = (y - coordA * kG - coordB * kB) / kR;
        out = {r, coordA, coordB};
        return hctIsBounded(r);
    }
    if (n < 8) {
        const double g = (y - coordB * kR - coordA * kB) / kG;
        out = {coordB, g, coordA};
        return hctIsBounded(g);
    }
    const double b = (y - coordA * kR - coordB * kG) / kB;
    out = {coordA, coordB, b};
    return hctIsBounded(b);
}

// The two vertices of the constant-luminance polygon whose hues enclose the target hue.
void bisectToSegment(double y, double targetHue, HctVec3& left, HctVec3& right) {
    double leftHue = 0, rightHue = 0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        HctVec3 mid;
        if (!nthVertex(y, n, mid)) continue;
        const double midHue = hueOfLinrgb(mid);
        // The first vertex serves as both ends, which stands for the whole way round the polygon.
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // A segment with equal ends contains no hue in cyclic order, so the uncut flag lets the
        // second vertex make the first cut. Later vertices count only if they lie inside the
        // segment, and each of those narrows it to the part holding the target hue.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
}

// Narrows the segment one channel after another until its ends are about one colour code apart,
// and returns the middle. The segment lies on the surface of the RGB cube, so the result has about
// the largest chroma possible for this hue and luminance.
HctVec3 bisectToLimit(double y, double targetHue) {
    HctVec3 left{}, right{};
    bisectToSegment(y, targetHue, left, right);
    double leftHue = hueOfLinrgb(left);
    const auto& planes = criticalPlanes();
    for (int axis = 0; axis < 3; ++axis) {
        // A channel equal at both ends needs no search, and setCoordinate would divide by zero on
        // it.
        if (left[axis] == right[axis]) continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            // Rounds outwards so that the planes enclose the segment: codes 10.2 and 20.2 give
            // planes 9 and 20, at 9.5 and 20.5. An end may become -1 or 255, outside the table,
            // but it is not looked up; the middle plane lies strictly between the ends and so
            // within 0 to 254.
            lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // The ends are at most 256 planes apart, and eight halvings bring that down to 1.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1) break;
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const HctVec3 mid = setCoordinate(left, planes[static_cast<std::size_t>(mPlane)], right, axis);
            const double midHue = hueOfLinrgb(mid);
            // The half that still holds the target hue is kept. The hue of the left end has to
            // follow its point, since the next test starts from it.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// Newton's method on CAM16 lightness J for the colour of the given hue and chroma whose Y is y;
// fails (false) when that colour lies outside the gamut.
bool findResultByJ(double hueRadians, double chroma, double y, Color& out) {
    // A starting guess close enough for a few steps: y = 18.4 starts at about 47.
    double j = std::sqrt(y) * 11.0;
    const HctViewingConditions& vc = standardViewing();
    // This factor, eHue and p1 match the ones in the Hct constructor; the loop runs that
    // calculation backwards from a guessed lightness.
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    const HctMat3& toLinrgb = solverMatrices().linrgbFromScaledDiscount;
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Avoids dividing by zero at lightness 0, and gives zero chroma directly.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Solves the constructor's equations for p2, a and b back into the three cone responses.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const HctVec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                             inverseChromaticAdaptation(bA)};
        const HctVec3 linrgb = hctMultiply(toLinrgb, scaled);
        // A negative channel means no sRGB colour has this hue and chroma at the current
        // lightness, so the search stops and solveHct turns to the bisection.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return false;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) return false;
        // The last round takes what it has, even outside the tolerance. The upper bound is checked
        // only here because earlier guesses may overshoot; the 0.01 allows for rounding error.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return false;
            out = colorFromLinrgb(linrgb);
            return true;
        }
        // Treats Y as growing with the square of j, whose slope is 2 * fnj / j. If Y comes out
        // four times too large, j is multiplied by 1 - 3 / 8 = 0.625.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return false;
}

}  // namespace

// Undoes the sRGB transfer curve: code 128 becomes about 21.6.
double linearizedChannel(int channel8) {
    const double normalized = channel8 / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearizedChannel(double linear) {
    const double normalized = linear / 100.0;
    const double v =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // Rounding error can leave a value slightly outside the range, so the code is clamped.
    return std::clamp(hctRound(v * 255.0), 0, 255);
}

// L* 50 gives 100 * (66 / 116) cubed, about 18.4.
double yFromLstar(double lstar) { return 100.0 * hctLabInvF((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return hctLabF(y / 100.0) * 116.0 - 16.0; }

double lstarOfColor(Color color) {
    const HctVec3 linrgb = {linearizedChannel(color.red8()), linearizedChannel(color.green8()),
                         linearizedChannel(color.blue8())};
    return lstarFromY(hctMultiply(kXyzFromLinearRgb, linrgb)[1]);
}

Color greyOfLstar(double lstar) {
    // Y can serve as the value of all three channels because the luminance weights add up to 1.
    const int c = delinearizedChannel(yFromLstar(lstar));
    return Color::fromArgb(255, c, c, c);
}

// Brings an angle into one turn; fmod leaves a negative angle negative, so -30 needs the added 360
// to become 330.
double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

Color solveHct(double hueDegrees, double chroma, double lstar) {
    // Without chroma, or at black and white, hue has no effect, so a grey answers directly and the
    // solver is spared the degenerate ends.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return greyOfLstar(lstar);
    const double hueRadians = sanitizeDegrees(hueDegrees) / 180.0 * kHctPi;
    const double y = yFromLstar(lstar);
    Color exact;
    // An unreachable chroma is lowered, while hue and tone are kept as closely as 8-bit channels
    // allow.
    if (findResultByJ(hueRadians, chroma, y, exact)) return exact;
    return colorFromLinrgb(bisectToLimit(y, hueRadians));
}

Hct::Hct(Color color) : color_(color) {
    const HctViewingConditions& vc = standardViewing();
    const HctVec3 linrgb = {linearizedChannel(color.red8()), linearizedChannel(color.green8()),
                         linearizedChannel(color.blue8())};
    const HctVec3 xyz = hctMultiply(kXyzFromLinearRgb, linrgb);
    const HctVec3 cone = hctMultiply(kCat16FromXyz, xyz);
    HctVec3 adapted{};
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * cone[i];
        // The luminance scaling is applied here because these cone values did not pass through the
        // solver matrix.
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        adapted[i] = hctSignum(d) * 400.0 * af / (af + 27.13);
    }
    const double rA = adapted[0], gA = adapted[1], bA = adapted[2];
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = std::atan2(b, a) * 180.0 / kHctPi;
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // Adds a full turn to small hues, which leaves the cosine below unchanged.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kHctPi / 180.0 + 2.0) + 3.8);
    const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where a, b and u are 0 and the chroma
    // becomes 0.
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    hue_ = hue;
    chroma_ = alpha * std::sqrt(j / 100.0);
    // Tone comes from Y, not from the CAM16 lightness j, so contrast can be worked out from tones
    // alone.
    tone_ = lstarFromY(xyz[1]);
}

Hct Hct::fromColor(Color color) { return Hct(color); }

// Measures the solved colour anew, so the object reports the values really reached: the chroma may
// be lower than requested, and hue and tone may differ slightly by rounding.
Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveHct(hue, chroma, tone)); }

}  // namespace ksv::theme
