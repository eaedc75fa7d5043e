#pragma once

#include <QString>

// Which store the records go to: a SQLite file, or a PostgreSQL database named
// by a connection text "postgresql://user[:password]@host[:port]/db".
struct RecordsTarget {
    enum class Kind { None, Sqlite, Postgres };
    Kind kind = Kind::None;
    QString path; // the SQLite file
    QString user;
    QString password;
    QString host;
    int port = 5432;
    QString database;
    QString error; // why a connection text was refused

    // An empty text names the SQLite file; anything else must be a PostgreSQL
    // connection text (or a plain file path for another SQLite file).
    static RecordsTarget parse(const QString &text, const QString &defaultSqlitePath);
    static RecordsTarget sqlite(const QString &path);
    // Shown to the operator: never the password.
    QString describe() const;
};
