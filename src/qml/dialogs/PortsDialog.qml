import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../components"
import "../style"

// Chooses a serial port for the driver link or, with `prdn`, the label
// printer. Closing by Escape counts as Abort.
Popup {
    id: portsDialog
    objectName: "portsDialog"
    // true while choosing the label printer's port
    property bool prdn: false
    property var ports: []
    // the text shown for each port (maker, USB ids, serial number); the
    // chosen value stays the port's name
    property var labels: []
    property bool applied: false

    signal chosen(string name)
    signal abandoned()

    modal: true
    focus: true
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: Theme.panelColor
        border.width: 2
        border.color: Theme.themeColor
        radius: Theme.radius
    }

    onOpened: {
        applied = false
        portCombo.forceActiveFocus()
    }
    onClosed: {
        if (applied)
            chosen(portCombo.currentIndex >= 0 ? ports[portCombo.currentIndex] : "")
        else
            abandoned()
    }

    function apply() {
        applied = true
        close()
    }

    ColumnLayout {
        spacing: 8
        TULMainText {
            text: "Available serial Ports in the Machine..."
        }
        RowLayout {
            TULLabel {
                text: "Select Serial Port:"
            }
            TULComboBox {
                id: portCombo
                objectName: "portCombo"
                model: portsDialog.labels.length === portsDialog.ports.length
                       ? portsDialog.labels : portsDialog.ports
                Layout.preferredWidth: 220
                // Return applies the port shown, as "Apply" does
                Keys.onReturnPressed: portsDialog.apply()
                Keys.onEnterPressed: portsDialog.apply()
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            TULButton {
                objectName: "portApplyButton"
                text: "Apply"
                onActivated: portsDialog.apply()
            }
            TULButton {
                objectName: "portAbortButton"
                text: "Abort"
                onActivated: portsDialog.close()
            }
        }
    }
}
