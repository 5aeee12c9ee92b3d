/*
 * Turns a window's widgets into lines of text in the order a person reads them, for comparison
 * with expected patterns. readingOrder() sorts the visible widgets into lines and each line from
 * left to right, seenAs() describes one widget, and readingOrderMismatch() checks the descriptions
 * against regular expressions.
 */
#include "ReadingOrder.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QWidget>

#include <algorithm>

namespace {

bool isContainer(const QWidget *widget)
{
    // These only group other widgets, which findChildren() lists by themselves.
    return qobject_cast<const QGroupBox *>(widget) || qobject_cast<const QDialogButtonBox *>(widget);
}

} // namespace

QRect rectIn(QWidget *window, const QWidget *widget)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QList<QWidget *> readingOrder(QWidget *window)
{
    QList<QWidget *> seen;
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        // isVisibleTo() asks whether the child would show along with the window, so the window
        // needn't be on screen yet.
        if (!child->isWindow() && child->isVisibleTo(window) && !isContainer(child))
            seen << child;
    }
    std::sort(seen.begin(), seen.end(), [window](const QWidget *a, const QWidget *b) {
        return rectIn(window, a).top() < rectIn(window, b).top();
    });

    // A widget whose middle lies within the first widget of a line shares that line, so a
    // label beside a taller button reads before it.
    QList<QWidget *> ordered;
    for (int start = 0; start < seen.size();) {
        const QRect first = rectIn(window, seen.at(start));
        int end = start + 1;
        // With a first widget from 10 to 39, one from 20 to 35 has its middle at 27 and joins the
        // line; one starting at 40 begins the next.
        while (end < seen.size() && rectIn(window, seen.at(end)).center().y() <= first.bottom())
            ++end;
        QList<QWidget *> line = seen.mid(start, end - start);
        std::sort(line.begin(), line.end(), [window](const QWidget *a, const QWidget *b) {
            return rectIn(window, a).left() < rectIn(window, b).left();
        });
        ordered << line;
        // The line holds at least its first widget, so the loop always moves on.
        start = end;
    }
    return ordered;
}

QString seenAs(const QWidget *widget)
{
    // QLabel is itself a QFrame, so labels are handled before frames.
    if (auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->text().contains(QLatin1String("<a ")))
            return QStringLiteral("link: ") + QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return QStringLiteral("text: ") + label->text();
    }
    if (auto *frame = qobject_cast<const QFrame *>(widget)) {
        if (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine)
            return QStringLiteral("line");
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (!button->text().isEmpty()) {
            // Drops each & not followed by another: "&Save && quit" reads "Save & quit".
            static const QRegularExpression shortcutMark(QStringLiteral("&(?!&)"));
            return QStringLiteral("button: ") + QString(button->text()).remove(shortcutMark);
        }
    }
    // Whatever has no description above, such as a button without text, goes by its class name.
    return QString::fromLatin1(widget->metaObject()->className());
}

QStringList seenInReadingOrder(QWidget *window)
{
    QStringList lines;
    for (const QWidget *widget : readingOrder(window))
        lines << seenAs(widget);
    return lines;
}

QString readingOrderMismatch(const QStringList &seen, const QStringList &patterns)
{
    // Equal sizes are required first, which keeps both indexes in range. A pattern may match any
    // part of its line unless it is anchored.
    bool matches = seen.size() == patterns.size();
    for (int i = 0; matches && i < seen.size(); ++i)
        matches = QRegularExpression(patterns.at(i)).match(seen.at(i)).hasMatch();
    return matches ? QString() : QStringLiteral("seen in reading order:\n  ") + seen.join(QStringLiteral("\n  "));
}
