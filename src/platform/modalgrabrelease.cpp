#include "modalgrabrelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

ModalGrabRelease::ModalGrabRelease(QObject *parent) : QObject(parent) {}

void ModalGrabRelease::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<ModalGrabRelease *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ModalGrabRelease(app));
}

bool ModalGrabRelease::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked) {
        if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
            if (QQuickItem *grabber = window->mouseGrabberItem())
                grabber->ungrabMouse();
        }
    }
    return QObject::eventFilter(watched, event);
}

// its meta-object here, not with the layer's others: a program that never
// installs the filter links no Qt Quick
#include "moc_modalgrabrelease.cpp"
