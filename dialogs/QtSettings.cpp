#include "QtSettings.h"

#include "QtSnake.h"

#include <QGridLayout>

QtSettings::QtSettings(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("Settings"));
    m_snake = new QtSnake(this);
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_snake);
}

QtSettings::~QtSettings()
{
    m_snake->saveSettings();
}
