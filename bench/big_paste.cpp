// A one-megabyte line pasted into the window's text controls: the position list (which keeps
// it whole and wraps it anywhere), an edit and the port box (which keep their first 32,767
// characters), each time until the window has repainted.
#include "app/main_window.h"
#include "tests/app/window_controls.h"
#include "tests/support/fake_serial_driver.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

namespace {

// Repeats one unit until the line holds at least 1 << 20 = 1,048,576 UTF-16 code units. The last
// unit is not cut: "ab " needs 349,526 rounds and ends at 1,048,578. The kind must be 0 to 4.
QString Line(int kind)
{
    // The NUL is joined on as a QChar, since a C string would end at it.
    const QString units[] = {QStringLiteral("7"), QString::fromUtf8("\u200f\u05d0"),
                             QString::fromUtf8("\U0001F600"), QString(QChar(0)) + "1",
                             QStringLiteral("ab ")};
    QString line;
    while (line.size() < (1 << 20))
        line += units[kind];
    return line;
}
// Same order as the units in Line; both are indexed by the benchmark's first argument.
const char *const KindNames[] = {"digits", "rtl", "emoji", "nul", "words"};

void BM_PasteIntoTheList(benchmark::State &state)
{
    FakeSerialDriver driver; // opens any port
    MainWindow window(&driver);
    window.show();
    // The list is shown: only then can the operator paste into it.
    auto *list = ControlNamed<QPlainTextEdit>(window, "positionList");
    if (!ClickNamed(window, "startButton") || !ClickNamed(window, "graphButton") || !list) {
        state.SkipWithError("cannot open the graph panel");
        return;
    }
    // Set before the loop, so building the text is not timed.
    QApplication::clipboard()->setText(Line(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // Emptying the list and handling the events that follow stay off the clock, so each round
        // starts from an empty list.
        state.PauseTiming();
        list->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        list->paste();
        // Inside the timed part, so that layout and repaint are counted along with the insertion.
        QApplication::processEvents();
    }
    state.SetLabel(KindNames[state.range(0)]);
}
BENCHMARK(BM_PasteIntoTheList)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first argument picks the text, the second the target: 0 for rawCommandEdit, 1 for the edit
// inside the port box.
void BM_PasteIntoAnEdit(benchmark::State &state)
{
    FakeSerialDriver driver;
    MainWindow window(&driver);
    window.show();
    QLineEdit *edit = state.range(1) == 0 ? ControlNamed<QLineEdit>(window, "rawCommandEdit")
                                          : ControlNamed<QComboBox>(window, "portBox")->lineEdit();
    edit->show();
    QApplication::clipboard()->setText(Line(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        edit->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        edit->paste();
        QApplication::processEvents();
    }
    state.SetLabel(std::string(KindNames[state.range(0)]) +
                   (state.range(1) == 0 ? " into rawCommandEdit" : " into the port box"));
}
// Five texts times two targets give ten runs of three pastes each.
BENCHMARK(BM_PasteIntoAnEdit)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin on construction. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
