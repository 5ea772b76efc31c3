/*
 * Measures pictures of the screen: how far two of them differ, and where a warm-coloured object or
 * a band of ground lies in one. Comparisons of equal-sized pictures run through one pixel walk,
 * whose visitor counts, widens a rectangle or breaks off early. Differing sizes are settled before
 * that walk, which would see just the overlap. The folder class numbers pictures as they are
 * saved, so file names follow the order of calls.
 */
#include "apps/usd_editor/journeys/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tovel::editor::journeys {
namespace {

// A channel must differ by strictly more than the tolerance: at 8, values 100 and 108 match while
// 100 and 109 do not. Alpha takes no part.
bool differs(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
           std::abs(qBlue(a) - qBlue(b)) > tolerance;
}

}  // namespace

void forEachDifferingPixel(const QImage& a, const QImage& b, int tolerance,
                           const std::function<bool(int x, int y)>& visit) {
    // Both sides become 32-bit pixels so that a scan line can be read as an array of QRgb and
    // compared as raw bytes, whatever format the caller's picture has.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    const int width = std::min(left.width(), right.width());
    for (int y = 0; y < left.height() && y < right.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* two = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        // Most lines of two pictures a frame apart are the same, byte for
        // byte: they are passed over whole, which makes a look at a large
        // viewport cheap enough to repeat often.
        if (std::memcmp(one, two, static_cast<std::size_t>(width) * sizeof(QRgb)) == 0) continue;
        for (int x = 0; x < width; ++x) {
            if (differs(one[x], two[x], tolerance) && !visit(x, y)) return;
        }
    }
}

long differingPixels(const QImage& a, const QImage& b, int tolerance) {
    // The larger area stands for "every pixel": 10x10 against 20x10 gives 200.
    if (a.size() != b.size()) return static_cast<long>(std::max(a.width() * a.height(), b.width() * b.height()));
    long count = 0;
    forEachDifferingPixel(a, b, tolerance, [&count](int, int) {
        ++count;
        return true;
    });
    return count;
}

bool differsByMore(const QImage& a, const QImage& b, long pixels, int tolerance) {
    if (a.size() != b.size()) return true;
    long count = 0;
    // With `pixels` at 100, the 101st difference makes the visitor return false; the walk ends
    // with the count at 101, which is enough for the answer.
    forEachDifferingPixel(a, b, tolerance, [&count, pixels](int, int) { return ++count <= pixels; });
    return count > pixels;
}

QColor meanColor(const QImage& picture, const QRect& area) {
    // An area wholly outside the picture leaves an empty rectangle here: the loops, whose bounds
    // are inclusive as QRect's are, never run, and the zero count is caught before the division.
    const QRect inside = area.intersected(picture.rect());
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    }
    if (count == 0) return {};
    return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

QColor meanColor(const QImage& picture, QPoint centre, int radius) {
    return meanColor(picture, QRect(centre.x() - radius, centre.y() - radius, 2 * radius + 1, 2 * radius + 1));
}

// (200, 150, 90) passes with gaps of 50 and 60; (200, 190, 90) fails, its red leading by just 10.
bool isCrateOrange(QRgb pixel) { return qRed(pixel) - qGreen(pixel) > 35 && qGreen(pixel) - qBlue(pixel) > 45; }

std::optional<QPointF> orangeCrateCentre(const QImage& picture) {
    double x = 0, y = 0;
    long count = 0;
    for (int row = 0; row < picture.height(); ++row) {
        for (int column = 0; column < picture.width(); ++column) {
            const QRgb pixel = picture.pixel(column, row);
            if (isCrateOrange(pixel)) {
                x += column;
                y += row;
                ++count;
            }
        }
    }
    // The floor rejects a few stray warm pixels and also keeps the division below away from zero.
    if (count < 200) return std::nullopt;
    return QPointF(x / count, y / count);
}

std::optional<QRect> areaOf(const QImage& picture, const std::function<bool(QRgb)>& holds, long least) {
    QRect area;
    long count = 0;
    for (int row = 0; row < picture.height(); ++row) {
        for (int column = 0; column < picture.width(); ++column) {
            if (!holds(picture.pixel(column, row))) continue;
            // Uniting with a null rectangle gives the other one, so the first match sets the area
            // and later ones stretch it.
            area |= QRect(column, row, 1, 1);
            ++count;
        }
    }
    if (count < least) return std::nullopt;
    return area;
}

std::optional<QRect> orangeCrateArea(const QImage& picture) { return areaOf(picture, isCrateOrange, 200); }

bool nearlySameArea(const std::optional<QRect>& a, const std::optional<QRect>& b) {
    const auto near = [](int p, int q) { return std::abs(p - q) <= 2; };
    return a && b && near(a->left(), b->left()) && near(a->right(), b->right()) && near(a->top(), b->top()) &&
           near(a->bottom(), b->bottom());
}

QRect gardenGroundBand(const QImage& viewport) {
    // In whole pixels, a 1000x800 viewport gives left 50, top 600, width 650 and height 160, so
    // the band stops short of the bottom edge.
    return QRect(viewport.width() / 20, viewport.height() * 3 / 4, viewport.width() * 13 / 20, viewport.height() / 5);
}

double groundSpread(const QImage& viewport) {
    const QRect band = gardenGroundBand(viewport);
    double sum = 0, squares = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            const double grey = qGray(viewport.pixel(x, y));
            sum += grey;
            squares += grey * grey;
        }
    }
    const double count = static_cast<double>(band.width()) * band.height();
    const double mean = sum / count;
    // Mean of the squares less the square of the mean: half 100 and half 140 give 14800 - 14400 =
    // 400, a spread of 20. Rounding can take a flat band slightly below zero, which the clamp
    // keeps out of the root.
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

QRect differingArea(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size()) return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    QRect area;
    forEachDifferingPixel(a, b, tolerance, [&area](int x, int y) {
        area |= QRect(x, y, 1, 1);
        return true;
    });
    return area;
}

PictureFolder::PictureFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code ignored;
    // Deletes whatever the folder held, subfolders too. An error here is dropped, but the creation
    // that follows throws when it fails.
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::create_directories(folder_);
}

std::filesystem::path PictureFolder::save(const std::string& name, const QImage& picture) {
    char number[16];
    // Counting up before use makes the first prefix "01-"; two digits are a minimum, so the
    // hundredth is "100-".
    std::snprintf(number, sizeof number, "%02d-", ++count_);
    const std::filesystem::path file = folder_ / (number + name + ".png");
    picture.save(QString::fromStdString(file.string()), "PNG");
    return file;
}

}  // namespace tovel::editor::journeys
