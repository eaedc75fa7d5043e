import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../style"

ComboBox {
    id: combo
    property color comboBoxColor: Theme.themeColor

    implicitWidth: 100
    implicitHeight: 24
    style: ComboBoxStyle {
        textColor: combo.comboBoxColor
        font.family: Theme.fontFamily
        font.bold: true
        font.pixelSize: Theme.fontSize
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            radius: Theme.radius
            color: Theme.buttonFaceColor
            border.width: Theme.borderWidth
            border.color: combo.comboBoxColor
            Image {
                source: "../icon-arrow-down-b-512.png"
                width: 12
                height: 12
                fillMode: Image.PreserveAspectFit
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                opacity: combo.enabled ? 0.6 : 0.3
            }
        }
    }
}
