#pragma once

#include <QDialog>

// Credits, the links behind the scene and a closing quotation, at a fixed size.
class QtAbout : public QDialog
{
    Q_OBJECT

public:
    explicit QtAbout(QWidget *parent);
    ~QtAbout() override;
};
