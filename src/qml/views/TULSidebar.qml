import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../components"
import "../style"

// The connected driver, the connection lamp and, in design mode, the
// operations. The window writes the texts; the sidebar reports the operator's
// actions by signals.
TULSideBarBackground {
    id: sidebar

    property var gui: null
    property color sideBarCustomColor: Theme.themeColor
    property int showNTC: 0
    property int showTriac: 0
    property int showXfer: 1
    property int showUpdate: 0
    property string sideMorvaType: "MV5"

    property string modelText: ""
    property string rawModelText: ""
    property string currentText: "0 mA"
    property string voltageCaption: "Voltage Range:"
    property string voltageText: ""
    property bool minVoltVisible: false
    property string minVoltText: ""
    property string barcodeText: ""
    property string factoryText: ""
    property string dateCodeText: ""
    property string hwRevText: ""
    property string fwRevText: ""
    property string xferText: ""
    property string triacText: ""
    property string ntcFunctionText: ""
    property string ntcRelText: ""
    property string ntcTopText: ""
    property string ntcBotText: ""
    property string ntcMinText: ""
    property string hoursText: "0:00 (Hr : Min)"
    property string powerCyclesText: "0"
    property string temperatureEventsText: "0"
    property string lineTransientText: "0"
    property string messageText: ""
    property bool operationsVisible: false

    property alias modifyButton: modifyButton
    property alias addButton: addButton
    property alias upgradeButton: upgradeButton
    property alias selectFirmwareButton: selectFirmwareButton
    property alias firmwareField: firmwareField
    property alias modeButton: modeButton
    property alias portButton: portButton
    property alias indicator: indicator

    signal editorRequested(int a)
    signal inputRequested()
    signal selectFirmwareRequested()
    signal upgradeRequested()
    signal modeButtonActivated()
    signal portButtonActivated()

    function openPopup(a) {
        editorRequested(a)
    }

    function openInput() {
        inputRequested()
    }

    width: 380

    Component.onCompleted: {
        modifyButton.enabled = false
        addButton.enabled = false
        upgradeButton.enabled = false
        if (gui === null)
            return
        sideMorvaType = gui.morvaType
        showNTC = gui.hideNTC ? 0 : 1
        showXfer = gui.xferAware && !gui.hideDimmer ? 1 : 0
        showTriac = gui.triacAware && !gui.hideDimmer ? 1 : 0
        showUpdate = gui.morvaType === "MV5" ? 1 : 0
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 2

        GroupBox {
            title: "LED DRIVER DETAILS"
            Layout.fillWidth: true
            font.bold: true
            padding: 4
            GridLayout {
                columns: 2
                columnSpacing: 8
                rowSpacing: 1
                anchors.fill: parent

                TULLabel { text: "Model Number:" }
                TULSideBarText { text: sidebar.modelText; color: sidebar.sideBarCustomColor }
                TULSideBarText { id: rawModel; text: sidebar.rawModelText; visible: false }
                Item { visible: false }
                TULLabel { text: "Operating Current:" }
                TULSideBarText { text: sidebar.currentText; color: sidebar.sideBarCustomColor }
                TULLabel { text: sidebar.voltageCaption }
                TULSideBarText { text: sidebar.voltageText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "Min Output Voltage:"; visible: sidebar.minVoltVisible }
                TULSideBarText {
                    text: sidebar.minVoltText
                    visible: sidebar.minVoltVisible
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "Bar Code:" }
                TULSideBarText { text: sidebar.barcodeText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "Factory:" }
                TULSideBarText { text: sidebar.factoryText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "Date Code:" }
                TULSideBarText { text: sidebar.dateCodeText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "Hardware Revision:" }
                TULSideBarText { text: sidebar.hwRevText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "Firmware Revision:" }
                TULSideBarText { text: sidebar.fwRevText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "0-10V Function:"; visible: sidebar.showXfer === 1 }
                TULSideBarText {
                    text: sidebar.xferText
                    visible: sidebar.showXfer === 1
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "TRIAC Function:"; visible: sidebar.showTriac === 1 }
                TULSideBarText {
                    text: sidebar.triacText
                    visible: sidebar.showTriac === 1
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "NTC Function:"; visible: sidebar.showNTC === 1 }
                TULSideBarText {
                    text: sidebar.ntcFunctionText
                    visible: sidebar.showNTC === 1
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "NTC Rel:"; visible: ntcValues.shown }
                TULSideBarText {
                    text: sidebar.ntcRelText
                    visible: ntcValues.shown
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "NTC Top:"; visible: ntcValues.shown }
                TULSideBarText {
                    text: sidebar.ntcTopText
                    visible: ntcValues.shown
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "NTC Bot:"; visible: ntcValues.shown }
                TULSideBarText {
                    text: sidebar.ntcBotText
                    visible: ntcValues.shown
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "NTC Min:"; visible: ntcValues.shown }
                TULSideBarText {
                    text: sidebar.ntcMinText
                    visible: ntcValues.shown
                    color: sidebar.sideBarCustomColor
                }
            }
        }

        QtObject {
            id: ntcValues
            readonly property bool shown: sidebar.showNTC === 1
                                          && sidebar.ntcFunctionText !== "Disabled"
        }

        GroupBox {
            title: "LED DRIVER RUNTIME AND STATISTICS"
            Layout.fillWidth: true
            font.bold: true
            padding: 4
            GridLayout {
                columns: 2
                columnSpacing: 8
                rowSpacing: 1
                anchors.fill: parent
                TULLabel { text: "Hours of Operation:        " }
                TULSideBarText { text: sidebar.hoursText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "AC Power Cycles:" }
                TULSideBarText { text: sidebar.powerCyclesText; color: sidebar.sideBarCustomColor }
                TULLabel { text: "Temperature Events:" }
                TULSideBarText {
                    text: sidebar.temperatureEventsText
                    color: sidebar.sideBarCustomColor
                }
                TULLabel { text: "Line Transient Events:"; visible: sidebar.sideMorvaType === "MV1" }
                TULSideBarText {
                    text: sidebar.lineTransientText
                    visible: sidebar.sideMorvaType === "MV1"
                    color: sidebar.sideBarCustomColor
                }
            }
        }

        GroupBox {
            title: "OPERATIONS"
            visible: sidebar.operationsVisible
            Layout.fillWidth: true
            font.bold: true
            padding: 4
            ColumnLayout {
                anchors.fill: parent
                spacing: 3
                TULButton {
                    id: modifyButton
                    text: "Modify Driver Program"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    tulButtonColor: sidebar.sideBarCustomColor
                    onActivated: {
                        sidebar.messageText = ""
                        if (sidebar.gui !== null)
                            sidebar.gui.allowedToEditEngParams = false
                        sidebar.openPopup(0)
                    }
                }
                TULButton {
                    id: addButton
                    text: "Add Connected Driver Program to Database"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    tulButtonColor: sidebar.sideBarCustomColor
                    onActivated: sidebar.openInput()
                }
                RowLayout {
                    visible: sidebar.showUpdate === 1
                    Layout.fillWidth: true
                    TULTextField {
                        id: firmwareField
                        text: "Firmware Filename ? "
                        readOnly: true
                        backgroundColor: Theme.panelColor
                        tulTextFieldColor: sidebar.sideBarCustomColor
                        Layout.preferredWidth: 230
                    }
                    TULButton {
                        id: selectFirmwareButton
                        text: "Select Firmware"
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 26
                        tulButtonColor: sidebar.sideBarCustomColor
                        onActivated: sidebar.selectFirmwareRequested()
                    }
                }
                TULButton {
                    id: upgradeButton
                    text: "Upgrade Unit Firmware"
                    visible: sidebar.showUpdate === 1
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    tulButtonColor: sidebar.sideBarCustomColor
                    onActivated: sidebar.upgradeRequested()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: connectionBox.implicitHeight + 12
            color: "transparent"
            border.width: 1
            border.color: sidebar.sideBarCustomColor
            radius: Theme.radius
            ColumnLayout {
                id: connectionBox
                anchors.fill: parent
                anchors.margins: 6
                TULIndicator {
                    id: indicator
                    width: 220
                    height: 25
                    Layout.preferredWidth: 220
                    Layout.preferredHeight: 25
                    ledColor: Theme.lampIdleColor
                    title: "Connection to Driver"
                    tulIndicatorColor: sidebar.sideBarCustomColor
                }
                RowLayout {
                    Layout.topMargin: 4
                    TULButton {
                        id: portButton
                        text: "Select Port Manually"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 26
                        tulButtonColor: sidebar.sideBarCustomColor
                        onActivated: sidebar.portButtonActivated()
                    }
                    TULButton {
                        id: modeButton
                        text: "Design Mode"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 26
                        tulButtonColor: sidebar.sideBarCustomColor
                        onActivated: sidebar.modeButtonActivated()
                    }
                }
            }
        }

        TULMainText {
            text: sidebar.messageText
            color: sidebar.sideBarCustomColor
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
