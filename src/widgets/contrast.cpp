/*
 * Measures how well one colour reads on another and adjusts inks that fall short. Channel values
 * become a luminance, two luminances a ratio, and ReadableOn and TextInkOn test that ratio against
 * kReadableContrast. The functions at the end pick an ink for one purpose and pass it through
 * ReadableOn.
 */
#include "contrast.h"

#include "labels.h"

#include <cmath>

namespace {

double Channel(int value)
{
    const double c = value / 255.0;
    // Makes an sRGB value linear: 10 scales to about 0.039 and takes the straight part, 11 to
    // about 0.043 and takes the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor Mixed(const QColor& from, const QColor& to, double share)
{
    auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

} // namespace

double RelativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Channel(rgb.red()) + 0.7152 * Channel(rgb.green()) +
           0.0722 * Channel(rgb.blue());
}

double ContrastRatio(const QColor& one, const QColor& other)
{
    const double a = RelativeLuminance(one), b = RelativeLuminance(other);
    // Black with white gives 1.05 / 0.05 = 21, equal colours give 1, and the divisor never reaches
    // zero.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background)
{
    if (ContrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    // One of black and white always reaches 4.5 to 1 (at worst about 4.58).
    const QColor black(0, 0, 0), white(255, 255, 255);
    const QColor end =
        ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
    // Grey 200 on white darkens by 10 a step: step 8 gives 120, just short of 4.5, and step 9
    // gives 110, which is returned. Step 20 would be `end` itself.
    for (int step = 1; step < 20; ++step) {
        const QColor candidate = Mixed(wanted, end, step / 20.0);
        if (ContrastRatio(candidate, background) >= kReadableContrast)
            return candidate;
    }
    return end;
}

QColor TextInkOn(const QColor& wanted, const QColor& background)
{
    if (ContrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    const QColor black(0, 0, 0), white(255, 255, 255);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QColor CaptionInk(const QPalette& palette, QPalette::ColorRole background)
{
    return ReadableOn(kHeaderBeginColor, palette.color(background));
}

QColor LinkInk(const QPalette& palette, QPalette::ColorRole background)
{
    return ReadableOn(palette.color(QPalette::Link), palette.color(background));
}

QColor QuietInk(const QPalette& palette, QPalette::ColorRole background)
{
    // Black text on white paper mixes to grey 102, about 5.7 to 1, which ReadableOn returns
    // unchanged.
    const QColor text = palette.color(QPalette::Text);
    const QColor paper = palette.color(background);
    // Halfway between the text and its paper, as grey small print is.
    return ReadableOn(Mixed(text, paper, 0.4), paper);
}
