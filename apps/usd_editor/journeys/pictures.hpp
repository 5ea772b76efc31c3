#pragma once

// Comparing what the screen showed: pictures of one rectangle, compared
// pixel by pixel, and the folder every picture of a journey is kept in.

#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

namespace tovel::editor::journeys {

// How many pixels differ by more than `tolerance` in some channel; every
// pixel when the sizes differ.
long differingPixels(const QImage& a, const QImage& b, int tolerance = 0);

// The mean colour of the square of `radius` pixels around `centre`.
QColor meanColor(const QImage& picture, QPoint centre, int radius);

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
