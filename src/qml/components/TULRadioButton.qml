import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../style"

RadioButton {
    id: radio
    property color radioColor: Theme.themeColor

    style: RadioButtonStyle {
        label: Text {
            text: control.text
            font.family: Theme.fontFamily
            font.bold: true
            font.pixelSize: Theme.fontSize
            color: control.enabled ? radio.radioColor : Theme.disabledColor
        }
        indicator: Rectangle {
            implicitWidth: 16
            implicitHeight: 16
            radius: 8
            color: Theme.buttonFaceColor
            border.width: 3
            border.color: radio.radioColor
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: Theme.radioDotColor
                visible: control.checked
            }
        }
    }
}
