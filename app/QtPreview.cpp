#include "QtPreview.h"

QtPreview::QtPreview(const QString &handleText, QWidget *parent)
    : QtSnake(parent)
{
    Q_UNUSED(handleText)
}
