/*
 * Makes the window frameless before creating PreviewHost, which may attach it to the host at once.
 */
#include "QtPreview.h"

QtPreview::QtPreview(const QString &handleText, QWidget *parent)
    : QtSnake(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    m_host = new PreviewHost(handleText, this);
}

QtPreview::~QtPreview() = default;

void QtPreview::showInHost()
{
    m_host->showInHost();
}
