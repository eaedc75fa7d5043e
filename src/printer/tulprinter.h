#pragma once

#include <QObject>

// The label printer on its own serial port.
class TULPrinter : public QObject
{
    Q_OBJECT

public:
    explicit TULPrinter(QObject *parent = nullptr);
};
