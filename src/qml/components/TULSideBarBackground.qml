import QtQuick 2.9
import "../style"

Rectangle {
    color: Theme.panelColor
}
