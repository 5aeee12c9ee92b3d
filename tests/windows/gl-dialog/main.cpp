// gl-dialog: the smallest dialog built like the Settings dialog, for telling Wine's share
// of a fault from ours. Raster widgets (a label and a button) around one QOpenGLWidget
// that clears itself to pure green, in a dialog titled "GL dialog"; with the argument
// "plain" the same dialog without the OpenGL widget. Nothing of Tarvelin is in it: when
// this dialog's client area is black under Wine, so is every Qt dialog holding an OpenGL
// widget, whatever that widget draws.
//
// Usage: gl-dialog.exe [gl|plain]

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class GreenView : public QOpenGLWidget, protected QOpenGLFunctions
{
public:
    using QOpenGLWidget::QOpenGLWidget;

    QSize sizeHint() const override { return QSize(240, 160); }

protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const bool withView = QApplication::arguments().value(1) != QLatin1String("plain");

    // The same window flags as the Settings dialog.
    QDialog dialog(nullptr, Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    dialog.setWindowTitle(QStringLiteral("GL dialog"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Raster text above the view"), &dialog));
    if (withView)
        layout->addWidget(new GreenView(&dialog));
    auto *close = new QPushButton(QStringLiteral("Close"), &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    dialog.show();
    return QApplication::exec();
}
