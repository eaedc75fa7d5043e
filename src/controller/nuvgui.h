#pragma once

#include <QObject>

// The controller the main window instantiates; it owns the link and runs the
// workflows.
class NUVGUI : public QObject
{
    Q_OBJECT

public:
    explicit NUVGUI(QObject *parent = nullptr);
    ~NUVGUI() override;
};
