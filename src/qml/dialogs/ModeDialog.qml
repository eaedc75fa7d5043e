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
    // the window's password state
    property bool passwordStored: false
    property bool enteringPassword: false
    property bool creatingPassword: false
    property bool passwordAccepted: true
    property int units: 2

    signal productionChosen()
    signal designChosen()
    // design mode needs the password first
    signal passwordAsked()
    signal passwordTyped(string text)
    signal passwordCreationAsked()
    signal passwordEntryAbandoned()
    signal passwordResetAsked()
    signal passwordSaveAsked(string text)
    // closed by any way; the window forgets the entry under way
    signal dismissed()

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
        if (!enteringPassword && !creatingPassword)
            return
        passwordTyped(pwField.text)
        designButton.enabled = passwordAccepted
    }

    onOpened: units = DD.modeDialogOpeningUnits(passwordStored)
    onClosed: {
        dismissed()
        prodButton.enabled = true
        designButton.enabled = true
        pwField.text = ""
        confirmField.text = ""
    }

    // Return with no field in use: "Production Mode", the dialog's default
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: productionDialog.opened && prodButton.enabled && !pwField.activeFocus
                 && !confirmField.activeFocus
        onActivated: prodButton.activated()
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
                productionDialog.productionChosen()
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
                if (productionDialog.passwordAccepted) {
                    productionDialog.designChosen()
                    productionDialog.close()
                } else {
                    productionDialog.passwordAsked()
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
            visible: !productionDialog.passwordStored && !productionDialog.creatingPassword
            onActivated: {
                productionDialog.units = 3
                productionDialog.passwordCreationAsked()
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
            visible: productionDialog.enteringPassword || productionDialog.creatingPassword
            enabled: productionDialog.passwordStored || productionDialog.creatingPassword
            echoMode: TextInput.Password
            placeholderText: "Enter Password"
            onTextChanged: productionDialog.checkPassword()
            Keys.onReturnPressed: {
                // while creating, the confirmation comes next
                if (productionDialog.creatingPassword)
                    confirmField.forceActiveFocus()
                else if (designButton.enabled)
                    designButton.activated()
            }
            Keys.onEscapePressed: {
                productionDialog.passwordEntryAbandoned()
                productionDialog.close()
            }
        }
        TULCheckBox {
            objectName: "passwordMark1"
            Layout.row: 1
            Layout.column: 1
            visible: productionDialog.creatingPassword && marks.on
            clickable: false
            checkMarkTextColor: Theme.checkMarkOkColor
        }
        TULButton {
            objectName: "resetPasswordButton"
            Layout.row: 1
            Layout.column: 2
            text: "Reset Password"
            Layout.preferredWidth: 160
            visible: productionDialog.passwordStored && pwField.visible
            enabled: productionDialog.passwordAccepted
            onActivated: {
                pwField.text = ""
                productionDialog.passwordResetAsked()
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
            visible: productionDialog.creatingPassword
            echoMode: TextInput.Password
            placeholderText: "Confirm Password"
            // saves only entries that agree, as the button does
            Keys.onReturnPressed: savePasswordButton.save()
            Keys.onEnterPressed: savePasswordButton.save()
            Keys.onEscapePressed: {
                productionDialog.passwordEntryAbandoned()
                productionDialog.close()
            }
        }
        TULCheckBox {
            objectName: "passwordMark2"
            Layout.row: 2
            Layout.column: 1
            visible: productionDialog.creatingPassword && marks.on
            clickable: false
            checkMarkTextColor: Theme.checkMarkOkColor
        }
        TULButton {
            id: savePasswordButton
            objectName: "savePasswordButton"
            Layout.row: 2
            Layout.column: 2
            text: "Save Password"
            Layout.preferredWidth: 160
            visible: productionDialog.creatingPassword
            enabled: marks.on
            onActivated: save()
            function save() {
                if (!enabled || pwField.text === "" || pwField.text !== confirmField.text)
                    return
                productionDialog.passwordSaveAsked(pwField.text)
                prodButton.enabled = true
                designButton.enabled = true
                pwField.text = ""
                confirmField.text = ""
                productionDialog.units = productionDialog.passwordStored ? 1 : 2
            }
        }
    }

    QtObject {
        id: marks
        readonly property bool on: DD.passwordCheckMarksOn(pwField.text, confirmField.text)
    }
}
