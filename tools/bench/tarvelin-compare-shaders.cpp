// Compares two fragment shaders of the scene, a baseline and a candidate: processor time per
// frame with the two drawn in turn, and how closely the candidate's pictures match.
//   tarvelin-compare-shaders BASELINE.glsl CANDIDATE.glsl [--rounds N] [--frames DIR]
#include "BenchFigures.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector>
#include <QtGui/qopengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// The animation times and frame sizes over which the two pictures must agree.
const QVector<float> pictureTimes = {0.0f, 1.0f, 7.3f, 30.0f, 57.7f, 123.4f, 311.9f};
// The shapes differ as well as the scale: two are 16:9, one is taller than wide and one is 10:3,
// so a shader that mishandles the aspect ratio shows up. The first entry also sets the frame size
// for the timing, so reordering the list changes what is timed.
const QVector<QSize> pictureSizes = {QSize(640, 360), QSize(320, 180), QSize(200, 240), QSize(400, 120)};
// The times at which the cost is compared, at the first picture size.
const QVector<float> timingTimes = {1.0f, 7.3f, 30.0f};
// A pixel agrees when no channel differs from the baseline's by more than this.
constexpr int tolerance = 3;

using Program = std::unique_ptr<QOpenGLShaderProgram>;

// Needs a current OpenGL context. Both programs get the same built-in vertex shader, so
// differences between them come from the fragment shaders alone. On failure the log goes to stderr
// and the result is null.
Program buildProgram(const QString &fragmentPath)
{
    Program program(new QOpenGLShaderProgram);
    // The chain stops at the first step that fails, so the log printed below is about that step.
    const bool built = program->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
        && program->addShaderFromSourceFile(QOpenGLShader::Fragment, fragmentPath) && program->link();
    if (!built) {
        std::fprintf(stderr, "tarvelin-compare-shaders: %s did not build:\n%s\n", qPrintable(fragmentPath),
                     qPrintable(program->log()));
        return nullptr;
    }
    return program;
}

// Draws one frame the way the view does: the uniforms, then a rectangle over the whole
// framebuffer through the fixed-function matrices. Returns when the driver has finished.
void drawFrame(QOpenGLShaderProgram &program, QOpenGLFramebufferObject &target, float iTime)
{
    // Viewport, projection, uniforms and rectangle all take their size from the target, so they
    // cannot disagree.
    const QSize size = target.size();
    target.bind();
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    // The viewport and the projection make one unit one pixel: on a 640x360 target the corner
    // (640, 360) lands exactly on the far corner of the framebuffer.
    gl->glViewport(0, 0, size.width(), size.height());
    ::glMatrixMode(GL_PROJECTION);
    ::glLoadIdentity();
    ::glOrtho(0.0, size.width(), 0.0, size.height(), -1.0, 1.0);
    ::glMatrixMode(GL_MODELVIEW);
    ::glLoadIdentity();

    // The program must be bound first, because uniform values go to the bound program. A name the
    // shader does not use is skipped silently.
    program.bind();
    program.setUniformValue("iHeight", float(size.height()));
    program.setUniformValue("iTime", iTime);
    program.setUniformValue("iWidth", float(size.width()));
    program.setUniformValue("iRed", 1.0f);
    program.setUniformValue("iGreen", 1.0f);
    program.setUniformValue("iBlue", 1.0f);
    ::glBegin(GL_TRIANGLE_STRIP);
    ::glVertex2d(0.0, 0.0);
    ::glVertex2d(size.width(), 0.0);
    ::glVertex2d(0.0, size.height());
    ::glVertex2d(size.width(), size.height());
    ::glEnd();
    program.release();
    // Without this wait, drawing could still be queued on return, and its cost would be charged to
    // whichever shader is timed next.
    gl->glFinish();
}

// Counts the processor time of the whole process, driver threads included. Time that a graphics
// card spends on its own is not in the figure.
double timedFrame(QOpenGLShaderProgram &program, QOpenGLFramebufferObject &target, float iTime)
{
    const double start = cpuMs();
    drawFrame(program, target, iTime);
    return cpuMs() - start;
}

// Median processor time per frame of each shader, drawn alternately; the order flips every
// round, so neither shader always runs on the warmer cache or the quieter moment.
void compareTime(QOpenGLShaderProgram &baseline, QOpenGLShaderProgram &candidate, int rounds)
{
    // Both shaders draw into this one target, so its allocation is not part of any timed frame.
    QOpenGLFramebufferObject target(pictureSizes.constFirst());
    // The driver generates its code at the first draw; that is not what is measured.
    drawFrame(baseline, target, 0.0f);
    drawFrame(candidate, target, 0.0f);

    std::printf("Processor time per frame at %dx%d, median of %d rounds, the shaders interleaved:\n\n",
                target.width(), target.height(), rounds);
    std::printf("| iTime | baseline CPU ms | candidate CPU ms | baseline / candidate |\n");
    std::printf("|-------|-----------------|------------------|----------------------|\n");
    for (float iTime : timingTimes) {
        QVector<double> baselineMs;
        QVector<double> candidateMs;
        for (int round = 0; round < rounds; ++round) {
            // With the default of 5 rounds the baseline goes first in rounds 0, 2 and 4, the
            // candidate in rounds 1 and 3.
            if (round % 2 == 0) {
                baselineMs.append(timedFrame(baseline, target, iTime));
                candidateMs.append(timedFrame(candidate, target, iTime));
            } else {
                candidateMs.append(timedFrame(candidate, target, iTime));
                baselineMs.append(timedFrame(baseline, target, iTime));
            }
        }
        // The caller passes at least one round, so neither list is empty and median() does not
        // return its -1.
        const double b = median(baselineMs);
        const double c = median(candidateMs);
        // A ratio above 1 means the candidate is cheaper: 30 ms against 20 ms prints 1.50x.
        std::printf("| %5.1f | %15.1f | %16.1f | %19.2fx |\n", double(iTime), b, c, b / c);
        std::fflush(stdout);
    }
    std::printf("\n");
}

// Each picture gets a new framebuffer of its own size, and the returned image is a copy in main
// memory that outlives it. The conversion to RGB32 matters: agreement() reads the scan lines as
// QRgb values.
QImage drawPicture(QOpenGLShaderProgram &program, const QSize &size, float iTime)
{
    QOpenGLFramebufferObject target(size);
    drawFrame(program, target, iTime);
    return target.toImage().convertToFormat(QImage::Format_RGB32);
}

// Returns the share of agreeing pixels, from 0 to 1. Both images must be RGB32 and the candidate
// at least as large as the baseline, whose size bounds the loops.
double agreement(const QImage &candidate, const QImage &baseline)
{
    qint64 agreeing = 0;
    for (int y = 0; y < baseline.height(); ++y) {
        const QRgb *c = reinterpret_cast<const QRgb *>(candidate.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(baseline.constScanLine(y));
        for (int x = 0; x < baseline.width(); ++x) {
            // The largest single difference decides, not the sum: a pixel off by 3 on all three
            // channels agrees, while one off by 4 on red alone does not.
            const int largest = std::max({std::abs(qRed(c[x]) - qRed(b[x])), std::abs(qGreen(c[x]) - qGreen(b[x])),
                                          std::abs(qBlue(c[x]) - qBlue(b[x]))});
            if (largest <= tolerance)
                ++agreeing;
        }
    }
    // For 640x360 there are 230400 pixels, so 2304 that disagree give 0.99.
    return double(agreeing) / double(qint64(baseline.width()) * baseline.height());
}

// Names the files of a case, such as t7.3-640x360. The default number format keeps six significant
// digits, which hides the tail that a float gains when widened to double.
QString caseName(float iTime, const QSize &size)
{
    return QStringLiteral("t%1-%2x%3").arg(double(iTime)).arg(size.width()).arg(size.height());
}

// Returns the worst agreement over every case; with a folder, leaves both frames of each case there.
double comparePictures(QOpenGLShaderProgram &baseline, QOpenGLShaderProgram &candidate, const QString &framesDir)
{
    std::printf("Pixels within %d/255 on every channel of the baseline's frame:\n\n", tolerance);
    std::printf("| iTime |");
    // Each size heads a column 14 characters wide, matching the dashes and the percentages below,
    // so the three formats have to change together.
    for (const QSize &size : pictureSizes)
        std::printf(" %7dx%-4d |", size.width(), size.height());
    std::printf("\n|-------|");
    for (int i = 0; i < pictureSizes.size(); ++i)
        std::printf("--------------|");
    std::printf("\n");

    double worst = 1.0;
    QString worstCase;
    for (float iTime : pictureTimes) {
        std::printf("| %5.1f |", double(iTime));
        for (const QSize &size : pictureSizes) {
            const QImage b = drawPicture(baseline, size, iTime);
            const QImage c = drawPicture(candidate, size, iTime);
            const double fraction = agreement(c, b);
            std::printf(" %11.2f%% |", 100.0 * fraction);
            std::fflush(stdout);
            // The empty name lets the first case in even at full agreement, so the last line can
            // always name one. On a tie the earlier case stays.
            if (fraction < worst || worstCase.isEmpty()) {
                worst = fraction;
                worstCase = QStringLiteral("iTime %1 at %2x%3").arg(double(iTime)).arg(size.width()).arg(size.height());
            }
            if (!framesDir.isEmpty()) {
                const QString base = framesDir + QLatin1Char('/') + caseName(iTime, size);
                // PNG is lossless, so the files hold the same colours that were compared. A later
                // run with the same folder writes to the same names.
                b.save(base + QStringLiteral("-baseline.png"));
                c.save(base + QStringLiteral("-candidate.png"));
            }
        }
        std::printf("\n");
    }
    std::printf("\nWorst case: %.2f%% (%s)\n", 100.0 * worst, qPrintable(worstCase));
    return worst;
}

} // namespace

// Exits with 2 when the arguments, the folder, the context or a shader fail, and with 0 once the
// comparisons have run, however well the pictures match.
int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Compares the processor time and the pictures of two fragment shaders of the scene."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("baseline"), QStringLiteral("The fragment shader to compare with."));
    parser.addPositionalArgument(QStringLiteral("candidate"), QStringLiteral("The fragment shader to judge."));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Timed frames of each shader at each time."),
                                          QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption framesOption(QStringLiteral("frames"),
                                          QStringLiteral("Folder to keep both shaders' frames of every case in."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption noTimeOption(QStringLiteral("no-time"), QStringLiteral("Compare the pictures only."));
    const QCommandLineOption noPictureOption(QStringLiteral("no-picture"), QStringLiteral("Compare the time only."));
    parser.addOptions({roundsOption, framesOption, noTimeOption, noPictureOption});
    parser.process(application);

    const QStringList paths = parser.positionalArguments();
    // showHelp() ends the process, so both paths exist from here on.
    if (paths.size() != 2)
        parser.showHelp(2);
    // Text that is not a number converts to 0, which is raised to 1 here.
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    const QString framesDir = parser.value(framesOption);
    // Made before any drawing, so a bad path ends the run early. A folder that already exists is
    // fine.
    if (!framesDir.isEmpty() && !QDir().mkpath(framesDir)) {
        std::fprintf(stderr, "tarvelin-compare-shaders: cannot make %s\n", qPrintable(framesDir));
        return 2;
    }

    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create()) {
        std::fprintf(stderr, "tarvelin-compare-shaders: no OpenGL context\n");
        return 2;
    }
    // The surface takes the format the context really got, since the two must be compatible for
    // makeCurrent() to work.
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) {
        std::fprintf(stderr, "tarvelin-compare-shaders: cannot use the OpenGL context\n");
        return 2;
    }

    // Both are built before either is checked, so one run reports the errors of both shaders.
    Program baseline = buildProgram(paths[0]);
    Program candidate = buildProgram(paths[1]);
    if (!baseline || !candidate)
        return 2;

    std::printf("Baseline:    %s\nCandidate:   %s\nGL renderer: %s\n\n", qPrintable(QFileInfo(paths[0]).fileName()),
                qPrintable(QFileInfo(paths[1]).fileName()),
                reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
    if (!parser.isSet(noTimeOption))
        compareTime(*baseline, *candidate, rounds);
    if (!parser.isSet(noPictureOption))
        comparePictures(*baseline, *candidate, framesDir);

    // The programs belong to the context and go while it is current.
    baseline.reset();
    candidate.reset();
    context.doneCurrent();
    return 0;
}
