import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../../components"
import "../../style"
import "../../js/trimlogic.js" as TL

// A constant-voltage driver's operating and minimum dimmed voltage.
GroupBox {
    id: group

    property string caption: ""
    property real highMaxVolts: 0
    // the minimum dimmed voltage stays below the operating voltage as loaded
    property real loadedOperating: 0
    // the operator's entries
    property alias operating: operatingSpin.value
    property alias minimumDimmed: minimumDimmedSpin.value

    title: "PROGRAM VOLTAGE"
    font.bold: true
    padding: 4

    GridLayout {
        columns: 2
        rowSpacing: 4
        TULLabel {
            text: "Range:"
        }
        TULMainText {
            objectName: "voltageCaption"
            text: group.caption
            color: Theme.themeColor
        }
        TULLabel {
            text: "Operating Voltage (V):"
        }
        TULSpinBox {
            id: operatingSpin
            objectName: "oprVoltSpin"
            minimumValue: TL.cvMinimumVolt(group.highMaxVolts)
            maximumValue: group.highMaxVolts
            decimals: 1
            stepSize: 0.1
            tulSpinBoxColor: Theme.themeColor
        }
        TULLabel {
            text: "Minimum Dimmed Voltage (V):  "
        }
        TULSpinBox {
            id: minimumDimmedSpin
            objectName: "minDimSpin"
            minimumValue: TL.cvMinimumVolt(group.highMaxVolts)
            maximumValue: group.loadedOperating
            decimals: 1
            stepSize: 0.1
            tulSpinBoxColor: Theme.themeColor
        }
    }
}
