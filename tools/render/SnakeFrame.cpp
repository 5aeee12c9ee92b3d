/*
 * Draws one frame of the view off screen, and turns size and colour text into values, giving an
 * empty optional when the text is malformed.
 */
#include "SnakeFrame.h"

#include "QtSnake.h"

#include <QRegularExpression>
#include <QStringList>

QImage renderSnakeFrame(const QSize &size, float iTime, const QColor &filter)
{
    QtSnake view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setColor(filter);
    view.freezeTime(iTime);
    view.resize(size);
    // Grabbing an unshown view draws it into its own framebuffer object.
    return view.grabFramebuffer();
}

std::optional<QSize> parseFrameSize(const QString &text)
{
    // Zero and leading zeros are refused, and five digits at most keep toInt() from overflowing:
    // "640x360" passes, "0x360" does not.
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

std::optional<QColor> parseFilter(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    double fractions[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        fractions[i] = parts[i].trimmed().toDouble(&ok);
        // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
        if (!ok || !(fractions[i] >= 0.0 && fractions[i] <= 1.0))
            return std::nullopt;
    }
    return QColor::fromRgbF(fractions[0], fractions[1], fractions[2]);
}
