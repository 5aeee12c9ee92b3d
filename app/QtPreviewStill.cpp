/*
 * Makes the still view frameless first, then leaves attaching, waiting and quitting to its
 * PreviewHost.
 */
#include "QtPreviewStill.h"

QtPreviewStill::QtPreviewStill(const QString &handleText, QWidget *parent)
    : QtSnakeStill(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    m_host = new PreviewHost(handleText, this);
}

QtPreviewStill::~QtPreviewStill() = default;

void QtPreviewStill::showInHost()
{
    m_host->showInHost();
}
