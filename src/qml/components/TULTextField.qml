import QtQuick 2.9
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../style"

TextField {
    id: field
    property color tulTextFieldColor: Theme.themeColor
    property color backgroundColor: Theme.buttonFaceColor

    implicitWidth: 100
    implicitHeight: 24
    style: TextFieldStyle {
        textColor: Theme.labelColor
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            radius: Theme.radius
            color: field.backgroundColor
            border.width: Theme.borderWidth
            border.color: field.tulTextFieldColor
        }
    }
}
