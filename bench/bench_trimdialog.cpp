// The driver program editor on a simulated driver: from the click on "Modify
// Driver Program" to the editor's first frame with its chart, the CPU an open
// and idle editor costs, and the time from a changed value to the chart's
// redrawn frame. Prints figures; not a test.
#include "benchfigures.h"
#include "editorsession.h"
#include "testenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace
{
// Returns the editor only while it is both named "trimDialog" and visible, so a hidden or closed
// editor reads as null; the cast also gives null if that window is not a Quick window.
QQuickWindow *findEditor()
{
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QLatin1String("trimDialog") && w->isVisible())
            return qobject_cast<QQuickWindow *>(w);
    return nullptr;
}

// Takes the vector by value so sorting leaves the caller's order alone. The median is the element
// at size/2: for the five opens that is the third, and for the eight redraws it is the fifth, the
// upper of the two middle values.
void summary(const char *what, QVector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    std::printf("%-44s n=%d  median %.1f ms  mean %.1f ms  max %.1f ms\n", what, int(v.size()),
                v.at(v.size() / 2), sum / v.size(), v.last());
}
} // namespace

// An optional first argument gives the idle span in seconds: "bench_trimdialog 5" idles 5 s per
// phase, and without it 20 s is used.
int main(int argc, char **argv)
{
    TestEnvironment env;
    // Offscreen platform and software scene graph are only defaults, so a caller's environment
    // still decides both.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Nuvanta Industries, LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("NUV LED Driver Configurator"));
    const double idleSeconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 20.0;

    EditorSession s(SimStation::profile(QStringLiteral("mv5_ntc_crc.json")));
    QString error;
    if (!s.start(&error)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("editor on %s, platform %s\n", qPrintable(s.sim()->driver().identity()),
                qPrintable(QGuiApplication::platformName()));

    // open to first frame, the 0-10 V chart drawn; "  Cancel  " in between
    QVector<double> opens;
    auto *modify = s.sidebar()->property("modifyButton").value<QQuickItem *>();
    // Six rounds: the first is printed on its own and the remaining five go into the summary.
    for (int round = 0; round < 6; ++round) {
        // Waiting for the button to be enabled makes each round start from a settled sidebar after
        // the previous cancel.
        EditorSession::waitFor([modify] { return modify->isEnabled(); });
        QElapsedTimer t;
        t.start();
        if (!EditorSession::click(modify))
            return 1;
        QQuickWindow *editor = nullptr;
        // The assignment inside the predicate keeps the found window, so the null check after the
        // wait tells a timeout from success.
        EditorSession::waitFor([&] { return (editor = findEditor()) != nullptr; });
        if (!editor)
            return 1;
        bool framed = false;
        QObject::connect(editor, &QQuickWindow::frameSwapped, [&] { framed = true; });
        QEventLoop loop;
        while (!framed && t.elapsed() < 10000)
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // Nanoseconds give sub-millisecond figures; elapsed() alone would round to whole
        // milliseconds.
        const double ms = t.nsecsElapsed() / 1e6;
        auto *chart = editor->findChild<QQuickItem *>(QStringLiteral("analogChart"));
        if (round > 0) // the first includes compiling the QML files
            opens << ms;
        else
            std::printf("first open (QML compiled)                     %.1f ms\n", ms);
        // A frame can swap before the chart paints; drawCount below 1 at that point is reported,
        // but the time is still kept.
        if (!chart || chart->property("drawCount").toInt() < 1)
            std::printf("warning: chart not drawn at first frame\n");
        EditorSession::click(editor->findChild<QQuickItem *>(QStringLiteral("cancelButton")));
        // Waiting for the editor to close means the next round's findEditor cannot pick up this
        // round's window.
        EditorSession::waitFor([] { return findEditor() == nullptr; });
    }
    summary("open to first frame with the chart", opens);

    // idle CPU: the window without the editor, then with it open
    idle(1.0);
    double c0 = processCpuMs();
    idle(idleSeconds);
    // CPU milliseconds over wall milliseconds as a percentage: 200 ms of CPU over 20 s gives 200 /
    // 20000 × 100 = 1.0 % of a core.
    const double without = (processCpuMs() - c0) / (idleSeconds * 1000.0) * 100.0;
    if (!s.openEditor(&error))
        return 1;
    QObject *dlg = s.editor();
    auto *chart = s.editorItem("analogChart");
    // A second of settling after the editor opens, with counters taken only afterwards, keeps the
    // opening work out of the idle figures.
    idle(1.0);
    const int draws0 = chart->property("drawCount").toInt();
    const int ticks0 = dlg->property("tickCount").toInt();
    c0 = processCpuMs();
    idle(idleSeconds);
    const double with = (processCpuMs() - c0) / (idleSeconds * 1000.0) * 100.0;
    std::printf("idle %.0f s, process CPU (controller watch and simulator included):\n",
                idleSeconds);
    std::printf("  without editor %.2f %% of a core, with editor %.2f %% (editor %.2f %%), "
                "%d ticks, %d redraws\n",
                without, with, with - without, dlg->property("tickCount").toInt() - ticks0,
                chart->property("drawCount").toInt() - draws0);

    // value change to the chart's redrawn frame
    QVector<double> redraws;
    const char *values[] = {"3", "7", "12", "4", "9", "2", "15", "6"};
    int round = 0;
    for (const char *v : values) {
        const int before = chart->property("drawCount").toInt();
        // from the Return that commits the value
        s.typeInto(s.editorItem("outMinSpin"), QString::fromLatin1(v));
        // The timer starts after typeInto returns, so the figure runs from the committed value,
        // not from the typing.
        QElapsedTimer t;
        t.start();
        bool redrawn = false;
        bool framed = false;
        // A swapped frame ends the wait only after drawCount has risen, so a frame drawn before
        // the chart repaints is not counted as the redrawn one.
        auto c = QObject::connect(s.editor(), &QQuickWindow::frameSwapped, [&] {
            if (redrawn)
                framed = true;
        });
        QEventLoop loop;
        while (!framed && t.elapsed() < 5000) {
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            redrawn = redrawn || chart->property("drawCount").toInt() > before;
        }
        // The lambda holds references to this iteration's locals; without the disconnect, a later
        // frame would write through dangling references.
        QObject::disconnect(c);
        redraws << t.nsecsElapsed() / 1e6;
        // Growing pauses, 67 ms after the first change up to 536 ms after the eighth, put each
        // change at a different point of the editor's tick.
        idle(0.067 * ++round); // spread over the tick's phase
    }
    summary("value change to redrawn chart frame", redraws);
    return 0;
}
