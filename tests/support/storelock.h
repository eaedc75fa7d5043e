#pragma once

#include "recordstarget.h"

#include <QString>

// Another connection holding a records store: a write transaction on a
// SQLite file (BEGIN EXCLUSIVE) or the records table of a PostgreSQL
// database (LOCK TABLE), made ready first and held for the life of the object.
class StoreLock
{
public:
    explicit StoreLock(const RecordsTarget &target);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    bool held() const { return m_held; }
    QString error() const { return m_error; }

private:
    QString m_name;
    bool m_held = false;
    QString m_error;
};
