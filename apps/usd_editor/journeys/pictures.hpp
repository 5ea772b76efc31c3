#pragma once

// Comparing what the screen showed: pictures of one rectangle, compared
// pixel by pixel, and the folder every picture of a journey is kept in.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

namespace tovel::editor::journeys {

// A picture counts as the same view when at most kSameView pixels differ
// by more than kSameViewLevels levels (soft shadows are drawn with a little
// noise).
inline constexpr long kSameView = 100;
inline constexpr int kSameViewLevels = 8;

// How many pixels differ by more than `tolerance` in some channel; every
// pixel when the sizes differ.
long differingPixels(const QImage& a, const QImage& b, int tolerance = 0);

// Whether more than `pixels` pixels differ by more than `tolerance`: stops
// counting as soon as they do.
bool differsByMore(const QImage& a, const QImage& b, long pixels, int tolerance = 0);

// Calls `visit` with the column and row of each pixel that differs by more
// than `tolerance` in some channel (the same size assumed), until it
// returns false.
void forEachDifferingPixel(const QImage& a, const QImage& b, int tolerance,
                           const std::function<bool(int x, int y)>& visit);

// The mean colour of the part of `area` the picture holds (an invalid
// colour when it holds none of it).
QColor meanColor(const QImage& picture, const QRect& area);
// The mean colour of the square of `radius` pixels around `centre`.
QColor meanColor(const QImage& picture, QPoint centre, int radius);

// A pixel of Garden's crate as drawn (orange, or drawn too pale, cream): a
// warm colour whose red leads its green and its green its blue.
bool isCrateOrange(QRgb pixel);

// The middle of Garden's crate in a picture of the viewport: its orange faces
// (or, drawn too pale, cream), a warm colour whose red leads its green and its
// green its blue, which neither the gizmo's red, green, blue and yellow nor
// the grey-beige ground is. Nullopt when there are too few such pixels.
std::optional<QPointF> orangeCrateCentre(const QImage& picture);
// The rectangle Garden's crate is drawn in (the bounds of its orange or
// cream pixels, as above); nullopt when there are too few of them.
std::optional<QRect> orangeCrateArea(const QImage& picture);
// The rectangle the pixels `holds` takes are drawn in; none when fewer than
// `least` are.
std::optional<QRect> areaOf(const QImage& picture, const std::function<bool(QRgb)>& holds, long least);

// Whether both are areas and each edge of one is within 2 pixels of the
// other's: a thing drawn where it was.
bool nearlySameArea(const std::optional<QRect>& a, const std::optional<QRect>& b);

// Where a picture of the viewport shows only Garden's ground, as its camera
// starts: the bottom fifth of the viewport, left of where the selection's
// gizmo stands at the origin and of the spinner's shadow.
QRect gardenGroundBand(const QImage& viewport);

// How far the brightness of Garden's ground band strays from its mean (its
// standard deviation, 0 to 255): the checkers make it wide, one colour under
// the sun's light narrow.
double groundSpread(const QImage& viewport);
// Checkered and plain, as the ground's spread tells them apart: the sample's
// green and cream checkers stray by far more than the first, the light
// across one colour by less than the second.
inline constexpr double kCheckered = 20;
inline constexpr double kPlain = 8;

// The bounds of the pixels that differ by more than `tolerance` in some
// channel (the same size assumed); an empty rectangle when none does.
QRect differingArea(const QImage& a, const QImage& b, int tolerance = 0);

// Every picture a journey takes, numbered in the order taken, in one folder
// (emptied when the journey starts).
class PictureFolder {
public:
    explicit PictureFolder(std::filesystem::path folder);
    const std::filesystem::path& path() const { return folder_; }
    // Saves `picture` as "NN-<name>.png" and returns its path.
    std::filesystem::path save(const std::string& name, const QImage& picture);

private:
    std::filesystem::path folder_;
    int count_ = 0;
};

}  // namespace tovel::editor::journeys
