import QtQuick 2.9
import "../style"

Rectangle {
    id: header
    property alias customColor: header.color
    color: Theme.themeColor
}
