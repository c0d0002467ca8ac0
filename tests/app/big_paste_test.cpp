// Pastes of any size and content into the window's text controls. How long they take is a
// benchmark's business (bench/big_paste.cpp); here: what the controls keep.
#include "tests/app/form_fixture.h"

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

using BigPasteTest = FakeFormTest;

// The position list wraps a long line anywhere and keeps it whole: the data are the operator's.
TEST_F(BigPasteTest, ThePositionListKeepsAPastedMegabyteLine)
{
    form->show();
    form->Button54Click();
    QTemporaryDir dir;
    QString saveTo;
    form->SaveDialog1 = [&](const SaveDialogRequest &) { return saveTo; };
    for (const auto &[kind, line] : BigLines()) {
        SCOPED_TRACE(kind);
        form->Button56Click();
        Paste(form->Memo2, line);
        ASSERT_EQ(QApplication::clipboard()->text(), line) << "the clipboard took the text";
        EXPECT_EQ(form->Memo2->toPlainText(), line);

        // A position after it is a line of its own, and the save writes both.
        DeviceParameterRecord &record = form->DeviceParameters();
        record.Type = M_Incr;
        record.ResolutionUm = 10;
        form->DisplayPosition(150);
        EXPECT_EQ(form->Memo2->toPlainText(), line + '\n' + form->Edit1->text());
        saveTo = dir.filePath(QString::fromUtf8(kind) + ".txt");
        form->Button55Click();
        QFile saved(saveTo);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(),
                  line.toLocal8Bit() + "\r\n" + form->Edit1->text().toLocal8Bit() + "\r\n");
        EXPECT_TRUE(form->Memo2->toPlainText().isEmpty());
    }
}

// An edit keeps the start of a paste up to its length limit (32,767 characters where the
// design sets none); the address box refuses what is longer than its two characters.
TEST_F(BigPasteTest, EditsKeepTheStartOfAPasteAndTheAddressBoxRefusesIt)
{
    form->show();
    Start();
    QLineEdit *ppr = form->Edit3, *port = form->ComboBox1->lineEdit(),
              *address = form->ComboBox3->lineEdit();
    form->RadioButton5->setChecked(true); // a type that shows the PPr row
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
