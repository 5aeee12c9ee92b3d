// Times the scene through the real view: median milliseconds per frame at two sizes and
// the time to compile and link the shader program. Prints a small table.
#include "BenchFigures.h"
#include "QtSnake.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// The view's own paintGL, opened up so that each draw can be timed alone.
class BenchView : public QtSnake
{
public:
    using QtSnake::paintGL;
};

struct FrameTimes
{
    double firstMs = 0.0;
    QVector<double> frameMs;
    QVector<double> frameCpuMs;
};

// Draws until both a minimum count and a minimum time are reached, so slow and fast
// renderers alike get a stable median.
FrameTimes timeFrames(const QSize &size, float iTime, int minFrames, double minSeconds)
{
    FrameTimes times;
    // A fresh view for each size: an unshown widget gets no resize events once it has drawn.
    BenchView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.freezeTime(iTime);

    QElapsedTimer timer;
    timer.start();
    // The first grab creates the context, builds the program and lets the driver compile its code.
    const QImage first = view.grabFramebuffer();
    times.firstMs = elapsedMs(timer);
    if (first.size() != size) {
        std::fprintf(stderr, "tarvelin-bench: could not draw a %dx%d frame\n", size.width(), size.height());
        return times;
    }

    QElapsedTimer total;
    total.start();
    while (times.frameMs.size() < minFrames || (total.elapsed() < minSeconds * 1000 && times.frameMs.size() < 200)) {
        view.makeCurrent();
        QOpenGLFunctions *gl = view.context()->functions();
        gl->glFinish();
        const double cpuStart = cpuMs();
        timer.restart();
        view.paintGL();
        gl->glFinish();
        times.frameMs.append(elapsedMs(timer));
        times.frameCpuMs.append(cpuMs() - cpuStart);
    }
    return times;
}

double timeProgramBuild(BenchView &view)
{
    view.makeCurrent();
    QVector<double> builds;
    for (int i = 0; i < 3; ++i) {
        QOpenGLShaderProgram program;
        QElapsedTimer timer;
        timer.start();
        const bool built = program.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
            && program.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/fragment.glsl"))
            && program.link();
        if (!built) {
            std::fprintf(stderr, "tarvelin-bench: the shader program did not build:\n%s\n", qPrintable(program.log()));
            return -1.0;
        }
        builds.append(elapsedMs(timer));
    }
    return median(builds);
}

} // namespace

int main(int argc, char *argv[])
{
    // A warm shader cache would hide what a first start costs.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    QApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the Tarvelin scene."));
    parser.addHelpOption();
    const QCommandLineOption timeOption(QStringLiteral("time"), QStringLiteral("Animation time to draw (iTime)."),
                                        QStringLiteral("ITIME"), QStringLiteral("1"));
    const QCommandLineOption framesOption(QStringLiteral("frames"), QStringLiteral("Least frames per size."),
                                          QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Least seconds of drawing per size."),
                                           QStringLiteral("S"), QStringLiteral("10"));
    parser.addOptions({timeOption, framesOption, secondsOption});
    parser.process(application);
    const float iTime = parser.value(timeOption).toFloat();
    const int minFrames = std::max(1, parser.value(framesOption).toInt());
    const double minSeconds = parser.value(secondsOption).toDouble();

    const QVector<QSize> sizes = {QSize(640, 360), QSize(1280, 720)};
    QVector<FrameTimes> results;
    for (const QSize &size : sizes)
        results.append(timeFrames(size, iTime, minFrames, minSeconds));
    for (const FrameTimes &times : qAsConst(results)) {
        if (times.frameMs.isEmpty())
            return 1;
    }

    BenchView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(sizes.constFirst());
    view.grabFramebuffer();
    if (!view.context()) {
        std::fprintf(stderr, "tarvelin-bench: no OpenGL context\n");
        return 1;
    }
    const double buildMs = timeProgramBuild(view);
    if (buildMs < 0)
        return 1;

    view.makeCurrent();
    QOpenGLFunctions *gl = view.context()->functions();
    std::printf("GL renderer:  %s\n", reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER)));
    std::printf("GL version:   %s\n", reinterpret_cast<const char *>(gl->glGetString(GL_VERSION)));
    std::printf("iTime:        %g\n\n", double(iTime));
    std::printf("| size      | median ms/frame | median CPU ms/frame | frames | first frame ms |\n");
    std::printf("|-----------|-----------------|---------------------|--------|----------------|\n");
    for (int i = 0; i < sizes.size(); ++i) {
        const QString size = QStringLiteral("%1x%2").arg(sizes[i].width()).arg(sizes[i].height());
        std::printf("| %-9s | %15.1f | %19.1f | %6d | %14.1f |\n", qPrintable(size), median(results[i].frameMs),
                    median(results[i].frameCpuMs), int(results[i].frameMs.size()), results[i].firstMs);
    }
    std::printf("\nshader compile + link: %.1f ms (median of 3)\n", buildMs);
    return 0;
}
