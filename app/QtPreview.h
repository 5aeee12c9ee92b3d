#pragma once

#include "PreviewHost.h"
#include "QtSnake.h"

// The live picture inside the screen-saver host's preview window: a frameless child
// of the host's window, as large as its client area and following its size; ends the
// program once the host window is gone (PreviewHost). It takes no input.
class QtPreview : public QtSnake
{
    Q_OBJECT

public:
    explicit QtPreview(const QString &handleText, QWidget *parent = nullptr);
    ~QtPreview() override;

    static constexpr int hostWaitMs = PreviewHost::hostWaitMs;

    // Shows the preview in its host, once the host's window exists (PreviewHost::showInHost).
    void showInHost();

private:
    PreviewHost *m_host;
};
