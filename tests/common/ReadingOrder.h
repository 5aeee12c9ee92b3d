#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// What a shown window offers its user, widget by widget, in the order it is read: lines
// from top to bottom, left to right within a line. Group and button boxes are not listed
// themselves, only what they hold.
QList<QWidget *> readingOrder(QWidget *window);

// Where a widget lies within its window.
QRect rectIn(QWidget *window, const QWidget *widget);

// A widget as the user takes it in: "text: ...", "link: ..." (the words shown, not the
// address), "line", "button: ..." (without the shortcut mark), or else its class name.
QString seenAs(const QWidget *widget);
QStringList seenInReadingOrder(QWidget *window);

// Empty when each line seen matches its pattern, in order and number; else what was seen.
QString readingOrderMismatch(const QStringList &seen, const QStringList &patterns);
