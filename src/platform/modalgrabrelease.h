#pragma once

#include <QObject>

// When a modal window opens, the windows it blocks never see the release of
// the press that opened it: the item that took that press would keep the
// mouse and take the next press anywhere in its window. This filter lets go
// of such grabs the moment a window is blocked.
class ModalGrabRelease : public QObject
{
    Q_OBJECT

public:
    // Installs one filter on the application; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ModalGrabRelease(QObject *parent);
};
