import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../../components"
import "../../style"
import "../../js/trimlogic.js" as TL

// The MV1's external NTC: its mode and thresholds.
GroupBox {
    id: group

    // the operator's entries
    property alias mode: modeCombo.currentIndex
    property alias recovery: recoverySpin.value
    property alias topTrigger: topSpin.value
    property alias bottomTrigger: bottomSpin.value
    property alias minimum: minimumSpin.value
    readonly property bool enabledByMode: modeCombo.currentIndex !== 0

    title: "NTC FUNCTIONALITY SETTINGS"
    font.bold: true
    padding: 4

    GridLayout {
        columns: 2
        rowSpacing: 4
        TULLabel {
            text: "External NTC Functionality:   "
        }
        TULComboBox {
            id: modeCombo
            objectName: "ntcCombo"
            Layout.preferredWidth: 170
            model: TL.ntcChoices
            comboBoxColor: Theme.themeColor
        }
        TULLabel {
            text: "Recovery Threshold:"
        }
        TULSpinBox {
            id: recoverySpin
            objectName: "ntcRelSpin"
            enabled: group.enabledByMode
            minimumValue: TL.ntcRecoveryMinimum(topSpin.value)
            maximumValue: 100000
            suffix: " Ω"
            Layout.preferredWidth: 120
            tulSpinBoxColor: Theme.themeColor
        }
        TULLabel {
            text: "Top Trigger Threshold:"
        }
        TULSpinBox {
            id: topSpin
            objectName: "ntcTopSpin"
            enabled: group.enabledByMode
            minimumValue: TL.ntcTopMinimum(bottomSpin.value)
            maximumValue: 100000
            suffix: " Ω"
            Layout.preferredWidth: 120
            tulSpinBoxColor: Theme.themeColor
        }
        TULLabel {
            text: "Bottom Trigger Threshold:"
        }
        TULSpinBox {
            id: bottomSpin
            objectName: "ntcBotSpin"
            enabled: group.enabledByMode
            minimumValue: 0
            maximumValue: 100000
            suffix: " Ω"
            Layout.preferredWidth: 120
            tulSpinBoxColor: Theme.themeColor
        }
        TULLabel {
            text: "Minimum NTC Throttle:"
        }
        TULSpinBox {
            id: minimumSpin
            objectName: "ntcMinSpin"
            enabled: group.enabledByMode
            minimumValue: 0
            maximumValue: 100000
            suffix: " %"
            Layout.preferredWidth: 120
            tulSpinBoxColor: Theme.themeColor
        }
    }
}
