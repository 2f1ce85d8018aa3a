#include "utils/hct.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace skerrow::hct {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = 3.14159265358979323846;

Vec3 mul(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

constexpr Mat3 kSrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                           {0.2126, 0.7152, 0.0722},
                           {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 kXyzToSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                           {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                           {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
constexpr Mat3 kXyzToCam16{{{0.401288, 0.650173, -0.051461},
                            {-0.250268, 1.204414, 0.045854},
                            {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 kCam16ToXyz{{{1.8620678, -1.0112547, 0.14918678},
                            {0.38752654, 0.62144744, -0.00897398},
                            {-0.01584150, -0.03412294, 1.0499644}}};
constexpr Vec3 kWhite{95.047, 100.0, 108.883};

double labF(double t) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16) / 116;
}
double labInvF(double ft) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / k;
}
double yFromTone(double tone) { return 100 * labInvF((tone + 16) / 116); }
double toneFromY(double y) { return 116 * labF(y / 100) - 16; }

double linearized(int channel) {
    const double n = channel / 255.0;
    return 100 * (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4));
}
int delinearized(double linear) {
    const double n = std::clamp(linear / 100, 0.0, 1.0);
    const double v = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1 / 2.4) - 0.055;
    return std::clamp(int(std::lround(v * 255)), 0, 255);
}

struct Viewing {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;

    Viewing() {
        const double adapting = (200.0 / kPi) * yFromTone(50) / 100;
        const double f = 1.0;  // average surround
        const Vec3 w = mul(kXyzToCam16, kWhite);
        c = 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10);
        const double d = std::clamp(f * (1 - (1 / 3.6) * std::exp((-adapting - 42) / 92)), 0.0, 1.0);
        nc = f;
        for (int i = 0; i < 3; ++i) rgbD[i] = d * (100 / w[i]) + 1 - d;
        const double k = 1 / (5 * adapting + 1), k4 = k * k * k * k, k4f = 1 - k4;
        fl = k4 * adapting + 0.1 * k4f * k4f * std::cbrt(5 * adapting);
        n = yFromTone(50) / kWhite[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 a;
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(fl * rgbD[i] * w[i] / 100, 0.42);
            a[i] = 400 * af / (af + 27.13);
        }
        aw = (2 * a[0] + a[1] + 0.05 * a[2]) * nbb;
        flRoot = std::pow(fl, 0.25);
    }
};

const Viewing& viewing() {
    static const Viewing v;
    return v;
}

Cam16 camOfXyz(const Vec3& xyz) {
    const Viewing& vc = viewing();
    const Vec3 rgbC = mul(kXyzToCam16, xyz);
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * rgbC[i];
        const double af = std::pow(vc.fl * std::abs(d) / 100, 0.42);
        rgbA[i] = (d < 0 ? -1 : 1) * 400 * af / (af + 27.13);
    }
    const double a = (11 * rgbA[0] - 12 * rgbA[1] + rgbA[2]) / 11;
    const double b = (rgbA[0] + rgbA[1] - 2 * rgbA[2]) / 9;
    const double u = (20 * rgbA[0] + 20 * rgbA[1] + 21 * rgbA[2]) / 20;
    const double p2 = (40 * rgbA[0] + 20 * rgbA[1] + rgbA[2]) / 20;
    double hue = std::atan2(b, a) * 180 / kPi;
    if (hue < 0) hue += 360;
    if (hue >= 360) hue -= 360;
    const double ac = p2 * vc.nbb;
    const double j = 100 * std::pow(std::max(0.0, ac / vc.aw), vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180 + 2) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100), j};
}

// Linear sRGB (0..100 per channel) of a CAM16 lightness, chroma and hue.
Vec3 linearOfCam(double j, double chroma, double hue) {
    const Viewing& vc = viewing();
    const double alpha = (chroma == 0 || j == 0) ? 0 : chroma / std::sqrt(j / 100);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1 / 0.9);
    const double h = hue * kPi / 180;
    const double eHue = 0.25 * (std::cos(h + 2) + 3.8);
    const double ac = vc.aw * std::pow(j / 100, 1 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(h), hCos = std::cos(h);
    const double gamma = 23 * (p2 + 0.305) * t / (23 * p1 + 11 * t * hCos + 108 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    const Vec3 rgbA{(460 * p2 + 451 * a + 288 * b) / 1403, (460 * p2 - 891 * a - 261 * b) / 1403,
                    (460 * p2 - 220 * a - 6300 * b) / 1403};
    Vec3 rgbF;
    for (int i = 0; i < 3; ++i) {
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400 - std::abs(rgbA[i])));
        const double c = (rgbA[i] < 0 ? -1 : 1) * (100 / vc.fl) * std::pow(base, 1 / 0.42);
        rgbF[i] = c / vc.rgbD[i];
    }
    return mul(kXyzToSrgb, mul(kCam16ToXyz, rgbF));
}

double yOfLinear(const Vec3& rgb) { return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]; }

// The lightness J at which hue and chroma reach luminance y; Y grows with J.
Vec3 linearAtY(double hue, double chroma, double y) {
    double lo = 0, hi = 100;
    Vec3 best = linearOfCam(50, chroma, hue);
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        best = linearOfCam(mid, chroma, hue);
        if (yOfLinear(best) < y)
            lo = mid;
        else
            hi = mid;
    }
    return best;
}

bool inGamut(const Vec3& rgb, double y) {
    constexpr double eps = 0.01;
    for (double c : rgb)
        if (!std::isfinite(c) || c < -eps || c > 100 + eps) return false;
    return std::abs(yOfLinear(rgb) - y) < 0.05 * std::max(1.0, y / 10);
}

QColor ofLinear(const Vec3& rgb) { return QColor(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2])); }

QColor grey(double tone) {
    const int v = delinearized(yFromTone(tone));
    return QColor(v, v, v);
}

}  // namespace

Cam16 cam16Of(const QColor& color) {
    const QColor c = color.toRgb();
    return camOfXyz(mul(kSrgbToXyz, {linearized(c.red()), linearized(c.green()), linearized(c.blue())}));
}

double toneOf(const QColor& color) {
    const QColor c = color.toRgb();
    return toneFromY(yOfLinear({linearized(c.red()), linearized(c.green()), linearized(c.blue())}));
}

Hct hctOf(const QColor& color) {
    const Cam16 cam = cam16Of(color);
    return {cam.hue, cam.chroma, toneOf(color)};
}

QColor solve(double hue, double chroma, double tone) {
    if (!std::isfinite(hue) || !std::isfinite(chroma) || !std::isfinite(tone)) return grey(50);
    tone = std::clamp(tone, 0.0, 100.0);
    hue = std::fmod(hue, 360.0);
    if (hue < 0) hue += 360;
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return grey(tone);
    const double y = yFromTone(tone);
    const Vec3 asked = linearAtY(hue, chroma, y);
    if (inGamut(asked, y)) return ofLinear(asked);
    // The largest chroma that stays in sRGB at this hue and tone.
    double lo = 0, hi = chroma;
    Vec3 best = linearAtY(hue, 0, y);
    for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2;
        const Vec3 rgb = linearAtY(hue, mid, y);
        if (inGamut(rgb, y)) {
            lo = mid;
            best = rgb;
        } else {
            hi = mid;
        }
    }
    return lo < 0.0001 ? grey(tone) : ofLinear(best);
}

}  // namespace skerrow::hct
