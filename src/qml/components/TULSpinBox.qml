import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../style"

SpinBox {
    id: spin
    property color tulSpinBoxColor: Theme.themeColor

    implicitWidth: 100
    implicitHeight: 24
    style: SpinBoxStyle {
        textColor: spin.tulSpinBoxColor
        font.family: Theme.fontFamily
        font.bold: true
        font.pixelSize: Theme.fontSize
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            radius: Theme.radius
            color: Theme.buttonFaceColor
            border.width: Theme.borderWidth
            border.color: spin.tulSpinBoxColor
        }
    }
}
