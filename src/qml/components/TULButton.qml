import QtQuick 2.9
import QtQuick.Controls 2.2
import "../style"

// Acts on press: operators on the line tap quickly and release off the button.
Button {
    id: control
    property color tulButtonColor: Theme.themeColor
    signal activated()

    onPressed: activated()
    leftPadding: 4
    rightPadding: 4
    opacity: enabled ? 1.0 : 0.3
    font.family: Theme.fontFamily
    font.bold: true
    font.pixelSize: Theme.fontSize

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.tulButtonColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 30
        color: Theme.buttonFaceColor
        radius: Theme.radius
        border.width: Theme.borderWidth
        border.color: control.tulButtonColor
    }
}
