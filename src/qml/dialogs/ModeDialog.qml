import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../components"
import "../style"
import "../js/driverdisplay.js" as DD

// Production or design mode, with the design password: entered, created,
// reset. Closes only by Escape or its buttons.
Popup {
    id: productionDialog
    objectName: "productionDialog"
    // the main window: mode and password state live there
    property var host
    property var gui
    property int units: 2

    modal: true
    focus: true
    clip: true
    closePolicy: Popup.CloseOnEscape
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    height: DD.modeDialogHeight(prodButton.height, units)
    background: Rectangle {
        color: Theme.panelColor
        border.width: 2
        border.color: Theme.themeColor
        radius: Theme.radius
    }

    function checkPassword() {
        // clearing the field on the way out is no attempt
        if (!host.enterPW && !host.savePassword)
            return
        var ok = DD.passwordMatches(gui.makeHash(pwField.text), gui.passWord("", false))
        host.passOK = ok
        designButton.enabled = ok
    }

    onOpened: units = DD.modeDialogOpeningUnits(host.usePassword)
    onClosed: {
        host.enterPW = false
        host.savePassword = false
        prodButton.enabled = true
        designButton.enabled = true
        // with no password stored design mode stays open to the operator
        host.passOK = !host.usePassword
        pwField.text = ""
        confirmField.text = ""
        host.updateLed()
    }

    GridLayout {
        columns: 3
        rowSpacing: prodButton.height * 0.5
        columnSpacing: 8

        TULButton {
            id: prodButton
            objectName: "productionModeButton"
            Layout.row: 0
            Layout.column: 0
            text: "Production Mode"
            Layout.preferredWidth: 160
            onActivated: {
                host.prodMode = true
                productionDialog.close()
            }
        }
        TULButton {
            id: designButton
            Layout.row: 0
            Layout.column: 1
            objectName: "designModeButton"
            text: "Design Mode"
            Layout.preferredWidth: 160
            onActivated: {
                if (host.passOK) {
                    host.prodMode = false
                    productionDialog.close()
                } else {
                    host.enterPW = true
                    productionDialog.units = 2
                    designButton.enabled = false
                    pwField.forceActiveFocus()
                }
            }
        }
        TULButton {
            objectName: "createPasswordButton"
            Layout.row: 0
            Layout.column: 2
            text: "Create Password"
            Layout.preferredWidth: 160
            visible: !host.usePassword && !host.savePassword
            onActivated: {
                productionDialog.units = 3
                host.savePassword = true
                prodButton.enabled = false
                designButton.enabled = false
                pwField.forceActiveFocus()
            }
        }

        TULTextField {
            id: pwField
            Layout.row: 1
            Layout.column: 0
            objectName: "passwordField"
            Layout.preferredWidth: 160
            visible: host.enterPW || host.savePassword
            enabled: host.usePassword || host.savePassword
            echoMode: TextInput.Password
            placeholderText: "Enter Password"
            onTextChanged: productionDialog.checkPassword()
            Keys.onReturnPressed: {
                if (designButton.enabled)
                    designButton.activated()
            }
            Keys.onEscapePressed: {
                host.savePassword = false
                productionDialog.close()
            }
        }
        TULCheckBox {
            objectName: "passwordMark1"
            Layout.row: 1
            Layout.column: 1
            visible: host.savePassword && marks.on
            clickable: false
            checkMarkTextColor: Theme.checkMarkOkColor
        }
        TULButton {
            objectName: "resetPasswordButton"
            Layout.row: 1
            Layout.column: 2
            text: "Reset Password"
            Layout.preferredWidth: 160
            visible: host.usePassword && pwField.visible
            enabled: host.passOK
            onActivated: {
                pwField.text = ""
                host.usePassword = false
                host.savePassword = false
                host.passOK = true
                gui.passWord("", true)
                designButton.enabled = true
                productionDialog.units = 2
            }
        }

        TULTextField {
            id: confirmField
            Layout.row: 2
            Layout.column: 0
            objectName: "confirmField"
            Layout.preferredWidth: 160
            visible: host.savePassword
            echoMode: TextInput.Password
            placeholderText: "Confirm Password"
        }
        TULCheckBox {
            objectName: "passwordMark2"
            Layout.row: 2
            Layout.column: 1
            visible: host.savePassword && marks.on
            clickable: false
            checkMarkTextColor: Theme.checkMarkOkColor
        }
        TULButton {
            objectName: "savePasswordButton"
            Layout.row: 2
            Layout.column: 2
            text: "Save Password"
            Layout.preferredWidth: 160
            visible: host.savePassword
            enabled: marks.on
            onActivated: {
                if (pwField.text === "" || pwField.text !== confirmField.text)
                    return
                // a password the disk refused is not asked for; the red line says why
                host.usePassword = gui.passWord(pwField.text, true) !== ""
                host.savePassword = false
                host.enterPW = false
                host.passOK = !host.usePassword
                prodButton.enabled = true
                designButton.enabled = true
                pwField.text = ""
                confirmField.text = ""
                productionDialog.units = host.usePassword ? 1 : 2
            }
        }
    }

    QtObject {
        id: marks
        readonly property bool on: DD.passwordCheckMarksOn(pwField.text, confirmField.text)
    }
}
