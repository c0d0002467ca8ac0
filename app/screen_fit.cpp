/*
 * Places top-level windows within the screen's free area. ShowFitted shows a window directly when
 * it fits and otherwise wraps it in a scrolling frame, whose close is decided by the window
 * inside; PlaceBeside only moves a companion window.
 */
#include "app/screen_fit.h"

#include <QCloseEvent>
#include <QScreen>
#include <QScrollArea>

namespace {

// The frame forwards its close to the window, which may release its port or refuse.
class ScrollingFrame : public QScrollArea
{
public:
    explicit ScrollingFrame(QWidget *window)
        : window_(window)
    {
        setObjectName(QStringLiteral("ScrollingFrame"));
        setWindowTitle(window->windowTitle());
        setWindowIcon(window->windowIcon());
        setWidget(window);
        // Closing must only hide the frame: deleting it would delete the window, which the scroll
        // area owns.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (window_->close())
            event->accept();
        else
            event->ignore();
    }

private:
    QWidget *window_;
};

} // namespace

QWidget *ShowFitted(QWidget *window, const QRect &available)
{
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    // Without a known screen area the window is shown where it is, neither moved nor wrapped.
    if (available.isEmpty() ||
        (size.width() <= available.width() && size.height() <= available.height())) {
        if (!available.isEmpty())
            window->move(available.center() - window->rect().center());
        window->show();
        return window;
    }
    auto *frame = new ScrollingFrame(window);
    window->setParent(frame->viewport());
    frame->setWidget(window);
    frame->setGeometry(available);
    frame->show();
    return frame;
}

void PlaceBeside(QWidget *window, QWidget *mainWindow)
{
    const QRect main = mainWindow->frameGeometry();
    QPoint place(main.right() + 8, main.top());
    if (const QScreen *screen = mainWindow->screen()) {
        const QRect room = screen->availableGeometry();
        // Only the width is tested; a window too wide for the right side goes to the middle.
        if (place.x() + window->width() > room.right())
            place = room.center() - QPoint(window->width() / 2, window->height() / 2);
    }
    window->move(place);
}
