// Pastes of any size and content into the window's text controls. How long they take is a
// benchmark's business (bench/big_paste.cpp); here: what the controls keep.
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>

namespace {

// One megabyte-long line of each hostile kind: digits, right-to-left marks with Hebrew,
// emoji (surrogate pairs), NUL characters.
QList<std::pair<const char *, QString>> BigLines()
{
    auto repeat = [](const QString &unit) {
        QString line;
        line.reserve(1 << 20);
        while (line.size() < (1 << 20))
            line += unit;
        return line;
    };
    return {{"digits", repeat("7")},
            {"rtl", repeat(QString::fromUtf8("\u200f\u05d0"))},
            {"emoji", repeat(QString::fromUtf8("\U0001F600"))},
            {"nul", repeat(QString(QChar(0)) + "1")}};
}

void Paste(QWidget *target, const QString &text)
{
    QApplication::clipboard()->setText(text);
    target->setFocus();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->paste();
    else if (auto *edit = qobject_cast<QLineEdit *>(target))
        edit->paste();
    QApplication::processEvents();
}

using BigPasteTest = FakeWindowTest;

// The position list wraps a long line anywhere and keeps it whole: the data are the operator's.
TEST_F(BigPasteTest, ThePositionListKeepsAPastedMegabyteLine)
{
    window->show();
    Start();
    // The unit's position is 150.
    link.driver.respond = [](const DeviceFrame &request) {
        return Bytes(ReplyFrame(request[FrameByte::Address], "TPOS", 150));
    };
    Click(*window, "graphButton");
    auto *list = Find<QPlainTextEdit>(*window, "positionList");
    QTemporaryDir dir;
    QString saveTo;
    window->SetSaveDialog([&](const SaveDialogRequest &) { return saveTo; });
    for (const auto &[kind, line] : BigLines()) {
        SCOPED_TRACE(kind);
        Click(*window, "clearListButton");
        Paste(list, line);
        ASSERT_EQ(QApplication::clipboard()->text(), line) << "the clipboard took the text";
        EXPECT_EQ(list->toPlainText(), line);

        // A position after it is a line of its own, and the save writes both.
        Click(*window, "positionReadButton");
        EXPECT_EQ(list->toPlainText(), line + "\n150");
        saveTo = dir.filePath(QString::fromUtf8(kind) + ".txt");
        Click(*window, "saveDataButton");
        QFile saved(saveTo);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), line.toLocal8Bit() + "\r\n150\r\n");
        EXPECT_TRUE(list->toPlainText().isEmpty());
    }
}

// An edit keeps the start of a paste up to its length limit (32,767 characters where the
// design sets none); the address box refuses what is longer than its two characters.
TEST_F(BigPasteTest, EditsKeepTheStartOfAPasteAndTheAddressBoxRefusesIt)
{
    window->show();
    Start();
    Click(DeviceTypeRadio(*window, M_Incr)); // a type that shows the PPr row
    QLineEdit *ppr = RowControl<QLineEdit>(*window, RowId::PPr, "Editor"),
              *port = Find<QComboBox>(*window, "portBox")->lineEdit(),
              *address = Find<QComboBox>(*window, "addressBox")->lineEdit();
    for (const auto &[kind, line] : BigLines()) {
        SCOPED_TRACE(kind);
        for (QLineEdit *edit : {ppr, port}) {
            edit->clear();
            Paste(edit, line);
            EXPECT_EQ(edit->text(), line.left(edit->maxLength()))
                << edit->objectName().toStdString();
        }
        address->setText("07");
        address->selectAll();
        Paste(address, line);
        EXPECT_EQ(address->text(), "07");
    }
    EXPECT_EQ(port->maxLength(), 32767);
    // A short paste of the same kinds arrives whole.
    const QString mixed = QString::fromUtf8("\u200f1\U0001F600") + QChar(0) + "2";
    for (QLineEdit *edit : {ppr, port}) {
        edit->clear();
        Paste(edit, mixed);
        EXPECT_EQ(edit->text(), mixed) << edit->objectName().toStdString();
    }
}

} // namespace
