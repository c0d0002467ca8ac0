#pragma once
#include <QRect>
#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Controls as the window design describes them: a design name (the object name), an absolute
// place in the parent, a caption or text, a font height in pixels. Text is white on the dark
// background unless a control says otherwise; editors have black text.

QLabel *MakeLabel(QWidget *parent, const char *name, QRect geometry, const QString &caption,
                  int fontPixels = 11);
// The window's buttons with our painted background and a white 13-pixel caption.
QPushButton *MakeButton(QWidget *parent, const char *name, QRect geometry, const QString &caption);
// `maxLength` limits what the operator types; 0 is no limit.
QLineEdit *MakeEdit(QWidget *parent, const char *name, QRect geometry, const QString &text,
                    int fontPixels = 11, int maxLength = 0);
// An editable list: the typed text stays exactly as typed (no completion, no new items).
// The start text selects its item when the list has one.
QComboBox *MakeComboBox(QWidget *parent, const char *name, QRect geometry, const QStringList &items,
                        const QString &text, int fontPixels = 11);
QGroupBox *MakeGroupBox(QWidget *parent, const char *name, QRect geometry, const QString &title);
enum class Bevel { None, LoweredInner };
QFrame *MakePanel(QWidget *parent, const char *name, QRect geometry, unsigned tcolor, Bevel bevel);
QRadioButton *MakeRadioButton(QWidget *parent, const char *name, QRect geometry,
                              const QString &caption, const QString &hint = {});
// A multi-line text box with a vertical scroll bar; the log displays are white on grey.
enum class MemoLook { Plain, WhiteOnGrey };
QPlainTextEdit *MakeMemo(QWidget *parent, const char *name, QRect geometry, MemoLook look);

// Background colour of a widget, filled by the widget itself.
void FillBackground(QWidget *widget, unsigned tcolor);
