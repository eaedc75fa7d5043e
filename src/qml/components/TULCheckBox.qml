import QtQuick 2.9
import "../style"

Item {
    id: box
    property bool isToggled: true
    property string text: ""
    property color checkMarkTextColor: Theme.themeColor
    // read-only marks (the password dialog's) ignore clicks
    property bool clickable: true

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 4
        Text {
            text: box.isToggled ? "\u2611" : "\u2610"
            font.pixelSize: Theme.checkMarkSize
            color: box.checkMarkTextColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: box.text
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: Theme.fontSize
            color: Theme.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: box.clickable
        onClicked: box.isToggled = !box.isToggled
    }
}
