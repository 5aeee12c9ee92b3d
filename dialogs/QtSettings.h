#pragma once

#include <QDialog>

class QtSnake;

// Placeholder until configuration mode lands: the live preview alone.
class QtSettings : public QDialog
{
    Q_OBJECT

public:
    explicit QtSettings(QWidget *parent = nullptr);
    ~QtSettings() override;

private:
    QtSnake *m_snake = nullptr;
};
