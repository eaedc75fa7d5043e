#include "tulprinter.h"

TULPrinter::TULPrinter(QObject *parent) : QObject(parent) {}
