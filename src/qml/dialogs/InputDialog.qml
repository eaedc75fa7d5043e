import QtQuick 2.9
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../components"
import "../style"

// Asks for a description; the opener acts when the window turns invisible.
Window {
    id: dialog
    property string returnValue: ""
    property bool cancel: true
    property alias inputString: inputString
    property color inputDialogColor: Theme.themeColor

    width: 400
    height: 100
    title: "Description:"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal

    function cancelInput() {
        dialog.cancel = true
        dialog.returnValue = ""
        dialog.close()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: dialog.cancelInput()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panelColor
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            RowLayout {
                TULLabel {
                    text: "Description:"
                }
                TULTextField {
                    id: inputString
                    objectName: "inputString"
                    Layout.fillWidth: true
                    tulTextFieldColor: dialog.inputDialogColor
                    focus: true
                    onAccepted: okButton.activated()
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                TULButton {
                    objectName: "inputCancelButton"
                    text: "Cancel"
                    tulButtonColor: dialog.inputDialogColor
                    onActivated: dialog.cancelInput()
                }
                TULButton {
                    id: okButton
                    objectName: "inputOkButton"
                    text: "OK"
                    tulButtonColor: dialog.inputDialogColor
                    onActivated: {
                        dialog.cancel = false
                        dialog.returnValue = inputString.text
                        dialog.close()
                    }
                }
            }
        }
    }
}
