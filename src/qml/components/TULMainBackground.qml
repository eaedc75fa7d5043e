import QtQuick 2.9
import "../style"

Rectangle {
    color: Theme.panelColor
    border.width: 1
    border.color: Theme.mainBorderColor
}
