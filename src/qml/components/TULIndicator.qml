import QtQuick 2.9
import QtQuick.Extras 1.4
import "../style"

Rectangle {
    id: indicator
    property bool active: true
    property string title: ""
    property color ledColor: Theme.lampIdleColor
    property color tulIndicatorColor: Theme.themeColor

    color: "transparent"
    implicitWidth: 220
    // a long port name breaks onto more lines rather than leave the box
    implicitHeight: Math.max(25, titleText.implicitHeight)

    StatusIndicator {
        id: lamp
        width: 20
        height: 25
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        active: indicator.active
        color: indicator.ledColor
    }
    Text {
        id: titleText
        objectName: "indicatorTitle"
        anchors.left: lamp.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
        text: indicator.title
        font.family: Theme.fontFamily
        font.bold: true
        font.pixelSize: Theme.fontSize
        color: indicator.tulIndicatorColor
    }
}
