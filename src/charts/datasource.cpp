#include "datasource.h"

DataSource::DataSource(QObject *parent) : QObject(parent) {}
