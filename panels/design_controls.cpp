/*
 * Builds the panels' controls from a parent, an object name, a fixed rectangle and a few looks.
 * Each maker creates its widget, passes it through Place for name and geometry, then sets font,
 * colours or behaviour and returns it. The parent owns the result, as usual in Qt; with a null
 * parent the caller does.
 */
#include "panels/design_controls.h"

#include "panels/decorated_button.h"
#include "panels/design_group_box.h"
#include "panels/design_style.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

// Being a template, it hands back the same pointer type it was given, so a maker can wrap the
// `new` expression and still call the widget's own methods. The geometry is relative to the
// parent.
template<typename Widget> Widget *Place(Widget *widget, const char *name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

void FillBackground(QWidget *widget, unsigned tcolor)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, DesignColor(tcolor));
    widget->setPalette(palette);
    // A plain child widget does not paint its Window colour by itself; without this flag the
    // palette change would not show.
    widget->setAutoFillBackground(true);
}

QLabel *MakeLabel(QWidget *parent, const char *name, QRect geometry, const QString &caption,
                  int fontPixels)
{
    auto *label = Place(new QLabel(caption, parent), name, geometry);
    label->setFont(SansFont(fontPixels));
    // Labels size to their caption as in the design; where the fallback font runs wider
    // than the design's, they grow to the right instead of cutting the caption.
    const int captionWidth = label->fontMetrics().horizontalAdvance(caption) + 1;
    // The font has to be set before measuring. With a 60-pixel design width and a caption
    // measuring 70, the label becomes 71 wide; its position and height stay.
    if (captionWidth > geometry.width())
        label->resize(captionWidth, geometry.height());
    return label;
}

QPushButton *MakeButton(QWidget *parent, const char *name, QRect geometry, const QString &caption)
{
    return Place(new DecoratedButton(caption, parent), name, geometry);
}

QLineEdit *MakeEdit(QWidget *parent, const char *name, QRect geometry, const QString &text,
                    int fontPixels, int maxLength)
{
    auto *edit = Place(new QLineEdit(text, parent), name, geometry);
    edit->setFont(SansFont(fontPixels));
    // Zero or a negative length leaves Qt's default limit in place.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QComboBox *MakeComboBox(QWidget *parent, const char *name, QRect geometry, const QStringList &items,
                        const QString &text, int fontPixels)
{
    auto *box = Place(new QComboBox(parent), name, geometry);
    box->setFont(SansFont(fontPixels));
    // This comes first because the completer and the edit text belong to the line edit, which
    // exists only in an editable box.
    box->setEditable(true);
    // Texts are compared exactly: no completion that changes case, no item added on Enter.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    // The match is exact and case-sensitive: "com3" is not found in a list holding "COM3", so it
    // goes into the edit field as free text and the list stays unchanged.
    const int index = items.indexOf(text);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(text);
    return box;
}

QGroupBox *MakeGroupBox(QWidget *parent, const char *name, QRect geometry, const QString &title)
{
    auto *group = Place(new DesignGroupBox(title, parent), name, geometry);
    group->setFont(SansFont(11));
    FillBackground(group, DesignColors::FormBackground);
    return group;
}

QFrame *MakePanel(QWidget *parent, const char *name, QRect geometry, unsigned tcolor, Bevel bevel)
{
    auto *panel = Place(new QFrame(parent), name, geometry);
    FillBackground(panel, tcolor);
    // Any bevel other than LoweredInner gives a flat panel with no frame.
    if (bevel == Bevel::LoweredInner) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setLineWidth(1);
    } else {
        panel->setFrameShape(QFrame::NoFrame);
    }
    return panel;
}

QRadioButton *MakeRadioButton(QWidget *parent, const char *name, QRect geometry,
                              const QString &caption, const QString &hint)
{
    auto *radio = Place(new QRadioButton(caption, parent), name, geometry);
    radio->setFont(SansFont(11));
    radio->setToolTip(hint);
    return radio;
}

QPlainTextEdit *MakeMemo(QWidget *parent, const char *name, QRect geometry, MemoLook look)
{
    auto *memo = Place(new QPlainTextEdit(parent), name, geometry);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The plain look keeps the palette it came with; the code below applies only to the other
    // looks.
    if (look == MemoLook::Plain)
        return memo;
    QPalette palette = memo->palette();
    // A text editor draws its page in the Base colour, not Window, so FillBackground would not
    // colour the area behind the text.
    palette.setColor(QPalette::Base, DesignColor(DesignColors::DisplayGrey));
    palette.setColor(QPalette::Text, Qt::white);
    memo->setPalette(palette);
    return memo;
}
