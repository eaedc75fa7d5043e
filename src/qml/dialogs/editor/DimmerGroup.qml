import QtQuick 2.9
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../../components"
import "../../style"
import "../../js/trimlogic.js" as TL

// The dimming curve: the 0-10 V profile or the TRIAC dimmer, its thresholds,
// minimum output and dim to off. The spin boxes hold the curve being edited.
GroupBox {
    id: group

    // TL.analogDimmer or TL.triacDimmer
    property int dimmerType: TL.analogDimmer
    property bool isolated: false
    property bool typeChoiceShown: false
    property bool curveEditable: false
    property bool minOutEditable: false
    // the log curve's minimum threshold takes the place of the spin box's
    property bool logMinimumShown: false
    property real logMinThreshold: 0
    property bool logCurveEdit: false
    property bool dimToOff: false
    property bool leadingEdge: true
    readonly property int listPosition: curveCombo.currentIndex
    readonly property var vt: TL.valueType(dimmerType, isolated)

    signal curveChosen(int position)
    signal typeChosen(int type)
    signal edgeChosen(bool leading)
    signal dimToOffChosen(bool enabled)

    // true while the list is filled, which is not the operator's choice
    property bool listing: false

    title: "DIMMER CONFIGURATION"
    font.bold: true
    padding: 4

    // a click checks a radio button itself, so these follow by hand
    onDimToOffChanged: {
        dimOnRadio.checked = dimToOff
        dimOffRadio.checked = !dimToOff
    }
    onLeadingEdgeChanged: {
        leadingRadio.checked = leadingEdge
        trailingRadio.checked = !leadingEdge
    }
    onDimmerTypeChanged: {
        triacRadio.checked = dimmerType === TL.triacDimmer
        analogRadio.checked = dimmerType !== TL.triacDimmer
    }

    function values() {
        return { maxThr: maxThrSpin.value, minThr: minThrSpin.value, outMin: outMinSpin.value,
                 off: offSpin.value, on: onSpin.value }
    }

    // Spin boxes bound to each other are filled so that no bound clips a value.
    function load(v) {
        minThrSpin.value = 0
        maxThrSpin.value = v.maxThr
        minThrSpin.value = v.minThr
        outMinSpin.value = v.outMin
        offSpin.value = v.off
        onSpin.value = v.on
    }

    function showList(model, position) {
        listing = true
        curveCombo.model = model
        curveCombo.currentIndex = position
        listing = false
    }

    GridLayout {
        columns: 2
        rowSpacing: 3
        TULMainText {
            Layout.columnSpan: 2
            text: group.dimmerType === TL.triacDimmer ? "TRIAC/ELV Dimmer Model"
                                                      : "0-10V Dimmer Profile"
            color: Theme.themeColor
        }
        TULComboBox {
            id: curveCombo
            objectName: "curveCombo"
            Layout.columnSpan: 2
            Layout.preferredWidth: 320
            comboBoxColor: Theme.themeColor
            onCurrentIndexChanged: {
                if (!group.listing && currentIndex >= 0)
                    group.curveChosen(currentIndex)
            }
        }
        RowLayout {
            Layout.columnSpan: 2
            visible: group.dimmerType === TL.triacDimmer
            C1.ExclusiveGroup {
                id: edgeGroup
            }
            TULRadioButton {
                id: leadingRadio
                objectName: "leadingEdge"
                text: "Leading Edge"
                exclusiveGroup: edgeGroup
                enabled: group.curveEditable
                checked: true
                onClicked: group.edgeChosen(true)
            }
            TULRadioButton {
                id: trailingRadio
                objectName: "trailingEdge"
                text: "Trailing Edge"
                exclusiveGroup: edgeGroup
                enabled: group.curveEditable
                onClicked: group.edgeChosen(false)
            }
        }
        RowLayout {
            Layout.columnSpan: 2
            visible: group.typeChoiceShown
            C1.ExclusiveGroup {
                id: typeGroup
            }
            TULRadioButton {
                id: triacRadio
                objectName: "triacChoice"
                text: "TRIAC/ELV Dimmer"
                exclusiveGroup: typeGroup
                onClicked: group.typeChosen(TL.triacDimmer)
            }
            TULRadioButton {
                id: analogRadio
                objectName: "analogChoice"
                text: "0-10V Dimmer"
                exclusiveGroup: typeGroup
                checked: true
                onClicked: group.typeChosen(TL.analogDimmer)
            }
        }

        TULLabel {
            text: "Isolated Dimming:"
            visible: group.isolated && group.dimmerType === TL.analogDimmer
        }
        TULLabel {
            text: "Values limited to \n8.7V max."
            visible: group.isolated && group.dimmerType === TL.analogDimmer
        }

        TULLabel {
            text: "Max Dimmer Threshold:"
        }
        Item {
            implicitWidth: 120
            implicitHeight: 24
            TULSpinBox {
                id: maxThrSpin
                objectName: "maxThrSpin"
                anchors.fill: parent
                visible: group.curveEditable
                minimumValue: minThrSpin.value
                maximumValue: group.vt.maxThresholdMax
                stepSize: group.vt.step
                decimals: group.vt.decimals
                suffix: group.vt.suffix
                tulSpinBoxColor: Theme.themeColor
            }
            TULMainText {
                objectName: "maxThrText"
                anchors.verticalCenter: parent.verticalCenter
                visible: !group.curveEditable
                text: maxThrSpin.value.toFixed(group.vt.decimals) + group.vt.suffix
                color: Theme.themeColor
            }
        }

        TULLabel {
            text: "Min Dimmer Threshold:"
        }
        Item {
            implicitWidth: 120
            implicitHeight: 24
            TULSpinBox {
                id: minThrSpin
                objectName: "minThrSpin"
                anchors.fill: parent
                visible: group.curveEditable
                         && !(group.dimmerType === TL.analogDimmer && group.logCurveEdit)
                minimumValue: 0
                maximumValue: maxThrSpin.value
                stepSize: group.vt.step
                decimals: group.vt.decimals
                suffix: group.vt.suffix
                tulSpinBoxColor: Theme.themeColor
            }
            TULMainText {
                objectName: "minThrText"
                anchors.verticalCenter: parent.verticalCenter
                visible: !minThrSpin.visible
                text: (group.logMinimumShown ? group.logMinThreshold : minThrSpin.value)
                      .toFixed(group.vt.decimals) + group.vt.suffix
                color: Theme.themeColor
            }
        }

        TULLabel {
            text: "Driver Minimum Output:   "
        }
        Item {
            implicitWidth: 120
            implicitHeight: 24
            TULSpinBox {
                id: outMinSpin
                objectName: "outMinSpin"
                anchors.fill: parent
                visible: group.minOutEditable
                minimumValue: 0
                maximumValue: 100
                stepSize: 0.1
                decimals: 1
                suffix: "%"
                tulSpinBoxColor: Theme.themeColor
            }
            TULMainText {
                objectName: "outMinText"
                anchors.verticalCenter: parent.verticalCenter
                visible: !group.minOutEditable
                text: outMinSpin.value.toFixed(1) + "%"
                color: Theme.themeColor
            }
        }

        TULLabel {
            text: "Dim to Off:"
        }
        Item {
            implicitWidth: 200
            implicitHeight: 24
            RowLayout {
                anchors.fill: parent
                visible: group.minOutEditable
                C1.ExclusiveGroup {
                    id: dimGroup
                }
                TULRadioButton {
                    id: dimOnRadio
                    objectName: "dimToOffEnabled"
                    text: "Enabled"
                    exclusiveGroup: dimGroup
                    onClicked: group.dimToOffChosen(true)
                }
                TULRadioButton {
                    id: dimOffRadio
                    objectName: "dimToOffDisabled"
                    text: "Disabled"
                    exclusiveGroup: dimGroup
                    checked: true
                    onClicked: group.dimToOffChosen(false)
                }
            }
            TULMainText {
                objectName: "dimToOffText"
                anchors.verticalCenter: parent.verticalCenter
                visible: !group.minOutEditable
                text: group.dimToOff ? "Enabled" : "Disabled"
                color: Theme.themeColor
            }
        }

        TULLabel {
            text: "Driver On Threshold:"
            visible: group.dimToOff
        }
        Item {
            implicitWidth: 120
            implicitHeight: 24
            visible: group.dimToOff
            TULSpinBox {
                id: onSpin
                objectName: "onSpin"
                anchors.fill: parent
                visible: group.minOutEditable
                minimumValue: TL.onThresholdBounds(offSpin.value, group.dimmerType,
                                                   group.curveEditable, group.vt.maximum).min
                maximumValue: TL.onThresholdBounds(offSpin.value, group.dimmerType,
                                                   group.curveEditable, group.vt.maximum).max
                stepSize: group.vt.step
                decimals: group.vt.decimals
                suffix: group.vt.suffix
                tulSpinBoxColor: Theme.themeColor
            }
            TULMainText {
                anchors.verticalCenter: parent.verticalCenter
                visible: !group.minOutEditable
                text: onSpin.value.toFixed(group.vt.decimals) + group.vt.suffix
                color: Theme.themeColor
            }
        }

        TULLabel {
            text: "Driver Off Threshold:"
            visible: group.dimToOff
        }
        Item {
            implicitWidth: 120
            implicitHeight: 24
            visible: group.dimToOff
            TULSpinBox {
                id: offSpin
                objectName: "offSpin"
                anchors.fill: parent
                visible: group.minOutEditable
                minimumValue: 0
                maximumValue: group.vt.maximum
                stepSize: group.vt.step
                decimals: group.vt.decimals
                suffix: group.vt.suffix
                tulSpinBoxColor: Theme.themeColor
            }
            TULMainText {
                anchors.verticalCenter: parent.verticalCenter
                visible: !group.minOutEditable
                text: offSpin.value.toFixed(group.vt.decimals) + group.vt.suffix
                color: Theme.themeColor
            }
        }
    }
}
