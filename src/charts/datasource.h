#pragma once

#include <QObject>

// Chart data for the dimming and thermal curves of the trim dialog.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);
};
