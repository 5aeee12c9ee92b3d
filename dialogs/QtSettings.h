#pragma once

#include <QDate>
#include <QDialog>

class SceneView;

// Configuration mode: build and system information, a live preview and the
// colour filter's swatch. The filter is stored when the dialog has closed (keepSettings),
// or at the latest when it is destroyed, by the preview (SceneView::saveSettings); the file
// itself, where it lies and what it holds, is settings/SettingsFile's business. Where OpenGL
// cannot draw the scene, the preview is the still picture, and the dialog an ordinary one.
class QtSettings : public QDialog
{
    Q_OBJECT

public:
    explicit QtSettings(QWidget *parent = nullptr);
    ~QtSettings() override;

    enum class Audience { User, NoOne };
    // Stores the colour filter. When no place would take it, says so on stderr and, with
    // the user at the screen, in a message box naming the places tried; false then.
    bool keepSettings(Audience audience);
    // What the user is told when the colour could not be kept.
    QString unkeptMessage() const;
    // The live preview, or the still picture where the scene cannot be drawn.
    SceneView *preview() const { return m_snake; }

    // The date this program was compiled, from the compiler's own date text.
    static QDate buildDate();
    // Reads a compile-date text such as "Nov  4 2020"; anything else gives the null date.
    static QDate buildDate(const QString &compileDate);

    static QString dateLine(const QDate &built, const QDate &today);
    static QString systemLine();

private:
    SceneView *m_snake = nullptr;
    bool m_kept = false;
};
