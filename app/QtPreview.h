#pragma once

#include "QtSnake.h"

// Placeholder until preview mode lands: a plain view.
class QtPreview : public QtSnake
{
    Q_OBJECT

public:
    explicit QtPreview(const QString &handleText, QWidget *parent = nullptr);
};
