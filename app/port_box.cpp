/*
 * Keeps a port combo box up to date by refilling it from the link's driver just before it drops
 * down. MakePortBoxLive() attaches an event filter, which calls RefreshPortBox(), and a delegate,
 * which draws the description that the refill stored with each item. The item text itself stays
 * the bare port name, so reading or searching the box never meets a description. The filter holds
 * a reference to the link, which must outlive the box.
 */
#include "app/port_box.h"

#include "link/device_link.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <map>

namespace {

// Descriptions have a role of their own, apart from the item text, so that findText() and
// currentText() see only the name.
constexpr int DescriptionRole = Qt::UserRole + 1;

// In the drop-down only: "path    description".
class PortItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Alters only the option used for drawing, not the model: "/dev/ttyUSB0" with the description
    // "USB serial" is drawn as "/dev/ttyUSB0    USB serial".
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString description = index.data(DescriptionRole).toString();
        if (!description.isEmpty())
            option->text += QStringLiteral("    ") + description;
    }
};

// Refreshes the list just before it drops down, by mouse or keyboard.
class RefreshOnDropDown : public QObject
{
public:
    RefreshOnDropDown(QComboBox *box, DeviceLink &link)
        : QObject(box)
        , box_(box)
        , link_(link)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        bool dropsDown = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // A plain Down only steps to the next item without opening the list, so it brings no
            // refresh.
            dropsDown = key->key() == Qt::Key_F4 ||
                        (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
        }
        // The filter also sees presses on a disabled box, which won't open, so the ports are not
        // asked for then.
        if (dropsDown && box_->isEnabled())
            RefreshPortBox(box_, link_);
        // The event goes on to the box, which then opens the list just refilled.
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox *box_;
    DeviceLink &link_;
};

} // namespace

QStringList FallbackPortNames()
{
#ifdef Q_OS_WIN
    return {"COM1", "COM2", "COM3", "COM4"};
#else
    return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
#endif
}

void RefreshPortBox(QComboBox *box, DeviceLink &link)
{
    const QString shown = box->currentText();
    // One look at the system's ports serves both the names and their descriptions.
    std::map<std::string, std::string> descriptions;
    std::vector<std::string> systemNames;
    for (const PortDescription &port : link.Driver().DescribePorts()) {
        // Keyed by name because the sort below reorders the names alone.
        descriptions[port.name] = port.description;
        systemNames.push_back(port.name);
    }
    SortPortNames(systemNames);
    QStringList names;
    for (const std::string &name : systemNames)
        names << QString::fromStdString(name);
    if (names.isEmpty())
        names = FallbackPortNames();

    // Clearing and refilling would otherwise signal text and index changes as if the operator had
    // picked another port.
    box->blockSignals(true);
    box->clear();
    int widest = box->width();
    const QFontMetrics metrics(box->font());
    for (const QString &name : names) {
        box->addItem(name);
        // A fallback name has no entry in the map, so operator[] yields an empty description and
        // the delegate draws the name alone.
        const QString description = QString::fromStdString(descriptions[name.toStdString()]);
        box->setItemData(box->count() - 1, description, DescriptionRole);
        box->setItemData(box->count() - 1, description, Qt::ToolTipRole);
        widest = std::max(
            widest, metrics.horizontalAdvance(name + QStringLiteral("    ") + description) + 40);
    }
    // Adding the first item to an empty combo box selects it, so the earlier text has to be put
    // back. A port that has gone, or one typed by hand, isn't found and returns as edit text.
    const int index = box->findText(shown, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(shown);
    box->blockSignals(false);
    box->view()->setMinimumWidth(widest);
}

void MakePortBoxLive(QComboBox *box, DeviceLink &link)
{
    // Both helpers have the box as parent and are destroyed with it.
    box->setItemDelegate(new PortItemDelegate(box));
    box->installEventFilter(new RefreshOnDropDown(box, link));
}
