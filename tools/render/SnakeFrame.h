#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// One frame of the scene drawn by the real view, without showing a window.
QImage renderSnakeFrame(const QSize &size, float iTime, const QColor &filter);

// The command-line forms shared by the tools: "WIDTHxHEIGHT" and "R,G,B" fractions from 0 to 1.
std::optional<QSize> parseFrameSize(const QString &text);
std::optional<QColor> parseFilter(const QString &text);
