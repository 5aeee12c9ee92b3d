#include "NativeOwner.h"

#include "OwnerWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>

NativeOwner::NativeOwner(QWidget *dialog, HostWindow::Handle owner)
    : m_dialog(dialog)
    , m_owner(owner)
{
    if (!OwnerWindow::frame(m_owner))
        return;
    centreOverOwner();
    m_dialog->installEventFilter(this);
}

NativeOwner::~NativeOwner()
{
    // The dialog went without being hidden first; the owner must not stay locked.
    if (m_blocking)
        OwnerWindow::release(m_owner);
}

bool NativeOwner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dialog && event->type() == QEvent::Show && !m_blocking) {
        OwnerWindow::block(m_owner);
        m_blocking = true;
        // The toolkit resets the owner of a window it shows to the window's own transient
        // parent (none here) right after this event; take the dialog over once it is up.
        QMetaObject::invokeMethod(this, &NativeOwner::takeOwnership, Qt::QueuedConnection);
    } else if (watched == m_dialog && event->type() == QEvent::Hide && m_blocking) {
        m_blocking = false;
        OwnerWindow::release(m_owner);
    }
    return QObject::eventFilter(watched, event);
}

void NativeOwner::centreOverOwner()
{
    const std::optional<OwnerWindow::Rect> owner = OwnerWindow::frame(m_owner);
    if (!owner)
        return;
    // The native window gives the frame's margins; the layouts give the size it opens with.
    m_dialog->adjustSize();
    m_dialog->winId();
    const QMargins margins = m_dialog->windowHandle()->frameMargins();
    const QSize frame = m_dialog->size().grownBy(margins);
    // The owner is measured in native pixels, the dialog in logical ones.
    const qreal ratio = m_dialog->devicePixelRatioF();
    const QPoint ownerCentre(qRound((owner->x + owner->width / 2.0) / ratio),
                             qRound((owner->y + owner->height / 2.0) / ratio));
    QRect placed(QPoint(), frame);
    placed.moveCenter(ownerCentre);
    // An owner near a screen's edge must not push the title bar off the screen.
    if (const QScreen *screen = QGuiApplication::screenAt(ownerCentre)) {
        const QRect available = screen->availableGeometry();
        placed.moveLeft(qBound(available.left(), placed.left(), available.right() + 1 - placed.width()));
        placed.moveTop(qBound(available.top(), placed.top(), available.bottom() + 1 - placed.height()));
    }
    // A window's position is its frame's.
    m_dialog->move(placed.topLeft());
}

void NativeOwner::takeOwnership()
{
    if (m_blocking)
        OwnerWindow::setOwner(m_dialog->winId(), m_owner);
}
