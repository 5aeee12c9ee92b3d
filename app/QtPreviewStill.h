#pragma once

#include "PreviewHost.h"
#include "QtSnakeStill.h"

// The still picture inside the screen-saver host's preview window, where OpenGL cannot draw
// the scene; in its host's window as QtPreview is. It takes no input.
class QtPreviewStill : public QtSnakeStill
{
    Q_OBJECT

public:
    explicit QtPreviewStill(const QString &handleText, QWidget *parent = nullptr);
    ~QtPreviewStill() override;

    void showInHost();

private:
    PreviewHost *m_host;
};
